#include "base/channel.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <thread>

#include "base/thread.hpp"

namespace ostrel::detail {
namespace {

// Tells the processor that this thread is polling: it yields the core's resources to a
// sibling thread and eases the memory-order exit of the loop.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#endif
}

// Reads of the counter in each round of polling.
constexpr int kPollsPerRound = 4;

// The counter as the kernel's futex word.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
uint32_t* futex_word(std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(&a); }

}  // namespace

std::chrono::nanoseconds effective_spin(std::chrono::nanoseconds spin) {
    static const bool many_processors = available_processors() > 1;
    if (!many_processors) return {};
    return std::clamp(spin, std::chrono::nanoseconds{0}, kMaxSpin);
}

bool spin_until_changed(const std::atomic<uint32_t>& changes, uint32_t seen,
                        std::chrono::steady_clock::time_point until) {
    for (;;) {
        for (int i = 0; i < kPollsPerRound; ++i) {
            if (changes.load(std::memory_order_acquire) != seen) return true;
            spin_pause();
        }
        if (std::chrono::steady_clock::now() >= until) return changes.load(std::memory_order_acquire) != seen;
        // The other side is often woken onto this same processor (the scheduler keeps
        // the two ends of a hand-off together); it runs only when this thread gives way.
        std::this_thread::yield();
    }
}

void sleep_while_unchanged(WakeWord& wake, uint32_t seen,
                           std::optional<std::chrono::steady_clock::time_point> deadline) {
    timespec left{};
    if (deadline) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline -
                                                                              std::chrono::steady_clock::now());
        if (ns.count() <= 0) return;
        left.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
        left.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    }
    // Counted before the last look at the counter, and a waker raises the counter before
    // it reads the count: either this end sees the change, or the waker sees it asleep.
    wake.sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (wake.changes.load(std::memory_order_seq_cst) == seen) {
        // A relative timeout on the monotonic clock, the steady clock's. An interrupted or
        // spurious return is a return: the caller checks its condition again.
        (void)syscall(SYS_futex, futex_word(wake.changes), FUTEX_WAIT_PRIVATE, seen, deadline ? &left : nullptr,
                      nullptr, 0);
    }
    wake.sleepers.fetch_sub(1, std::memory_order_release);
}

void announce(WakeWord& wake, bool all) {
    wake.changes.fetch_add(1, std::memory_order_seq_cst);
    if (wake.sleepers.load(std::memory_order_seq_cst) != 0)
        (void)syscall(SYS_futex, futex_word(wake.changes), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr, nullptr, 0);
}

}  // namespace ostrel::detail
