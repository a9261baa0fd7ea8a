#pragma once
// The state of the game's time-driven scene effects that move the message and the
// stage: the screen shake (a jitter of the message window) and the stage sway (a
// decaying sine offset of the whole stage). The focus and screen effects' records are
// the drawing's (fx/screen_effect.hpp); Game::advance_* animate all four.

#include <array>
#include <cstdint>

namespace ostrel::game {

// One effect sub-step: a frame at 60 frames per second, 1000 / 60 cut to eight digits.
inline constexpr float kEffectStepMs = 16.666666f;

struct ShakeState {
    std::array<float, 2> amplitude{};  // 640x448 units
    std::array<float, 2> offset{};     // the output
    float duration = 0;                // ms; 0 idle
    float elapsed = 0;
    float accumulator = 0;
};

struct StageSway {
    // A delayed request, started when the delay runs out.
    int32_t pending_amp_x = 0, pending_amp_y = 0;
    int32_t pending_period = 0;  // ms per cycle
    int32_t pending_cycles = 0;
    float amp_x = 0, amp_y = 0;
    std::array<float, 2> offset{};  // 640x448 units; the output
    int32_t active = 0;             // 1 running
    int32_t remaining = 0;          // sub-steps left
    float period = 0;               // sub-steps per cycle
    float cycles = 0;
    float phase = 0;     // radians
    float envelope = 0;  // 1 down to 0
    int32_t delay = 0;   // ms before a pending request starts
    float accumulator = 0;
};

// A focus-effect preset row: offset base and pulse in percent, and the offset factor a
// first start begins with. Rows 6..13 (11 has none) have their own; every other row
// is the default.
struct FocusPreset {
    float a, b, start_offset_factor;
};
FocusPreset focus_preset(int32_t row);

// Starts the stage sway now: period (ms) and cycles become sub-steps, the envelope 1.
void sway_begin(StageSway& sway, int32_t amp_x, int32_t amp_y, int32_t period_ms, int32_t cycles);

}  // namespace ostrel::game
