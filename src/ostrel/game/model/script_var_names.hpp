#pragma once
// The script variables the engine itself reads or writes, by what they hold. Each name
// is already normalised (script_vars.hpp), so it serves ScriptVars::get as well as
// Game::var. Numbered families (the per-line variables from F799, F800 on, F847 on,
// the flag words) are built from their numbers where they are used.

#include <string_view>

namespace ostrel::game::var_names {

// ---- message window and line mode
// 1: the message window is shut (its frames, glyphs and published text hidden) until the
// next line or an opening command; 2 (second title): an opening asked for, the next line
// shows without its reveal hold.
inline constexpr std::string_view kWindowClosed = "F1103";
// 1: line mode, the page keeps its lines and each line records its own variables.
inline constexpr std::string_view kLineMode = "F822";
// The line number within a line-mode page: from 2 on a line joins the page and the
// position takes no snapshot; C names count from it.
inline constexpr std::string_view kLineModeLine = "F823";
// The value a line-mode line records in F824 + its line number.
inline constexpr std::string_view kLineTextOrigin = "F031";
// The value a line-mode line records in F835 + its line number.
inline constexpr std::string_view kLineRecordedValue = "F032";
// Line 0's recorded text origin; every step sets it back to the plain value.
inline constexpr std::string_view kFirstLineTextOrigin = "F824";
// 1 when WNTY chose the second click-icon kind; a restored position takes the icon from it.
inline constexpr std::string_view kClickIconKind = "F799";
// The message window style.
inline constexpr std::string_view kWindowStyle = "F1105";
// The window style for English text, when above 0.
inline constexpr std::string_view kEnglishWindowStyle = "F1109";
// The rows of the message window's offset tables (x and y).
inline constexpr std::string_view kWindowOffsetX = "F1106";
inline constexpr std::string_view kWindowOffsetY = "F1107";
// The number of lines a bubble window holds (it rises with each line past the first).
inline constexpr std::string_view kBubbleLines = "F1108";
// Non-zero: the first title's window frames are not drawn.
inline constexpr std::string_view kWindowFramesHidden = "F1104";
// The first title's second window: its style and the offsets of its text.
inline constexpr std::string_view kSecondWindowStyle = "F1111";
inline constexpr std::string_view kSecondWindowOffsetX = "F1112";
inline constexpr std::string_view kSecondWindowOffsetY = "F1113";
// The slot-picture state PGST sets: a first-title scene's fixed slot picture shows
// while it is at most 0 or the value that scene expects.
inline constexpr std::string_view kSlotPictureState = "F1122";

// ---- backlog and stage marks
// Non-zero: no backlog entries and no backlog points are recorded.
inline constexpr std::string_view kBacklogOff = "F929";
// Non-zero: no backlog points are recorded (message lines still are).
inline constexpr std::string_view kBacklogPointsOff = "F1102";
// 1 while a stage change is open: its backlog point before it is taken, the one after
// it is due at the next line, voice or wait.
inline constexpr std::string_view kStageMarkOpen = "F991";
// 1 once a stage command changed layers 0..39 since the last stage transition started.
inline constexpr std::string_view kStageChangedSinceTransition = "F996";
// 1 once an image command (STCH, STCC, STNS) changed a layer since the last stage
// transition started.
inline constexpr std::string_view kImageChangedSinceTransition = "F997";
// Cleared when a stage transition starts, with the two above.
inline constexpr std::string_view kTransitionClearedFlag = "F985";

// ---- stage and effects
// The blend of new images (a script blend number).
inline constexpr std::string_view kDefaultBlend = "F982";
// 1: the screen effect is not drawn.
inline constexpr std::string_view kScreenEffectHidden = "F963";
// The focus effect's kind: 4 the preset focus FCS 40 starts, 0 off.
inline constexpr std::string_view kFocusKind = "F1100";
// The focus effect's target plus 127.
inline constexpr std::string_view kFocusTarget = "F1120";
// The focus effect's row (presets from row 6 on).
inline constexpr std::string_view kFocusRow = "F1121";
// Non-zero: returning to the menu leaves the stage layers in place.
inline constexpr std::string_view kKeepStageOnMenuReturn = "F000";

// ---- story flow and sequences
// 1 while a staff sequence or the opening movie runs; a script clearing it ends the
// staff sequence.
inline constexpr std::string_view kStaffSequence = "F036";
// Non-zero while a scene replays from the gallery: every node reached becomes the
// current node and the ending returns to the menu.
inline constexpr std::string_view kGalleryReplay = "F024";
// The flowchart node the story is at.
inline constexpr std::string_view kCurrentNode = "F110";
// The scene id a flowchart jump entered.
inline constexpr std::string_view kJumpSceneId = "F026";
// Non-zero: the tea-time's second row is refused and its third leaves without saving.
inline constexpr std::string_view kTeaTimeNoSave = "F025";

// ---- G variables (kept across a new game)
// The title screen's stage (its movie and music), advanced as key nodes are reached.
inline constexpr std::string_view kTitleScreenStage = "G002";
// The value the archive scene starts with.
inline constexpr std::string_view kArchiveSceneValue = "G008";
// The scene the tea-time continues with (scene index - 137 for 138..150, else 0).
inline constexpr std::string_view kTeaTimeScene = "G009";
// A bit per tea-time kind whose first showing was recorded.
inline constexpr std::string_view kTeaTimeKindsSeen = "G026";
// A bit per voice-name group heard.
inline constexpr std::string_view kVoiceGroupsHeard = "G073";

}  // namespace ostrel::game::var_names
