/*
 * Collects log lines in a bounded ring and forwards them to a callback. The subscriber filters
 * each event and records it into whichever ring is active at that moment; a caller holding a ring
 * can also record into it directly. Recording counts warnings and errors, stores the line if its
 * level and target qualify, and then calls the ring's sink. Separate locks guard the stored lines,
 * the sink and the active ring pointer. host_log_adapter, whose parameters match the sink call,
 * renumbers levels for the host.
 */
#include "qvostrel/logging.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "qvostrel/diagnostics/redact.hpp"
#include "qvostrel/qvostrel.h"

namespace qvostrel {
namespace {

constexpr size_t kStoredLineLimit = 512;

struct ActiveRing {
    std::mutex lock;
    std::shared_ptr<LogRing> ring;
};

ActiveRing& active() {
    static ActiveRing* a = new ActiveRing;  // never destroyed: loader threads may log at exit
    return *a;
}

class HostLogSubscriber : public ostrel::log::Subscriber {
public:
    void event(ostrel::log::Level level, std::string_view target, std::string_view message) override {
        if (!log_event_enabled(static_cast<int>(level), target)) return;
        // The shared pointer keeps this ring alive until the line is recorded, even if another is
        // installed meanwhile.
        std::shared_ptr<LogRing> ring = active_log_ring();
        if (!ring) return;
        const int32_t sink_level = level == ostrel::log::Level::Error ? 2 : level == ostrel::log::Level::Warn ? 1 : 0;
        log_sink_record_line(*ring, sink_level, target, message);
    }
};

void install_log_dispatcher() {
    static const bool installed = [] {
        // A subscriber installed by someone else stays; the direct writers still work.
        if (!ostrel::log::subscriber())
            ostrel::log::set_subscriber(std::make_shared<HostLogSubscriber>(), ostrel::log::Level::Info);
        return true;
    }();
    (void)installed;
}

bool stored(int32_t level, std::string_view target) {
    if (level >= 1) return true;
    return (target.starts_with("qvostrel") || target.starts_with("ostrel")) && target != "ostrel::profile";
}

}  // namespace

void LogRing::detach_sink() {
    // Recording calls the sink under this same lock, so this waits for a callback running on
    // another thread, and later lines no longer reach the old sink.
    std::lock_guard lock(sink_lock_);
    sink_ = {};
}

bool log_event_enabled(int facade_level, std::string_view target) {
    const auto level = static_cast<ostrel::log::Level>(facade_level);
    if (level == ostrel::log::Level::Debug || level == ostrel::log::Level::Trace || level == ostrel::log::Level::Off)
        return false;
    // The size test comes first because memcmp reads four bytes, which a shorter target may not
    // have. Warnings and errors from these targets still pass.
    if (level == ostrel::log::Level::Info && target.size() >= 4 &&
        (std::memcmp(target.data(), "gles", 4) == 0 || std::memcmp(target.data(), "egl:", 4) == 0))
        return false;
    return true;
}

void log_sink_record_line(LogRing& ring, int32_t level, std::string_view target, std::string_view message) {
    const char* word = "INFO";
    if (level == 1) {
        word = "WARN";
        ring.warnings.fetch_add(1);
    } else if (level > 1) {
        word = "ERROR";
        ring.errors.fetch_add(1);
    }
    const std::string line = fmt::format("[{} {}] {}", word, target, message);
    if (stored(level, target)) {
        std::string kept = redact_paths_in_text(line, kStoredLineLimit);
        // Declared ahead of the lock, so the evicted text is freed after the lock is released.
        std::string evicted;
        std::lock_guard lock(ring.lines_lock_);
        if (ring.lines_.size() >= LogRing::kMaxLines) {
            evicted = std::move(ring.lines_.front());
            ring.lines_.pop_front();
        }
        if (level >= kLogLevelWarn) {
            std::deque<std::string>& named = ring.named_[level > kLogLevelWarn ? 1 : 0];
            // A repeated line moves to the newest place and is not added again: with A, B, C held,
            // another A gives B, C, A. One recurring warning therefore can't push out the others.
            if (auto seen = std::find(named.begin(), named.end(), kept); seen != named.end()) {
                std::rotate(seen, seen + 1, named.end());
            } else {
                if (named.size() >= LogRing::kMaxNamedLines) named.pop_front();
                named.push_back(kept);
            }
        }
        ring.lines_.push_back(std::move(kept));
        ring.stored_.fetch_add(1, std::memory_order_release);
    }
    // The line lock is already released, so a sink may read the ring's recent lines. A line
    // holding a NUL is not sent, as the C string would end there.
    std::lock_guard lock(ring.sink_lock_);
    if (ring.sink_.fn != nullptr && line.find('\0') == std::string::npos) ring.sink_.fn(ring.sink_.user, level, line.c_str());
}

void log_ring_recent_text(LogRing& ring, size_t limit, std::string& out) {
    out.clear();
    {
        std::lock_guard lock(ring.lines_lock_);
        for (size_t i = 0; i < ring.lines_.size(); ++i) {
            if (i) out += '\n';
            out += ring.lines_[i];
        }
    }
    if (out.size() <= limit) return;
    // Cuts from the front to keep the newest text, then moves past UTF-8 continuation bytes to
    // start on a whole character. With 10 bytes and a limit of 4, start is 6, or 7 if only byte 6
    // is a continuation byte.
    size_t start = out.size() - limit;
    while (start < out.size() && (static_cast<uint8_t>(out[start]) & 0xC0) == 0x80) ++start;
    out.erase(0, start);
}

std::string log_ring_recent_text(LogRing& ring, size_t limit) {
    std::string out;
    log_ring_recent_text(ring, limit, out);
    return out;
}

std::vector<std::string> log_ring_recent_lines(LogRing& ring, size_t count) {
    std::lock_guard lock(ring.lines_lock_);
    const size_t skip = ring.lines_.size() > count ? ring.lines_.size() - count : 0;
    return std::vector<std::string>(ring.lines_.begin() + static_cast<ptrdiff_t>(skip), ring.lines_.end());
}

std::vector<std::string> log_ring_named_lines(LogRing& ring, int32_t level) {
    std::lock_guard lock(ring.lines_lock_);
    const std::deque<std::string>& named = ring.named_[level > kLogLevelWarn ? 1 : 0];
    return std::vector<std::string>(named.begin(), named.end());
}

void install_host_log_sink(std::shared_ptr<LogRing> ring) {
    install_log_dispatcher();
    // Declared outside the block so that the old ring, if this was its last owner, is destroyed
    // after the lock is released.
    std::shared_ptr<LogRing> previous;
    {
        std::lock_guard lock(active().lock);
        previous = std::exchange(active().ring, std::move(ring));
    }
}

std::shared_ptr<LogRing> active_log_ring() {
    std::lock_guard lock(active().lock);
    return active().ring;
}

void host_log_adapter(void* user, int32_t level, const char* line) {
    if (user == nullptr || line == nullptr) return;
    const auto* callbacks = static_cast<const HostCallbacks*>(user);
    if (callbacks->log == nullptr) return;
    // Levels shift up by one: 0, 1 and 2 become 1, 2 and 3, leaving 0 for negative levels and for
    // the warnings matched below.
    int32_t host_level = level < 0 ? 0 : level == 0 ? 1 : level == 1 ? 2 : 3;
    if (level == 1) {
        const std::string text = ostrel::utf8::decode_lossy(std::string_view(line));
        for (std::string_view needle : {"exfont:", "not in allui", "not in w_allui", "clip inset mask", "no font in "}) {
            if (text.find(needle) != std::string::npos) {
                host_level = 0;
                break;
            }
        }
    }
    callbacks->log(callbacks->user_data, host_level, QVOSTREL_ENGINE_ID, line);
}

}  // namespace qvostrel
