#pragma once
// The first title's title screen as the update, the fades and the input run it.

#include <array>

namespace ostrel::ui {

// The title screen's entry and exit animation.
struct TitleState {
    bool second_title = false;  // the title was entered while the second title runs
    bool press_start = false;   // "press start" shows instead of the menu
    float menu_alpha = 0;
    float menu_alpha_step = 0;
    bool logo_staggered = false;
    bool movie_started = false;  // the title movie has been started
    bool logo_hidden = false;
    float logo_alpha = 0;
    float press_clock = 0;
    float exit_fade = 0;
    float exit_fade_step = 0;
    bool exit_fading = false;
    std::array<float, 3> fade_markers{};
};

}  // namespace ostrel::ui
