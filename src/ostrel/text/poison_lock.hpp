#pragma once
// A value behind a lock that remembers whether an earlier holder failed. A failed
// holder (an exception unwinding through it) poisons the lock for good; later users
// see the poison and take their fallback instead of trusting a half-written value.

#include <mutex>
#include <optional>
#include <type_traits>

namespace ostrel::text {

template <typename T>
class PoisonLock {
public:
    // fn(value) under the lock; none when the lock is poisoned. An exception from fn
    // poisons the lock and propagates.
    template <typename F>
    auto with(F&& fn) -> std::optional<std::invoke_result_t<F, T&>> {
        std::lock_guard guard(mutex_);
        if (poisoned_) return std::nullopt;
        try {
            return fn(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }
    bool poisoned() const {
        std::lock_guard guard(mutex_);
        return poisoned_;
    }
    // For a holder of exclusive access to the owner (the glyph cache): no lock taken.
    T& unguarded() { return value_; }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace ostrel::text
