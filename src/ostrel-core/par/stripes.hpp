#pragma once
// The stripe-parallel runner: cuts an output buffer into whole units (rows) and runs
// one job per stripe on a pool of threads started once (one per available processor,
// named "ostrel-stripe"), at most one stripe per processor and at least 64 KiB of work
// per stripe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace ostrel::par {

// Calls job(first_unit, stripe_bytes) for each stripe of `out`, cut in units of
// `unit_len` bytes, in parallel, and returns when all are done. A unit length of 0
// does nothing. Work too small for two stripes, and every call made on a pool thread
// or on a thread marked by run_stripes_inline_on_this_thread, runs as one stripe on
// the calling thread. A failure inside a stripe is rethrown in the caller as
// InternalError("a scoped thread panicked"); a pool that cannot start any thread is
// InternalError("failed to spawn thread: <the reason>"). `max_workers` > 0 caps the
// number of stripes (a caller whose work is cut for at most that many threads).
void for_each_stripe(std::span<uint8_t> out, size_t unit_len,
                     const std::function<void(size_t first_unit, std::span<uint8_t> stripe)>& job,
                     size_t max_workers = 0);

// The worker count the runner uses for `units` units (before the minimum stripe size).
size_t stripe_workers(size_t units);

// Marks the calling thread (a loader thread that already runs beside others) so that
// its stripe runs stay on it.
void run_stripes_inline_on_this_thread();

// Ends the pool's threads once they have run what is queued; the next call that
// needs the pool starts a new one. Does not wait: the threads are background threads
// (base/thread.hpp).
void stop_stripe_pool();

// For tests: n > 0 makes the runner count n available processors; 0 restores the real count.
void set_processor_override(size_t n);
// For tests: n > 0 is the least work of a stripe in bytes; 0 restores 64 KiB.
void set_min_stripe_bytes(size_t n);

}  // namespace ostrel::par
