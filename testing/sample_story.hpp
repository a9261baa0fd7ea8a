#pragma once
// The first title's short story, played from the title menu's new game: a prologue on a
// hill under the evening sky, a night street, a room with a choice, and two endings. Its
// lines are script-text lines in every language of the variant; its scenes use the
// story's pictures and sounds (sample_story_media.hpp).

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::testing {

// The story's scene ids: the prologue is scene 0 (kPrologueSceneId); the endings have the
// ids of the endings table's rows 3 and 4, so that the endings screen can replay them.
inline constexpr uint16_t kStoryStreetSceneId = 110, kStoryRoomSceneId = 111;
inline constexpr uint16_t kStoryFirstEndingSceneId = 1000, kStorySecondEndingSceneId = 1001;
// The first flag set's bit the prologue sets once it has played (the title's menu then
// shows on a later start) and the ending bits of rows 3 and 4.
inline constexpr uint32_t kPrologueSeenNode = 485;
inline constexpr uint32_t kFirstEndingBit = 187, kSecondEndingBit = 31;
// The flowchart nodes the street and the room reach (the prologue's is kPrologueSeenNode,
// each ending's its ending bit).
inline constexpr uint32_t kStreetNode = 110, kRoomNode = 111;

struct StoryScene {
    std::string name;
    uint16_t id = 0;
    std::string script;
};

struct StoryFacts {
    std::vector<StoryScene> scenes;           // the prologue first, then in play order
    std::vector<std::string> first_language;  // the story's lines in language 0, as shown
    std::vector<std::string> choice_options;  // language 0's texts of the story's choice
};

// The story's scenes. Appends its lines to `lines` (one list per language, in the order
// of `codes`: "ja", "en", "zc", "zt").
StoryFacts first_title_story(std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& codes);

// The scene the screens start for a replay (the archive scene), with the replayed scene's
// id in G008: it sets the replay flag F024 (the menu's title item then asks, and the
// ending's RDED ends the replay) and enters the story's scene of that id.
std::string first_title_story_archive_script();

}  // namespace ostrel::testing
