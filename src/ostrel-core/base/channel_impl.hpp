#pragma once
// Template implementation of the channels declared in base/channel.hpp.

#include <algorithm>
#include <utility>

#include "base/channel.hpp"

namespace ostrel {

namespace detail {
// Waits until `ready` holds (checked under `lock`) or `timeout` (none: no limit) passes,
// and polls first while `spin` says it pays; false on the timeout.
template <typename Lock, typename Ready>
bool wait_polling_first(Lock& lock, WakeWord& wake, Spin& spin, std::optional<std::chrono::nanoseconds> timeout,
                        Ready ready) {
    using std::chrono::nanoseconds;
    using std::chrono::steady_clock;
    if (ready()) {
        spin.pays = true;
        return true;
    }
    const bool spins = spin.limit > nanoseconds{0};
    const auto start = spins || timeout ? steady_clock::now() : steady_clock::time_point{};
    std::optional<steady_clock::time_point> deadline;
    if (timeout) deadline = start + std::max(*timeout, nanoseconds{0});
    if (spins && spin.pays && (!timeout || *timeout > nanoseconds{0})) {
        // Read under the lock: a change made after this read raises the counter past it.
        const uint32_t seen = wake.changes.load(std::memory_order_relaxed);
        lock.unlock();
        (void)spin_until_changed(wake.changes, seen, start + (timeout ? std::min(spin.limit, *timeout) : spin.limit));
        lock.lock();
    }
    bool done = true;
    while (!ready()) {
        if (deadline && steady_clock::now() >= *deadline) {
            done = false;
            break;
        }
        const uint32_t seen = wake.changes.load(std::memory_order_relaxed);
        lock.unlock();
        sleep_while_unchanged(wake, seen, deadline);
        lock.lock();
    }
    if (spins) spin.pays = done && steady_clock::now() - start <= spin.limit;
    return done;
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
    bool last = false;
    {
        std::lock_guard lock(state_->mutex);
        last = --state_->senders == 0;
    }
    if (last) detail::announce(state_->wake, true);
    state_.reset();
}

template <typename T>
SendStatus Sender<T>::send(T value) {
    return send(std::move(value), std::stop_token());
}

template <typename T>
SendStatus Sender<T>::send(T value, std::stop_token stop) {
    if (!state_) return SendStatus::Disconnected;
    auto& s = *state_;
    // The stop wakes the wait. It notifies under the lock, so that its notice cannot fall
    // between this sender's check and its sleep. Made before the lock is taken: its end
    // waits for a notice in progress, which needs the lock.
    std::stop_callback wake(stop, [&s] {
        std::lock_guard held(s.mutex);
        s.not_full.notify_all();
    });
    std::unique_lock lock(s.mutex);
    const auto full = [&] { return s.capacity != 0 && s.queue.size() >= s.capacity; };
    s.not_full.wait(lock, [&] { return !s.receiver_alive || !full() || stop.stop_requested(); });
    if (!s.receiver_alive) return SendStatus::Disconnected;
    if (full()) return SendStatus::Full;
    s.queue.push_back(std::move(value));
    lock.unlock();
    detail::announce(s.wake, false);
    return SendStatus::Ok;
}

template <typename T>
SendStatus Sender<T>::try_send(T value) {
    if (!state_) return SendStatus::Disconnected;
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (!s.receiver_alive) return SendStatus::Disconnected;
        if (s.capacity != 0 && s.queue.size() >= s.capacity) return SendStatus::Full;
        s.queue.push_back(std::move(value));
    }
    detail::announce(s.wake, false);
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
    (void)detail::wait_polling_first(lock, s.wake, s.spin, std::nullopt,
                                     [&] { return !s.queue.empty() || s.senders == 0; });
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
    const bool ready = detail::wait_polling_first(lock, s.wake, s.spin, timeout,
                                                  [&] { return !s.queue.empty() || s.senders == 0; });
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
// GCC (at -O2 and above, once inlined) report the variant's storage as (maybe) uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
    uint64_t generation = 0;              // the current arming; both ends act only on their own
    Spin spin;                            // the waiter's poll before it sleeps
    WakeWord wake;                        // raised by each answer and drop (after the lock) and each arming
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
        {
            std::lock_guard lock(state->mutex);
            if (state->generation != generation_) return false;
            state->sender_alive = false;
            if (!state->receiver_alive) return false;
            state->value.emplace(std::move(value));
        }
        detail::announce(state->wake, true);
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
        bool current = false;
        {
            std::lock_guard lock(state_->mutex);
            current = state_->generation == generation_;
            if (current) state_->sender_alive = false;
        }
        if (current) detail::announce(state_->wake, true);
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
        (void)detail::wait_polling_first(lock, s.wake, s.spin, std::nullopt, [&] { return answered(s); });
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
        if (!detail::wait_polling_first(lock, s.wake, s.spin, timeout, [&] { return answered(s); })) {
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
        state_->spin.limit = detail::effective_spin(spin);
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
            state_->wake.changes.fetch_add(1, std::memory_order_release);
        }
        return {ReplySender<T>(state_, generation), ReplyReceiver<T>(state_, generation)};
    }

private:
    std::shared_ptr<detail::ReplyState<T>> state_;
};

}  // namespace ostrel
