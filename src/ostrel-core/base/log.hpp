#pragma once
// The logging facade. Events carry a level, a target named after the module path
// ("ostrel::assets", "qvostrel::fault") and a message. One subscriber per process
// receives them; events above the enabled level cost one relaxed atomic load.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

namespace ostrel::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual void event(Level level, std::string_view target, std::string_view message) = 0;
};

// The most verbose level any event is delivered at; Off until a subscriber is set.
Level max_level();
inline std::atomic<int>& max_level_cell() {
    static std::atomic<int> cell{0};
    return cell;
}
inline bool enabled(Level level) {
    return static_cast<int>(level) <= max_level_cell().load(std::memory_order_relaxed);
}

// Installs the process's subscriber (nullptr removes it) and its most verbose level.
void set_subscriber(std::shared_ptr<Subscriber> subscriber, Level max = Level::Info);
std::shared_ptr<Subscriber> subscriber();

void emit(Level level, std::string_view target, std::string_view message);

// Keeps every event, for tests.
class CapturingSubscriber : public Subscriber {
public:
    struct Record {
        Level level;
        std::string target;
        std::string message;
    };
    void event(Level level, std::string_view target, std::string_view message) override;
    std::vector<Record> records() const;
    bool contains(Level level, std::string_view needle) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

// Installs a CapturingSubscriber for the lifetime of the guard, then restores the previous one.
class ScopedCapture {
public:
    explicit ScopedCapture(Level max = Level::Trace);
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;
    CapturingSubscriber& capture() { return *capture_; }

private:
    std::shared_ptr<CapturingSubscriber> capture_;
    std::shared_ptr<Subscriber> previous_;
    Level previous_level_;
};

}  // namespace ostrel::log

#define OSTREL_LOG(level, target, ...)                                                 \
    do {                                                                               \
        if (::ostrel::log::enabled(level))                                             \
            ::ostrel::log::emit(level, target, ::fmt::format(__VA_ARGS__));            \
    } while (0)
#define LOG_ERROR(target, ...) OSTREL_LOG(::ostrel::log::Level::Error, target, __VA_ARGS__)
#define LOG_WARN(target, ...) OSTREL_LOG(::ostrel::log::Level::Warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) OSTREL_LOG(::ostrel::log::Level::Info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) OSTREL_LOG(::ostrel::log::Level::Debug, target, __VA_ARGS__)
#define LOG_TRACE(target, ...) OSTREL_LOG(::ostrel::log::Level::Trace, target, __VA_ARGS__)
