#pragma once
// The small records the pointer leaves for the screens' step and drawing: touch ripples,
// a list or scroll-bar drag, and the flowchart's scroll tween.

#include <cstddef>
#include <cstdint>

namespace ostrel::ui {

inline constexpr size_t kRippleSlots = 16;

// A touch ripple: centre in canvas pixels, age in seconds.
struct RippleSlot {
    uint32_t active = 0;
    float x = 0;
    float y = 0;
    float age = 0;
};

// A list dragged with the pointer, in 720-line units (canvas y × 720 / 1080).
struct ListDrag {
    uint32_t active = 0;
    int32_t start = 0;
    int32_t current = 0;
    float velocity = 0;
};

// A scroll-bar thumb dragged with the pointer.
struct ThumbDrag {
    uint32_t active = 0;
    float grab = 0;         // the grab position
    float start_value = 0;  // the scroll value at the grab
};

// The flowchart's eased scroll: no tween runs once `elapsed` reaches `duration`.
struct FlowScroll {
    float current = 0;
    float target = 0;
    float start = 0;
    float elapsed_ms = 166.66667f;
    float duration_ms = 166.66667f;
};

}  // namespace ostrel::ui
