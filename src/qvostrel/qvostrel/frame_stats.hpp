#pragma once
// The frame-time statistics that frame info reports: frames read back per wall-clock
// interval as the tick entry point sees them, and the render time of the last frame.

#include <chrono>
#include <cstdint>
#include <optional>

namespace qvostrel {

struct FrameTimeStatistics {
    bool render_time_valid = false;
    uint32_t render_time_us = 0;
    uint64_t measured_frames = 0;
    uint64_t measured_ns = 0;
    uint64_t max_frame_ns = 0;
    uint64_t last_frames_read_back = 0;
    std::optional<std::chrono::steady_clock::time_point> last_wall_time;
};

// Counts the frames read back since the last update when the wall-clock gap is at most
// half a second, and takes the render time from the last frame's timings. `timings`
// is called only when frames were read back.
template <typename Timings>
void update_frame_statistics(FrameTimeStatistics& s, uint64_t frames_read_back,
                             std::chrono::steady_clock::time_point now, Timings&& timings);

void update_render_time(FrameTimeStatistics& s, double compose_ms, double readback_ms);
void count_frame_interval(FrameTimeStatistics& s, uint64_t frames, std::chrono::steady_clock::time_point now);

template <typename Timings>
void update_frame_statistics(FrameTimeStatistics& s, uint64_t frames_read_back,
                             std::chrono::steady_clock::time_point now, Timings&& timings) {
    if (frames_read_back <= s.last_frames_read_back) return;
    const uint64_t d = frames_read_back - s.last_frames_read_back;
    s.last_frames_read_back = frames_read_back;
    count_frame_interval(s, d, now);
    const auto [compose_ms, readback_ms] = timings();
    update_render_time(s, compose_ms, readback_ms);
}

}  // namespace qvostrel
