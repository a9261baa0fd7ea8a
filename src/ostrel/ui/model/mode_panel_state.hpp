#pragma once
// The small records of the mode panel and its skip, rewind and auto controller.

#include <cstddef>
#include <cstdint>

namespace ostrel::ui {

inline constexpr size_t kModePanelButtons = 8;

// One of the second title's panel buttons: the cross-fade from its previous sprite state
// to its current one.
struct OrvainPanelSprite {
    float blend = 0;
    uint8_t current = 0;
    uint8_t previous = 0;
};

// The second title's rotating auto / skip indicator.
struct OrvainAutoIndicator {
    float angle = 0;     // 65536 is one turn
    float run_time = 0;  // frames
    float alpha_factor = 0;
    float alpha = 0;
    bool active = false;
    bool reverse = false;  // a rewind runs
};

}  // namespace ostrel::ui
