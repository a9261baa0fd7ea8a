/*
 * Hands each event from emit to the one installed subscriber. A mutex guards the shared pointer,
 * while a separate atomic level lets disabled events return before taking it. ScopedCapture
 * installs its recorder through the same set_subscriber, so captured events come by the normal
 * path.
 */
#include "base/log.hpp"

namespace ostrel::log {
namespace {
std::mutex& subscriber_mutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Subscriber>& subscriber_slot() {
    static std::shared_ptr<Subscriber> s;
    return s;
}
}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
        case Level::Off: break;
    }
    return "OFF";
}

Level max_level() { return static_cast<Level>(max_level_cell().load(std::memory_order_relaxed)); }

void set_subscriber(std::shared_ptr<Subscriber> s, Level max) {
    std::lock_guard lock(subscriber_mutex());
    subscriber_slot() = std::move(s);
    // Tests the slot because s was moved from; with no subscriber the level drops to 0, so even
    // Error (1) is refused.
    max_level_cell().store(subscriber_slot() ? static_cast<int>(max) : 0, std::memory_order_relaxed);
}

std::shared_ptr<Subscriber> subscriber() {
    std::lock_guard lock(subscriber_mutex());
    return subscriber_slot();
}

void emit(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    // The copy keeps the subscriber alive through the call and leaves the mutex free, so event can
    // call set_subscriber without deadlock.
    std::shared_ptr<Subscriber> s = subscriber();
    if (s) s->event(level, target, message);
}

void CapturingSubscriber::event(Level level, std::string_view target, std::string_view message) {
    std::lock_guard lock(mutex_);
    records_.push_back({level, std::string(target), std::string(message)});
}

std::vector<CapturingSubscriber::Record> CapturingSubscriber::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

bool CapturingSubscriber::contains(Level level, std::string_view needle) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : records_)
        if (r.level == level && r.message.find(needle) != std::string::npos) return true;
    return false;
}

void CapturingSubscriber::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

ScopedCapture::ScopedCapture(Level max)
    : capture_(std::make_shared<CapturingSubscriber>()), previous_(subscriber()), previous_level_(max_level()) {
    set_subscriber(capture_, max);
}

// Nested guards must end in reverse order of creation, or a finished guard's capture is installed
// again.
ScopedCapture::~ScopedCapture() { set_subscriber(previous_, previous_level_); }

}  // namespace ostrel::log
