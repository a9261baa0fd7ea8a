#pragma once
// The second title's sample story: three scenes and two endings in its four languages,
// with speakers' names, ruby and a long page; a background per scene and two
// characters, drawn at writing time in full HD; a gallery picture each path shows;
// melodic music loops for the story. Written into the second title's
// sample game beside its other content.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/archive_writer.hpp"
#include "testing/exe_bundle_writer.hpp"
#include "testing/sample_game.hpp"
#include "testing/sound_archive_writer.hpp"

namespace ostrel::testing {

// The story's first line, as the text layout shows it in Japanese and English.
inline constexpr const char* kOrvainStoryFirstLineJa = "港の朝は、いつも鐘の音で始まる。";
inline constexpr const char* kOrvainStoryFirstLineEn = "Mornings at the harbour always begin with the bell.";
// The opening's last line, after which the tea-time selection of this kind opens.
inline constexpr const char* kOrvainStoryOpeningLastLineEn = "Let's go and see. Race you to the clock tower!";
inline constexpr int32_t kOrvainStoryTeaTimeKind = 1;
// The street's first line, where the story goes on after the tea-time.
inline constexpr const char* kOrvainStoryStreetFirstLineEn =
    "Down the cobbled slope, the voices of the morning market grew loud.";
// The scene ids of the story's scenes after scene 0, for JUMP.
inline constexpr uint16_t kOrvainStoryFirstSceneId = 702;

// Appends the story's scenes after scene 0 (its first) to the facts' scene names.
void add_orvain_story_facts(SampleGameFacts& facts);
// Scene 0's script: the story's first scene, which marks the story begun (G010).
std::string orvain_story_opening_script(std::vector<std::vector<std::string>>& lines);
// The scripts of the scenes add_orvain_story_facts named, in their order.
std::vector<std::string> orvain_story_scripts(std::vector<std::vector<std::string>>& lines);
// Gives the story's scenes their ids.
void add_orvain_story_scene_ids(std::vector<uint16_t>& scene_ids, const SampleGameFacts& facts);
// The story's pictures: their image-table rows and their entries of the main archive.
void add_orvain_story_image_rows(std::vector<BundleImage>& images);
std::vector<ArchiveWriterEntry> orvain_story_archive_entries();
// Fills the HD archive's entries of the story's pictures (named as the main archive's)
// with their full-HD pictures.
void add_orvain_story_hd_pictures(std::vector<ArchiveWriterEntry>& hd);
// The story's music: melodic loops written under stream/, as the sound archive's
// stream sounds at the ids the story's scripts and the music room play; the archive's
// wave sounds move to the placed waves past the streams.
void add_orvain_story_music(const std::filesystem::path& dir, SoundArchiveParams& sounds);

}  // namespace ostrel::testing
