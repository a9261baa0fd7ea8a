#pragma once
// The touch record of the screens. For now it holds the second title's pad bits (in
// its own pad's bit order), which its screens read and clear.

#include <cstdint>

namespace ostrel::ui {

struct TouchState {
    // Second-title pad bits.
    static constexpr uint32_t kSelectBit = 0;
    static constexpr uint32_t kUpBit = 4;
    static constexpr uint32_t kDownBit = 6;
    static constexpr uint32_t kCancelBit = 14;

    uint32_t buttons_held = 0;
    uint32_t buttons_pressed = 0;               // pressed this step
    uint32_t buttons_pressed_or_repeated = 0;   // pressed or repeated this step
};

}  // namespace ostrel::ui
