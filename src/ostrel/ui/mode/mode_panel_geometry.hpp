#pragma once
// Where the mode panel stands while it slides in, layout units, p its progress 0..1.

namespace ostrel::ui {

// The window's top: -43.14 (1 - p)^2, in this order of steps.
inline float mode_panel_window_top(float p) { return (p - 2.0f) * (-43.14f * p) - 43.14f; }
// The top of the button row.
inline float mode_panel_row_top(float p) { return mode_panel_window_top(p) + 6.637f; }
// Button k's left edge.
inline float mode_panel_button_left(float k) { return 25.333f + 73.667f * k; }

}  // namespace ostrel::ui
