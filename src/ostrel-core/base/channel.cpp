#include "base/channel.hpp"

#include <algorithm>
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

}  // namespace

std::chrono::nanoseconds effective_spin(std::chrono::nanoseconds spin) {
    static const bool many_processors = available_processors() > 1;
    if (!many_processors) return {};
    return std::clamp(spin, std::chrono::nanoseconds{0}, kMaxSpin);
}

bool spin_until_changed(const std::atomic<uint64_t>& changes, uint64_t seen,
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

}  // namespace ostrel::detail
