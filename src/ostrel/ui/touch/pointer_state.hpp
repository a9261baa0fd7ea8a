#pragma once
// The pointer's presses as the screens' input and step follow them: where the press
// began and whether it moved, the game screen's strokes, the ripples, the list and
// scroll-bar drags, and the wheel's steps.

#include <array>
#include <optional>

#include "ui/touch/pointer_records.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {

struct PointerState {
    Point2 layout{};                    // layout units; at a press and while down
    bool activity = false;              // moved or pressed since the last frame
    std::optional<Point2> press_point;  // layout units; taken at the release
    bool press_moved = false;           // 7 layout units or more from `press_point`
    bool tap_blocked = false;           // the coming release is not a tap
    float press_frames = 0;             // frames the current press has lasted
    float cursor_timer = 0;             // 256 while down or dragged, then down to 0
    TouchHistory game_touch;            // the first title's stroke history
    std::array<RippleSlot, kRippleSlots> ripples{};
    ListDrag list_drag;
    ThumbDrag thumb_drag;
    float wheel_accum = 0;  // list steps, -32..32
    float wheel_steps = 0;  // wheel units towards the next backlog row or flowchart jump
};

}  // namespace ostrel::ui
