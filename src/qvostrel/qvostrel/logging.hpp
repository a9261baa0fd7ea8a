#pragma once
// The logging bridge: the facade's only subscriber. While a session lives, every
// enabled event becomes one line "[LEVEL target] message" that is counted, kept
// (redacted) in the session's ring of recent lines and forwarded to the host's log
// function.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvostrel {

// Sink levels: 0 info, 1 warn, 2 error.
inline constexpr int32_t kLogLevelInfo = 0;
inline constexpr int32_t kLogLevelWarn = 1;
inline constexpr int32_t kLogLevelError = 2;
using HostLogSinkFn = void (*)(void* user, int32_t level, const char* line);

struct HostLogSink {
    HostLogSinkFn fn = nullptr;
    void* user = nullptr;
};

class LogRing {
public:
    static constexpr size_t kMaxLines = 64;
    explicit LogRing(HostLogSink sink = {}) : sink_(sink) {}

    std::atomic<uint64_t> warnings{0};
    std::atomic<uint64_t> errors{0};

    // The distinct warning and error lines kept for the state document, the most recent
    // last: a host that reads no log still learns what the engine survived.
    static constexpr size_t kMaxNamedLines = 16;

    // Lines stored so far: the recent text changed only when this did.
    uint64_t stored_lines() const { return stored_.load(std::memory_order_acquire); }

    // No later line reaches the host.
    void detach_sink();

private:
    friend void log_sink_record_line(LogRing&, int32_t, std::string_view, std::string_view);
    friend void log_ring_recent_text(LogRing&, size_t, std::string&);
    friend std::vector<std::string> log_ring_recent_lines(LogRing&, size_t);
    friend std::vector<std::string> log_ring_named_lines(LogRing&, int32_t);
    std::mutex lines_lock_;
    std::deque<std::string> lines_;
    std::deque<std::string> named_[2];  // warnings, errors; under lines_lock_
    std::atomic<uint64_t> stored_{0};  // raised after each line is stored
    std::mutex sink_lock_;  // never held together with lines_lock_
    HostLogSink sink_;
};

// Counts, stores (redacted, when the level and target say so) and forwards one line.
void log_sink_record_line(LogRing& ring, int32_t level, std::string_view target, std::string_view message);
// The stored lines joined by "\n", the tail of at most `limit` bytes starting on a
// character boundary.
std::string log_ring_recent_text(LogRing& ring, size_t limit);
// The same into `out`, whose buffer is reused (the per-tick status allocates nothing).
void log_ring_recent_text(LogRing& ring, size_t limit, std::string& out);
// Copies of the last `count` stored lines, oldest first.
std::vector<std::string> log_ring_recent_lines(LogRing& ring, size_t count);
// The distinct lines of one level (kLogLevelWarn, or kLogLevelError for error and
// above), at most kMaxNamedLines, each once, oldest first; a repeat moves to the end.
std::vector<std::string> log_ring_named_lines(LogRing& ring, int32_t level);

// Installs the subscriber once per process, then makes `ring` (or nothing) the ring
// that events reach.
void install_host_log_sink(std::shared_ptr<LogRing> ring);
std::shared_ptr<LogRing> active_log_ring();

// Whether an event of this level and target is turned into a line at all: trace and
// debug never, info of the GPU driver's own targets ("gles", "egl:") neither.
bool log_event_enabled(int facade_level, std::string_view target);

// The sink function of the plug-in: `user` is the handle's HostCallbacks record.
void host_log_adapter(void* user, int32_t level, const char* line);

}  // namespace qvostrel
