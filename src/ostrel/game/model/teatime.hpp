#pragma once
// The second title's tea-time selection: four rows the player picks from while the
// script waits (TTCT). The game holds it from the command until the step finishes it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/types.hpp"

namespace ostrel::game {

// One row: what it shows (0 normal, 1 highlighted, 4 flashing), what it cross-fades
// from, their alphas and the flash countdown (frames) of a confirmed row.
struct TeaTimeRow {
    uint64_t kind = 0;
    uint64_t second_kind = 0;
    float alpha = 0;
    float second_alpha = 0;
    float flash = 0;
};

// States: 0 opened, 1 fading in, 2 accepting input, 3 and 9 chosen, 5 back to input,
// 6 leaving, 13 waiting for the saving indicator, 10 and 11 finished.
struct TeaTimeState {
    // "TEATIME_PARTS" in part order, loaded by the layer's first frame (empty after a
    // failed load, which is not retried).
    std::optional<std::vector<render::SharedTexture>> parts;
    bool first_time = false;
    uint32_t banner_state = 0;  // 1: the banner shows
    float banner_frames = 0;    // the banner's frame counter
    uint64_t cursor = 1;
    std::array<TeaTimeRow, 4> rows{};
    float alpha = 0;
    bool alt_page = false;
    bool shown = false;
    bool input_enabled = false;
    uint8_t outcome = 255;
    uint8_t state = 0;

    bool accepts_input() const { return input_enabled && state == 2; }
};

// The row under a point of the 1920x1080 space, by the rows' rectangles in the 640x448
// layout space; none off the rows.
std::optional<uint64_t> teatime_row_at(float x, float y);

}  // namespace ostrel::game
