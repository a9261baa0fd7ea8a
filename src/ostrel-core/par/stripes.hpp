#pragma once
// The stripe-parallel runner: cuts an output buffer into whole units (rows) and runs
// one job per stripe on scoped threads, one stripe per available processor.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace ostrel::par {

// Calls job(first_unit, stripe_bytes) for each stripe of `out`, cut in units of
// `unit_len` bytes, in parallel, and returns when all are done. A unit length of 0
// does nothing. A failure inside a stripe is rethrown in the caller as
// InternalError("a scoped thread panicked"); a thread that cannot be started is
// InternalError("failed to spawn thread").
void for_each_stripe(std::span<uint8_t> out, size_t unit_len,
                     const std::function<void(size_t first_unit, std::span<uint8_t> stripe)>& job);

// The worker count the runner uses for `units` units.
size_t stripe_workers(size_t units);

// For tests: n > 0 makes the runner count n available processors; 0 restores the real count.
void set_processor_override(size_t n);

}  // namespace ostrel::par
