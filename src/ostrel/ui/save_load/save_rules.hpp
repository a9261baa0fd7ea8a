#pragma once
// When the story lets the player save: the rules the save actions, the quick saves and
// the quick loads share.

#include <cstdint>

#include "game/model/script_var_names.hpp"
#include "game/screen_face.hpp"

namespace ostrel::ui {

// The script forbids saving and loading while F025 is set (a tea-time sequence).
inline bool saving_forbidden(const game::Game& game) { return game::var(game, game::var_names::kTeaTimeNoSave) != 0; }

// Two saves of the same position: the same scene and command.
inline bool same_position(const game::GameSnapshot& a, const game::GameSnapshot& b) {
    return a.scene_index == b.scene_index && a.pc == b.pc;
}

// The second title's scenes 138..150 offer neither quick save nor quick load.
inline bool in_scenes_without_quick_saves(const game::Game& game) {
    constexpr uint64_t kFirst = 138, kLast = 150;
    return game::second_title(game) && game::scene_index(game) >= kFirst && game::scene_index(game) <= kLast;
}

}  // namespace ostrel::ui
