#pragma once
// The state behind a host's handle, and the shells the entry points run their bodies
// in: no exception unwinds into the host, and the handle's lock is held around a body
// that touches the session.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "qvostrel/frame_stats.hpp"
#include "qvostrel/qvostrel.h"

namespace qvostrel {
class Session;
}  // namespace qvostrel

struct PluginHandle {
    std::unique_ptr<HostCallbacks> callbacks;  // the log ring's user data: lives as long as the handle
    std::shared_ptr<std::atomic<bool>> paused;
    std::shared_ptr<std::atomic<uint64_t>> audio_frames;
    std::mutex lock;
    bool touch_active = false;
    int64_t touch_id = 0;
    std::string custom_font_path;
    qvostrel::FrameTimeStatistics timing;  // render time, measured frames, wall clock
    qvostrel::Session* session = nullptr;
    double pointer_x = 0;
    double pointer_y = 0;
    double render_scale = 1.0;
    uint32_t display_flag = 0;
    uint32_t font_force = 0;
    bool stop_sent = false;
    bool exit_sent = false;
    std::atomic<uint32_t> sample_rate{0};
    std::atomic<bool> mute{false};
    std::atomic<bool> silence_gate{false};
    std::atomic<bool> background_paused{false};
    std::atomic<bool> stopping{false};
};

namespace qvostrel {

// Puts "qvostrel panic: {}" with the text of the exception in flight into the process
// last error; a failure while doing so leaves the previous text.
void record_panic() noexcept;

// Runs `body`, turning any exception into the entry point's failure value and its text
// into the process last error.
template <typename R, typename F>
R contain(R failure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        record_panic();
        return failure;
    }
}

template <typename F>
void contain_void(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        record_panic();
    }
}

// The locking shell: null handle gives `failure`; the lock is held around `body`.
template <typename R, typename F>
R locked(PluginHandle* h, R failure, F&& body) noexcept {
    if (h == nullptr) return failure;
    return contain<R>(failure, [&] {
        std::lock_guard guard(h->lock);
        return std::forward<F>(body)();
    });
}

template <typename F>
void locked_void(PluginHandle* h, F&& body) noexcept {
    if (h == nullptr) return;
    contain_void([&] {
        std::lock_guard guard(h->lock);
        std::forward<F>(body)();
    });
}

}  // namespace qvostrel
