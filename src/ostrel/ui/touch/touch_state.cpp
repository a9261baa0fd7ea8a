// The touch record's press, move and step, and the flick rule.
#include "ui/touch/touch_state.hpp"

#include <cmath>
#include <cstdlib>

#include "base/numeric.hpp"

namespace ostrel::ui {
namespace {

// A stroke whose canvas length reaches this is a flick by its whole displacement.
constexpr float kWholeStrokePixels = 64.0f;
// More than this many layout units (Manhattan) from the press ends the tap candidate.
constexpr int64_t kTapSlop = 12;
constexpr int32_t kActivitySteps = 256;
constexpr uint32_t kHeldGestures = 0x8001;
constexpr uint32_t kTouchStateShortTap = 2, kLongTap = 0x2000;

// A bad position (NaN) counts as no motion.
float finite_or_zero(float v) { return std::isnan(v) ? 0.0f : v; }

// Swipe bits of a flick vector: the strong (13) and weak (7) bits of each direction,
// then only the dominant axis's weak bits.
uint32_t swipe_bits(int32_t vx, int32_t vy) {
    uint32_t bits = 0;
    if (vx >= 13) bits |= 32;
    if (vx <= -13) bits |= 16;
    if (vx >= 7) bits |= 2;
    if (vx <= -7) bits |= 1;
    if (vy >= 13) bits |= 128;
    if (vy <= -13) bits |= 64;
    if (vy >= 7) bits |= 8;
    if (vy <= -7) bits |= 4;
    if (bits == 0) return 0;
    const int64_t ax = std::llabs(vx), ay = std::llabs(vy);
    return ax <= ay ? bits & ~uint32_t{1 | 2} : bits & ~uint32_t{4 | 8};
}

}  // namespace

Point2 layout_point(Point2 canvas) { return {canvas[0] * 640.0f / 1920.0f, canvas[1] * 448.0f / 1080.0f}; }

Point2 first_title_layout_point(Point2 canvas) { return {canvas[0] / kLayoutScaleX, canvas[1] / kLayoutScaleY}; }

void TouchHistory::push(Point2 p) {
    for (size_t i = entries.size() - 1; i > 0; --i) entries[i] = entries[i - 1];
    entries[0] = p;
    len = len < 5 ? len + 1 : 5;
}

void TouchHistory::reset(Point2 p) {
    entries.fill(p);
    len = 0;
}

Point2 TouchHistory::flick_vector(const TouchHistory& history, Point2 start, Point2 end) {
    const Point2 d{end[0] - start[0], end[1] - start[1]};
    const float cx = d[0] * 1920.0f / 640.0f, cy = d[1] * 1080.0f / 448.0f;
    Point2 v = d;
    if (!(std::sqrt(cx * cx + cy * cy) >= kWholeStrokePixels)) {
        const uint64_t k = history.len >= 3 ? history.len : 2;
        const Point2& then = history.entries[k];
        const float scale = 2.0f / float(k);
        v = {(end[0] - then[0]) * scale, (end[1] - then[1]) * scale};
    }
    return {finite_or_zero(v[0]), finite_or_zero(v[1])};
}

void TouchState::press(Point2 p) {
    position = anchor = start = p;
    history.reset(p);
    held_steps = 0;
    phase = kDown;
    release_pending = 0;
}

void TouchState::move(Point2 p) {
    position = p;
    if (phase == kUp) {
        activity_pending = 1;
        return;
    }
    const int64_t dx = trunc_sat<int32_t>(std::abs(position[0] - start[0]));
    const int64_t dy = trunc_sat<int32_t>(std::abs(position[1] - start[1]));
    if (dx + dy > kTapSlop) phase = kMoved;
}

void TouchState::begin_frame() {
    gestures = swipe = 0;
    active_this_step = activity_pending;
    activity_pending = first_step = 0;

    const float whole = std::trunc(scroll_accum);
    scroll_accum -= whole;
    scroll_steps = trunc_sat<int32_t>(whole);

    uint32_t g = 0;
    if (phase != kUp) {
        if (release_pending == 0) {
            first_step = held_steps == 0;
            ++held_steps;
            history.push(position);
            active_this_step = 1;
            gestures = kHeldGestures;
            activity_timer = kActivitySteps;
            return;
        }
        release_pending = 0;
        const Point2 v = TouchHistory::flick_vector(history, start, position);
        swipe = swipe_bits(trunc_sat<int32_t>(v[0]), trunc_sat<int32_t>(v[1]));
        if (swipe == 0 && phase == kDown) {
            const uint32_t h = held_steps;
            g = (h >= 3 && h <= 23 ? kTouchStateShortTap : 0) | (h >= 6 && h <= 198 ? kLongTap : 0);
            if (h >= 3 && h <= 198) gestures = g;
        }
        phase = kUp;
    }

    if (active_this_step)
        activity_timer = kActivitySteps;
    else if (activity_timer > 0)
        --activity_timer;

    // A tap also reports its short (0x1000) and long (0x4000) echoes.
    if (g & (kTouchStateShortTap | kLongTap)) gestures = g | ((g & kTouchStateShortTap) << 11) | ((g & kLongTap) << 1);
}

}  // namespace ostrel::ui
