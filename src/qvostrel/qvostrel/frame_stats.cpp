/*
 * Turns frame counts and clock readings into running totals and a peak, and the last frame's two
 * timings into whole microseconds.
 */
#include "qvostrel/frame_stats.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"

namespace qvostrel {

void count_frame_interval(FrameTimeStatistics& s, uint64_t frames, std::chrono::steady_clock::time_point now) {
    constexpr uint64_t kMaxCountedGapNs = 500'000'000;
    if (s.last_wall_time && now > *s.last_wall_time && frames > 0) {
        const auto gap_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *s.last_wall_time).count();
        const uint64_t gap = gap_ns < 0 ? 0 : static_cast<uint64_t>(gap_ns);
        // A longer gap is a pause or a stall of the host, not a frame time.
        if (gap <= kMaxCountedGapNs) {
            s.measured_frames += frames;
            s.measured_ns += gap;
            // The peak compares interval averages: 2 frames over 50,000,000 ns count as 25,000,000
            // ns each.
            s.max_frame_ns = std::max(s.max_frame_ns, gap / frames);
        }
    }
    // The start point moves even after a rejected gap, so the next interval doesn't include the
    // pause.
    s.last_wall_time = now;
}

void update_render_time(FrameTimeStatistics& s, double compose_ms, double readback_ms) {
    const double sum = compose_ms + readback_ms;
    if (!std::isfinite(compose_ms) || !std::isfinite(readback_ms) || !(sum >= 0.0)) return;
    const int64_t us = std::clamp<int64_t>(ostrel::round_sat<int64_t>(sum * 1000.0), 0, 2'000'000);
    s.render_time_us = static_cast<uint32_t>(us);
    s.render_time_valid = true;
}

}  // namespace qvostrel
