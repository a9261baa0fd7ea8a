#pragma once
// Template implementation of the channels declared in base/channel.hpp.

#include <algorithm>
#include <utility>

#include "base/channel.hpp"

namespace ostrel {

namespace detail {
// Before a waiting end sleeps: releases the lock, polls until `changes` moves or the
// spin (cut to `limit`) is over, and takes the lock again. Returns the time it took,
// which the caller takes off its deadline.
template <typename Lock>
std::chrono::nanoseconds spin_before_sleep(Lock& lock, const std::atomic<uint64_t>& changes,
                                           std::chrono::nanoseconds spin, std::chrono::nanoseconds limit) {
    if (spin <= std::chrono::nanoseconds{0} || limit <= std::chrono::nanoseconds{0}) return {};
    const auto start = std::chrono::steady_clock::now();
    const uint64_t seen = changes.load(std::memory_order_relaxed);
    lock.unlock();
    (void)spin_until_changed(changes, seen, start + std::min(spin, limit));
    lock.lock();
    return std::chrono::steady_clock::now() - start;
}
}  // namespace detail

// ---- Sender ----

template <typename T>
void Sender<T>::attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

template <typename T>
void Sender<T>::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) {
            state_->changes.fetch_add(1, std::memory_order_release);
            state_->not_empty.notify_all();
        }
    }
    state_.reset();
}

template <typename T>
SendStatus Sender<T>::send(T value) {
    if (!state_) return SendStatus::Disconnected;
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    s.not_full.wait(lock, [&] { return !s.receiver_alive || s.capacity == 0 || s.queue.size() < s.capacity; });
    if (!s.receiver_alive) return SendStatus::Disconnected;
    s.queue.push_back(std::move(value));
    s.changes.fetch_add(1, std::memory_order_release);
    s.not_empty.notify_one();
    return SendStatus::Ok;
}

template <typename T>
SendStatus Sender<T>::try_send(T value) {
    if (!state_) return SendStatus::Disconnected;
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.receiver_alive) return SendStatus::Disconnected;
    if (s.capacity != 0 && s.queue.size() >= s.capacity) return SendStatus::Full;
    s.queue.push_back(std::move(value));
    s.changes.fetch_add(1, std::memory_order_release);
    s.not_empty.notify_one();
    return SendStatus::Ok;
}

template <typename T>
bool Sender<T>::connected() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
}

// ---- Receiver ----

template <typename T>
void Receiver<T>::release() {
    if (!state_) return;
    detail::MessageQueue<T> pending;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        // Undelivered values are dropped now, not when the last sender goes: a reply
        // slot inside one must tell its waiter at once that no answer will come.
        pending.swap(state_->queue);
        state_->not_full.notify_all();
    }
    state_.reset();
    // `pending` is destroyed here, outside the lock.
}

template <typename T>
std::optional<T> Receiver<T>::recv() {
    if (!state_) return std::nullopt;
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    const auto ready = [&] { return !s.queue.empty() || s.senders == 0; };
    if (!ready()) (void)detail::spin_before_sleep(lock, s.changes, s.spin, s.spin);
    s.not_empty.wait(lock, ready);
    if (s.queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(s.queue.front()));
    s.queue.pop_front();
    s.not_full.notify_one();
    return value;
}

template <typename T>
std::optional<T> Receiver<T>::recv_timeout(std::chrono::nanoseconds timeout, RecvStatus* status) {
    auto set = [&](RecvStatus v) {
        if (status) *status = v;
    };
    if (!state_) {
        set(RecvStatus::Disconnected);
        return std::nullopt;
    }
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    const auto arrived = [&] { return !s.queue.empty() || s.senders == 0; };
    std::chrono::nanoseconds left = timeout;
    if (!arrived()) left -= detail::spin_before_sleep(lock, s.changes, s.spin, timeout);
    const bool ready = s.not_empty.wait_for(lock, std::max(left, std::chrono::nanoseconds{0}), arrived);
    if (!s.queue.empty()) {
        std::optional<T> value(std::move(s.queue.front()));
        s.queue.pop_front();
        s.not_full.notify_one();
        set(RecvStatus::Ok);
        return value;
    }
    set(ready ? RecvStatus::Disconnected : RecvStatus::Timeout);
    return std::nullopt;
}

// Moving a message whose variant member is a class type into the optional below makes
// GCC (at -O2 and above, once inlined) report the variant's storage as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
template <typename T>
std::optional<T> Receiver<T>::try_recv(RecvStatus* status) {
    auto set = [&](RecvStatus v) {
        if (status) *status = v;
    };
    if (!state_) {
        set(RecvStatus::Disconnected);
        return std::nullopt;
    }
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.queue.empty()) {
        std::optional<T> value(std::move(s.queue.front()));
        s.queue.pop_front();
        s.not_full.notify_one();
        set(RecvStatus::Ok);
        return value;
    }
    set(s.senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty);
    return std::nullopt;
}
#pragma GCC diagnostic pop

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(size_t capacity, std::chrono::nanoseconds spin) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity, detail::effective_spin(spin));
    return {Sender<T>(state), Receiver<T>(state)};
}

// ---- One-shot reply ----

namespace detail {
template <typename T>
struct ReplyState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
    uint64_t generation = 0;              // the current arming; both ends act only on their own
    std::chrono::nanoseconds spin{0};     // the waiter's poll before it sleeps
    std::atomic<uint64_t> changes{0};     // raised under the lock by each answer, drop and arming
};
}  // namespace detail

// The answering end: fulfils the reply once. Dropping it unfulfilled wakes the waiter
// with nullopt.
template <typename T>
class ReplySender {
public:
    ReplySender() = default;
    ReplySender(ReplySender&& o) noexcept = default;
    ReplySender& operator=(ReplySender&& o) noexcept {
        if (this != &o) {
            release();
            state_ = std::move(o.state_);
            generation_ = o.generation_;
        }
        return *this;
    }
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender() { release(); }

    // Delivers the reply. False when the receiving end is gone or the reply was already
    // sent; the value is then dropped.
    bool send(T value) {
        if (!state_) return false;
        auto state = std::move(state_);
        std::lock_guard lock(state->mutex);
        if (state->generation != generation_) return false;
        state->sender_alive = false;
        if (!state->receiver_alive) return false;
        state->value.emplace(std::move(value));
        state->changes.fetch_add(1, std::memory_order_release);
        state->ready.notify_all();
        return true;
    }

    bool connected() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->generation == generation_ && state_->receiver_alive;
    }

private:
    template <typename U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply();
    friend class ReplySlot<T>;
    ReplySender(std::shared_ptr<detail::ReplyState<T>> s, uint64_t generation)
        : state_(std::move(s)), generation_(generation) {}
    void release() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->generation == generation_) {
                state_->sender_alive = false;
                state_->changes.fetch_add(1, std::memory_order_release);
                state_->ready.notify_all();
            }
        }
        state_.reset();
    }
    std::shared_ptr<detail::ReplyState<T>> state_;
    uint64_t generation_ = 0;
};

// The waiting end.
template <typename T>
class ReplyReceiver {
public:
    ReplyReceiver() = default;
    ReplyReceiver(ReplyReceiver&& o) noexcept = default;
    ReplyReceiver& operator=(ReplyReceiver&& o) noexcept {
        if (this != &o) {
            release();
            state_ = std::move(o.state_);
            generation_ = o.generation_;
        }
        return *this;
    }
    ReplyReceiver(const ReplyReceiver&) = delete;
    ReplyReceiver& operator=(const ReplyReceiver&) = delete;
    ~ReplyReceiver() { release(); }

    // Blocks until the reply arrives; nullopt when the sender was dropped unfulfilled.
    std::optional<T> wait() {
        if (!state_) return std::nullopt;
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        const auto settled = [&] { return answered(s); };
        if (!settled()) (void)detail::spin_before_sleep(lock, s.changes, s.spin, s.spin);
        s.ready.wait(lock, settled);
        return take(s);
    }

    // As wait(), giving up after `timeout`. `status` tells a reply (Ok), a dropped
    // sender (Disconnected) and a timeout (Timeout) apart.
    std::optional<T> wait_for(std::chrono::nanoseconds timeout, RecvStatus* status = nullptr) {
        auto set = [&](RecvStatus v) {
            if (status) *status = v;
        };
        if (!state_) {
            set(RecvStatus::Disconnected);
            return std::nullopt;
        }
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        const auto settled = [&] { return answered(s); };
        std::chrono::nanoseconds left = timeout;
        if (!settled()) left -= detail::spin_before_sleep(lock, s.changes, s.spin, timeout);
        if (!s.ready.wait_for(lock, std::max(left, std::chrono::nanoseconds{0}), settled)) {
            set(RecvStatus::Timeout);
            return std::nullopt;
        }
        std::optional<T> v = take(s);
        set(v ? RecvStatus::Ok : RecvStatus::Disconnected);
        return v;
    }

private:
    template <typename U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply();
    friend class ReplySlot<T>;
    ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> s, uint64_t generation)
        : state_(std::move(s)), generation_(generation) {}
    // Whether the wait is over: an answer, a dropped sender or a newer arming.
    bool answered(const detail::ReplyState<T>& s) const {
        return s.generation != generation_ || s.value.has_value() || !s.sender_alive;
    }
    std::optional<T> take(detail::ReplyState<T>& s) const {
        if (s.generation != generation_) return std::nullopt;
        std::optional<T> v = std::move(s.value);
        s.value.reset();
        return v;
    }
    void release() {
        if (!state_) return;
        std::optional<T> unclaimed;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->generation == generation_) {
                state_->receiver_alive = false;
                unclaimed = std::move(state_->value);
                state_->value.reset();
            }
        }
        state_.reset();
    }
    std::shared_ptr<detail::ReplyState<T>> state_;
    uint64_t generation_ = 0;
};

template <typename T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply() {
    auto state = std::make_shared<detail::ReplyState<T>>();
    return {ReplySender<T>(state, 0), ReplyReceiver<T>(state, 0)};
}

template <typename T>
class ReplySlot {
public:
    explicit ReplySlot(std::chrono::nanoseconds spin = {}) : state_(std::make_shared<detail::ReplyState<T>>()) {
        state_->receiver_alive = false;
        state_->spin = detail::effective_spin(spin);
    }
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    // A fresh pair for one request. Both ends of the previous arming stop acting on
    // the slot: a late answer to it is refused, its drop wakes nobody.
    std::pair<ReplySender<T>, ReplyReceiver<T>> arm() {
        uint64_t generation = 0;
        std::optional<T> stale;
        {
            std::lock_guard lock(state_->mutex);
            generation = ++state_->generation;
            stale = std::move(state_->value);
            state_->value.reset();
            state_->sender_alive = true;
            state_->receiver_alive = true;
            state_->changes.fetch_add(1, std::memory_order_release);
        }
        return {ReplySender<T>(state_, generation), ReplyReceiver<T>(state_, generation)};
    }

private:
    std::shared_ptr<detail::ReplyState<T>> state_;
};

}  // namespace ostrel
