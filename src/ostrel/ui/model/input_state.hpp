#pragma once
// The input state the engine frame and the screens' input share: held buttons, the
// pointer in canvas pixels, the sticks, the triggers and the pad's last direction.

#include <array>
#include <cstdint>

namespace ostrel::ui {

struct InputState {
    uint32_t held_buttons = 0;  // bit n while pad button n is held
    bool confirm_held = false;
    std::array<float, 2> pointer{};       // canvas pixels
    bool pointer_down = false;            // a primary press is in progress
    std::array<int32_t, 2> left_stick{};  // -128..128 each
    int32_t right_stick_y = 0;            // -128..128
    uint32_t l2_held = 0, r2_held = 0;    // 0 or 1
    float l2_time = 0, r2_time = 0;       // frames held
    bool pad_repeat = false;    // the last direction given to a list screen was a repeat
    bool cursor_moved = false;  // a direction was seen: pad users get a focus
};

}  // namespace ostrel::ui
