#pragma once
// The tab column on the left of the extras screens: gallery, music room, flowchart,
// movies, endings and back.

#include <array>
#include <span>
#include <vector>

#include "ui/core/hit_test.hpp"
#include "ui/model/action.hpp"
#include "ui/model/screen.hpp"

namespace ostrel::ui {

// Rows of the column that replays return to.
inline constexpr int32_t kFlowchartRow = 2, kEndingsRow = 4;

// The row of an extras screen: 0 gallery, 1 music, 3 movies, 4 endings; -1 for any
// other screen.
inline int32_t extras_row(const Screen& s) {
    if (s.is<Screen::Gallery>()) return 0;
    if (s.is<Screen::Music>()) return 1;
    if (s.is<Screen::Movies>()) return 3;
    if (s.is<Screen::Endings>()) return kEndingsRow;
    return -1;
}

inline void append_extras_tab_column(std::vector<HitTarget>& targets) {
    const std::span<const HitTarget> tabs = extras_tab_targets();
    targets.insert(targets.end(), tabs.begin(), tabs.end());
}

}  // namespace ostrel::ui
