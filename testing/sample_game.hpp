#pragma once
// The sample game folders: small but complete game folders of the three title
// variants, written with the project's own writers. `ostrel-mkgame` writes them for
// `make demo`; tests write them (or variations) into temporary folders.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::testing {

// Scenes 5 to 12 are numbered scenes: a message with a click wait, the label "top",
// a second message and END_.
inline constexpr uint64_t kFirstNumberedScene = 5;
inline constexpr uint64_t kLastNumberedScene = 12;
inline constexpr const char* kSampleLabel = "top";
// The scene of Japanese and English messages (ruby, "@n", "@k", line mode, a styled
// window), started by name.
inline constexpr const char* kMessageSceneName = "MSGS";
// The scene that shows pictures, music, a Japanese and an English message and a sound
// effect without input, and ends (`make demo` starts it).
inline constexpr const char* kDemoSceneName = "DEMO";
// The scene id of scene 0: the scene a fresh save of the first title starts with.
inline constexpr uint16_t kPrologueSceneId = 260;
// The scene id of the archive scene, which flowchart and ending replays start.
inline constexpr uint16_t kArchiveSceneId = 3000;
// The second title's replay of the first tea-time (G009 = 1).
inline constexpr uint16_t kOrvainReplaySceneId = 500;

// "japanese", "overseas", "orvain".
std::string_view sample_game_folder_name(unsigned variant);

struct SampleGameOptions {
    // Further scenes and image names beyond the few the scripts use, to scale a
    // sample game to a real title's counts (benchmarks).
    size_t extra_scenes = 0;
    size_t extra_image_names = 0;
    // The font copied into every language folder; nothing is copied when absent.
    std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The UI archive's message window parts ("DISP_PARTS" per language), its border
    // shapes ("BORDER_PARTS") and, inside the border set, the twelve rule images.
    bool disp_parts = true;
    bool border_parts = true;  // false: a game without the soft-mask rows
    bool rule_images = false;
    // Textures of the configuration screen's part set ("CONF_PARTS" per language).
    size_t conf_parts = 20;
    // Full-HD photographs "BIG00".. in the main archive (benchmarks of image loads).
    size_t large_pictures = 0;
    // The second title's archive scenes: ARCH (scene id kArchiveSceneId) and RPLY (id
    // kOrvainReplaySceneId, the first tea-time's replay).
    bool archive_scenes = false;
    // The first title's playable form (`ostrel-mkgame` writes it): scene 0 is the
    // prologue of a short story (sample_story.hpp) that a new game from the title's menu
    // plays, the system messages the screens show have real texts, the title and the
    // story have music, and the bubble font is present. The second title ignores it.
    bool story = false;

    bool operator==(const SampleGameOptions&) const = default;
};

// What a sample game holds, for tests that check it through the asset store.
struct SampleGameFacts {
    unsigned variant = 0;
    uint32_t language_count = 1;
    std::vector<std::string> scene_names;
    std::vector<std::string> images;          // names of the images in the main archive
    std::string language_image;               // the language-dependent image
    std::vector<uint32_t> system_sound_ids;   // wave sounds of the sound archive
    std::vector<std::string> stream_sounds;   // stream/NAME.opus files
    std::vector<std::string> archive_voices;  // names the sound archive holds as wsd_NAME
    // Language 0's strings: "M<n>" for message n in every language, except the lines
    // the second title shows in its own words (sample_orvain_messages.hpp).
    std::vector<std::string> system_messages;
    // The control-flow scene (runs to END_ without input) and the scene whose commands
    // never wait (it loops on itself).
    uint64_t control_flow_scene = 0;
    uint64_t busy_scene = 0;
    // The scene that places, moves, fades and transitions pictures (sample_game_stage.hpp).
    uint64_t stage_scene = 0;
    // The scene that starts music (MPLY of an archive stream item), plays a sound
    // effect and a voice, then a movie (TOMP, TOMW), and sets F120 to 1 once the movie
    // is over. Its movie file, and the movie's script number and music id.
    uint64_t sound_movie_scene = 0;
    std::string movie_file;
    int32_t movie_number = 0;
    int32_t music_id = 0;
    std::string sound_effect;
    uint64_t message_scene = 0;
    // The records scene: sets G020 = 1234, G100 = -7 and F100 = 5, then shows two messages.
    uint64_t records_scene = 0;
    // The first scene (0) shows a message, waits for a click, then a choice into F100
    // of these options; option i leads to scene choice_branch_scenes[i].
    std::vector<std::string> choice_options;
    std::vector<uint64_t> choice_branch_scenes;
    // The second title's tea-time scene (TTCT 8, then a message and END_); 0: none.
    uint64_t teatime_scene = 0;
    // The second title's backlog scene (BLOG): eight messages "Backlog line N." from the
    // script text, the third voiced (VPLY voice01), F823 1 on lines 2, 4 and 6 and 0 on
    // the others; 0: none.
    uint64_t backlog_scene = 0;
    // The second title's unlock scene (UNLK): sets G010 = 1 (the story begun, so a later
    // start shows the title's menu), G138 = 0x7F, G134 = 0x302 and G142 = 0x4000, every
    // unlock flag of the extras, then END_; 0: none.
    uint64_t unlock_scene = 0;
    // The second title's story (sample_orvain_story.hpp): scene 0 is its first scene,
    // these its second and its two endings; empty for the other titles.
    std::vector<uint64_t> orvain_story_scenes;
    // The demo scene (kDemoSceneName): timed waits only, it reaches END_ by itself.
    uint64_t demo_scene = 0;
    // The first title's archive scene (scene id kArchiveSceneId), which replays start
    // with the chosen scene in a variable: a message and a click wait; 0: none.
    uint64_t archive_scene = 0;
    // With SampleGameOptions::archive_scenes, the second title's ARCH (a message, END_)
    // is archive_scene, and its replay scene RPLY (a message, END_) this; 0: none.
    uint64_t replay_scene = 0;
    // With SampleGameOptions::story: the story's scenes (the prologue, scene 0, first,
    // then the street, the room and the two endings), its lines in language 0 as shown,
    // and the texts of its choice, whose options lead to the endings in this order.
    std::vector<uint64_t> story_scenes;
    std::vector<std::string> story_lines;
    std::vector<std::string> story_choice_options;
};

// Writes the game folder of a variant into `dir` (created when missing) and the
// variant's resource files (exe_tables_<variant>.oxt, title_tables_<variant>.json)
// beside the game data. Throws std::runtime_error when a file cannot be written.
SampleGameFacts write_sample_game(const std::filesystem::path& dir, unsigned variant,
                                  const SampleGameOptions& options = {});

// The system-message entry of the UI archive: the language count, the string count,
// per language a table of u64 string offsets, then the zero-terminated strings.
std::vector<uint8_t> write_system_messages(const std::vector<std::vector<std::string>>& languages);

// The second title's backlog parts in its status set ("DISP_PARTS", part id = atlas
// position + 50): each solid in a colour of its own, named by its id.
inline constexpr uint32_t kDispPartIdOffset = 50;
inline constexpr uint32_t kFirstBacklogPart = 65, kLastBacklogPart = 73, kBacklogBackgroundPart = 70;
std::string sample_backlog_part_name(uint32_t part_id);
std::array<uint8_t, 4> sample_backlog_part_colour(uint32_t part_id);

// What write_sample_game writes for a variant, without writing anything.
SampleGameFacts sample_game_facts(unsigned variant);

}  // namespace ostrel::testing
