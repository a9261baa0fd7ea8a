#include "par/stripes.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/error.hpp"
#include "base/thread.hpp"

namespace ostrel::par {

namespace {
std::atomic<size_t> processor_override{0};
}  // namespace

void set_processor_override(size_t n) { processor_override.store(n, std::memory_order_relaxed); }

size_t stripe_workers(size_t units) {
    size_t processors = processor_override.load(std::memory_order_relaxed);
    if (processors == 0) processors = available_processors();
    return std::min(std::max<size_t>(units, 1), processors);
}

void for_each_stripe(std::span<uint8_t> out, size_t unit_len,
                     const std::function<void(size_t first_unit, std::span<uint8_t> stripe)>& job) {
    if (unit_len == 0) return;
    const size_t units = out.size() / unit_len;
    const size_t workers = stripe_workers(units);
    if (workers <= 1) {
        job(0, out);
        return;
    }

    // Here units >= workers >= 2, so every stripe holds at least one whole unit and
    // units_per_stripe * unit_len <= out.size() cannot overflow. Rounding up may leave
    // fewer stripes than workers; the last stripe also takes any bytes after the last
    // whole unit.
    const size_t units_per_stripe = units / workers + (units % workers != 0 ? 1 : 0);
    const size_t stripe_len = units_per_stripe * unit_len;
    const size_t stripes = (units - 1) / units_per_stripe + 1;

    std::vector<NamedThread> threads;
    threads.reserve(stripes);
    bool spawn_failed = false;
    for (size_t k = 0; k < stripes; ++k) {
        const size_t offset = k * stripe_len;
        const size_t len = k + 1 == stripes ? out.size() - offset : stripe_len;
        std::span<uint8_t> stripe = out.subspan(offset, len);
        const size_t first_unit = k * units_per_stripe;
        Result<NamedThread> t = fail("failed to spawn thread");
        try {
            t = spawn_named("ostrel-stripe", 0, [&job, first_unit, stripe] { job(first_unit, stripe); });
        } catch (...) {
            // Treated like a refused thread: the started ones must still be joined
            // before `job` goes out of scope.
        }
        if (!t) {
            spawn_failed = true;
            break;
        }
        threads.push_back(std::move(*t));
    }

    bool stripe_failed = false;
    for (auto& t : threads) {
        if (!t.join()) stripe_failed = true;
    }
    if (spawn_failed) throw InternalError("failed to spawn thread");
    if (stripe_failed) throw InternalError("a scoped thread panicked");
}

}  // namespace ostrel::par
