#pragma once
// The direction keys and confirm (ui/input/navigate.cpp): what the cursor sound compares
// before and after an input, the menu's tab column, and the skip key.

#include <array>
#include <cstdint>

#include "ui/model/screen.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// Taken at the start of an input (`nav_snapshot`); the CG viewer's image counts as 0.
struct NavSnapshot {
    SavedFocus focus;
    Screen screen;
    uint64_t menu_tab = 0;
    uint64_t extras_tab = 0;
    std::array<int32_t, 2> flow_cursor{};
    uint64_t music_track = 0;    // the music room's list position
    uint64_t music_control = 0;  // and its selected control
    uint64_t config_header_focus = 0;
    bool menu_tab_mode = false;
    bool extras_tab_mode = false;
};

// What the cursor sound compares: taken before an input, given to focus_change_sound.
NavSnapshot nav_snapshot(const Ui& ui);
// Plays the cursor sound when the focus moved and nothing else sounded; true when the
// screen changed or the input played its own sound.
bool focus_change_sound(Ui& ui, game::Game& game, const NavSnapshot& snapshot);
// The in-game menu's tab column over a menu page.
void menu_tab_input(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);
// The skip key on the intro and title.
void skip_input(Ui& ui, game::Game& game, render::Renderer& renderer);

}  // namespace ostrel::ui
