#pragma once
// Channels between threads: a bounded multi-producer single-consumer queue with
// disconnect detection, an unbounded variant, and a one-shot reply slot.
//
// A waiting end may poll for a short, bounded time before it sleeps (its "spin"): when
// the answer is only microseconds away, that saves the sleep and the wake-up, which
// cost more than the wait itself. It polls only while its last wait ended within the
// spin, so an end whose values come far apart sleeps at once, as without a spin, and
// leaves its processor to the thread it has just woken. The spin counts against every
// wait's deadline.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace ostrel {

enum class SendStatus { Ok, Full, Disconnected };
enum class RecvStatus { Ok, Empty, Timeout, Disconnected };

// Longest spin a waiting end accepts; longer ones are cut to it.
inline constexpr std::chrono::nanoseconds kMaxSpin = std::chrono::microseconds(100);

namespace detail {
// The spin a waiting end uses: `spin` within 0..kMaxSpin, and none on a single processor,
// where the answer cannot come while the waiter polls.
std::chrono::nanoseconds effective_spin(std::chrono::nanoseconds spin);

// Where a waiting end sleeps: a counter that every change of its condition raises (after
// the change, outside the lock), and the number of ends asleep on it. An end sleeps on the
// counter itself, so a hand-off costs the waker one system call, and only when someone
// sleeps, and the woken end one; it then takes its channel's lock uncontended.
struct WakeWord {
    std::atomic<uint32_t> changes{0};
    std::atomic<uint32_t> sleepers{0};
};

// Polls `changes` (with a pause instruction between reads, giving way to other threads
// between rounds) until it differs from `seen` or `until` passes; true when it changed.
bool spin_until_changed(const std::atomic<uint32_t>& changes, uint32_t seen,
                        std::chrono::steady_clock::time_point until);

// Sleeps while `wake.changes` is `seen`, at most until `deadline` (none: no limit). It may
// return early; the caller checks its condition again.
void sleep_while_unchanged(WakeWord& wake, uint32_t seen,
                           std::optional<std::chrono::steady_clock::time_point> deadline);

// Raises the counter and wakes one (or all) of the ends asleep on it, if any sleeps.
void announce(WakeWord& wake, bool all);

// A waiting end's poll, guarded by its channel's mutex.
struct Spin {
    std::chrono::nanoseconds limit{0};  // 0: never polls
    bool pays = true;                   // the last wait ended within `limit`
};

// The values in flight, in a ring: of fixed capacity, made once (a bounded channel never
// allocates per message), or empty at first and doubled whenever it is full (capacity 0:
// unbounded), its values moving in order into the new slots.
template <typename T>
class MessageQueue {
public:
    explicit MessageQueue(size_t capacity = 0) {
        if (capacity != 0) ring_.resize(capacity);
    }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // The caller checks a bounded queue's capacity first.
    void push_back(T value) {
        if (count_ == ring_.size()) grow();
        ring_[slot(count_)].emplace(std::move(value));
        ++count_;
    }
    T& front() { return *ring_[head_]; }
    void pop_front() {
        ring_[head_].reset();
        head_ = slot(1);
        --count_;
    }
    void swap(MessageQueue& o) noexcept {
        ring_.swap(o.ring_);
        std::swap(head_, o.head_);
        std::swap(count_, o.count_);
    }

private:
    size_t slot(size_t i) const {
        const size_t s = head_ + i;
        return s < ring_.size() ? s : s - ring_.size();
    }
    void grow() {
        std::vector<std::optional<T>> bigger(ring_.empty() ? 8 : ring_.size() * 2);
        for (size_t i = 0; i < count_; ++i) bigger[i].emplace(std::move(*ring_[slot(i)]));
        ring_.swap(bigger);
        head_ = 0;
    }

    std::vector<std::optional<T>> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
};

template <typename T>
struct ChannelState {
    ChannelState(size_t capacity, std::chrono::nanoseconds spin) : queue(capacity), capacity(capacity), spin{spin} {}
    std::mutex mutex;
    std::condition_variable not_full;
    MessageQueue<T> queue;
    size_t capacity = 0;  // 0: unbounded
    size_t senders = 0;
    bool receiver_alive = true;
    Spin spin;      // the receiver's poll before it sleeps
    WakeWord wake;  // raised by each send and the last sender's end; the receiver sleeps on it
};
}  // namespace detail

template <typename T>
class Receiver;

// A sending end. Copies share the channel; the channel disconnects for the receiver
// when the last sender is destroyed.
template <typename T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& o) : state_(o.state_) { attach(); }
    Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Blocks while the channel is full; Disconnected when the receiver is gone.
    SendStatus send(T value);
    // As send(), and a request on `stop` ends the wait for room: Full then, and the value
    // is dropped. A stop requested before the call ends it at once when the channel is full.
    SendStatus send(T value, std::stop_token stop);
    // Never blocks: Full when the channel is at capacity.
    SendStatus try_send(T value);
    bool connected() const;

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(size_t capacity, std::chrono::nanoseconds spin);
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { attach(); }
    void attach();
    void release();
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            release();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // Blocks until a value arrives; nullopt once every sender is gone and the queue is empty.
    std::optional<T> recv();
    std::optional<T> recv_timeout(std::chrono::nanoseconds timeout, RecvStatus* status = nullptr);
    std::optional<T> try_recv(RecvStatus* status = nullptr);

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(size_t capacity, std::chrono::nanoseconds spin);
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    void release();
    std::shared_ptr<detail::ChannelState<T>> state_;
};

// capacity 0 makes an unbounded channel. `spin` (at most kMaxSpin) is how long the
// receiver polls for a value before it sleeps; 0: it sleeps at once.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(size_t capacity, std::chrono::nanoseconds spin = {});

// A single reply: one side fulfils it once, the other waits for it. Waiting on a slot
// whose sender was dropped unfulfilled gives nullopt.
template <typename T>
class ReplySender;
template <typename T>
class ReplyReceiver;
template <typename T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply();
// A reply slot kept by the waiting side and armed again for every request: its state
// is made once, so a request/reply round trip allocates nothing. An answer to an
// earlier arming (one the waiter gave up on) is refused and dropped. Its waits poll
// for `spin` (at most kMaxSpin) before they sleep.
template <typename T>
class ReplySlot;

}  // namespace ostrel

#include "base/channel_impl.hpp"
