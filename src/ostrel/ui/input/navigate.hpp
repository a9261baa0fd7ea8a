#pragma once
// What the cursor sound compares before and after an input.

#include <array>
#include <cstdint>

#include "ui/model/screen.hpp"

namespace ostrel::ui {

// Taken at the start of an input (`Ui::nav_snapshot`); the CG viewer's image counts as 0.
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

}  // namespace ostrel::ui
