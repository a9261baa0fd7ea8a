#pragma once
// The tab column on the left of the extras screens: gallery, music room, flowchart,
// movies, endings and back.

#include <array>
#include <vector>

#include "ui/action.hpp"
#include "ui/screen.hpp"

namespace ostrel::ui {

inline constexpr std::array<UiAction::Code, 6> kExtrasTabActions = {
    UiAction::OpenGallery, UiAction::OpenMusic, UiAction::OpenFlowchart,
    UiAction::OpenMovies,  UiAction::OpenEndings, UiAction::Back};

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
    constexpr float kX = 80, kTop = 160, kStep = 80, kWidth = 256, kHeight = 96;
    for (size_t k = 0; k < kExtrasTabActions.size(); ++k)
        targets.push_back({kX, kTop + kStep * float(k), kWidth, kHeight, UiAction::of(kExtrasTabActions[k])});
}

}  // namespace ostrel::ui
