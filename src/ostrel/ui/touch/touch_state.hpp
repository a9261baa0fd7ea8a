#pragma once
// The touch record of the screens and the layout space the input code works in.
//
// The pointer arrives in the 1920x1080 canvas; hit areas, thresholds and gestures work in
// the 640x448 layout space. `TouchState` is the record the second title's screens read
// (stepped once per 60 Hz step); `TouchHistory` is the short position history a finished
// stroke's flick direction comes from, shared by both titles.

#include <array>
#include <cstdint>

namespace ostrel::ui {

using Point2 = std::array<float, 2>;

// Canvas to layout, as (x × 640 / 1920, y × 448 / 1080): the touch record's form.
Point2 layout_point(Point2 canvas);
// Canvas to layout, as (x / 3.0, y / 2.4107144) in f32: the first title's handlers' form.
Point2 first_title_layout_point(Point2 canvas);
inline constexpr float kLayoutScaleX = 3.0f;
inline constexpr float kLayoutScaleY = 2.4107144f;  // 1080 / 448

// Six positions, newest first, and the number of pushes since the last reset (0..5).
struct TouchHistory {
    std::array<Point2, 6> entries{};
    uint64_t len = 0;

    void push(Point2 p);
    void reset(Point2 p);
    // The flick vector of a stroke from `start` to `end` (layout units): the whole
    // displacement when it spans at least 64 canvas pixels, else the recent motion scaled
    // to two steps. A NaN component (a bad position) comes out as 0.
    static Point2 flick_vector(const TouchHistory& history, Point2 start, Point2 end);
};

struct TouchState {
    // Second-title pad bits (bit numbers of the classic digital pad's mask).
    static constexpr uint32_t kSelectBit = 0;
    static constexpr uint32_t kUpBit = 4;
    static constexpr uint32_t kDownBit = 6;
    static constexpr uint32_t kCancelBit = 14;
    // `phase` values.
    static constexpr uint8_t kDown = 0, kMoved = 1, kUp = 2;

    Point2 position{};
    Point2 anchor{};  // the press position; the second title's screens may move it
    Point2 start{};   // the press position: base of the slop test and the flick
    TouchHistory history;
    uint32_t held_steps = 0;
    uint8_t phase = kUp;
    uint32_t buttons_held = 0;
    uint32_t buttons_pressed_or_repeated = 0;  // since the second title last consumed them
    uint32_t buttons_pressed = 0;              // since the second title last consumed them
    uint32_t gestures = 0;                     // this step's gesture bits
    uint32_t swipe = 0;                        // this step's swipe direction bits
    int32_t scroll_steps = 0;                  // whole wheel steps of this step
    int32_t activity_timer = 0;                // 256 after pointer activity, then down to 0
    float scroll_accum = 0;                    // wheel amount not yet whole steps
    uint8_t active_this_step = 0;
    uint8_t first_step = 0;
    uint8_t release_pending = 0;
    uint8_t activity_pending = 0;

    // A press at layout point `p`: the record is down at `p` with no history.
    void press(Point2 p);
    // A pointer move to layout point `p`. While down, more than 12 layout units
    // (Manhattan, truncated, NaN as 0) from `start` ends the tap candidate; while up it
    // only counts as activity.
    void move(Point2 p);
    // One 60 Hz step: the wheel split, the held step or the released stroke's swipe and
    // gestures. A release counts only here: until this step the record still reads down.
    void begin_frame();
};

}  // namespace ostrel::ui
