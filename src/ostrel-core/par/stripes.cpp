#include "par/stripes.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"

namespace ostrel::par {

namespace {

constexpr size_t kMinStripeBytes = 64 * 1024;

std::atomic<size_t> processor_override{0};
std::atomic<size_t> min_stripe_override{0};
thread_local bool stripes_inline = false;

// One call's stripes: the caller waits until `left` reaches 0.
struct Batch {
    const std::function<void(size_t, std::span<uint8_t>)>* job = nullptr;
    std::mutex mutex;
    std::condition_variable done;
    size_t left = 0;
    bool failed = false;
};

struct Task {
    Batch* batch;
    size_t first_unit;
    std::span<uint8_t> stripe;
};

struct Pool {
    std::mutex mutex;
    std::condition_variable work;
    std::deque<Task> tasks;
    bool stopping = false;
};

void run_task(const Task& task) {
    bool failed = false;
    try {
        (*task.batch->job)(task.first_unit, task.stripe);
    } catch (...) {
        failed = true;
    }
    Batch& b = *task.batch;
    std::lock_guard lock(b.mutex);
    b.failed = b.failed || failed;
    if (--b.left == 0) b.done.notify_all();
}

void worker_main(const std::shared_ptr<Pool>& pool) {
    stripes_inline = true;  // a stripe that fans out again runs in place
    for (;;) {
        Task task{};
        {
            std::unique_lock lock(pool->mutex);
            pool->work.wait(lock, [&] { return pool->stopping || !pool->tasks.empty(); });
            if (pool->tasks.empty()) return;  // stopping, and nothing left to run
            task = pool->tasks.front();
            pool->tasks.pop_front();
        }
        run_task(task);
    }
}

// The pool, started on first use and kept until stop_stripe_pool.
struct PoolSlot {
    std::mutex mutex;
    std::shared_ptr<Pool> pool;
};

PoolSlot& pool_slot() {
    // Never destroyed: its threads may still be waiting at process exit.
    static PoolSlot* slot = new PoolSlot;
    return *slot;
}

std::shared_ptr<Pool> running_pool() {
    PoolSlot& slot = pool_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.pool) return slot.pool;
    auto pool = std::make_shared<Pool>();
    const size_t threads = available_processors();
    size_t started = 0;
    std::optional<Error> refused;
    for (size_t k = 0; k < threads; ++k) {
        auto spawned = spawn_background("ostrel-stripe", [pool] { worker_main(pool); });
        if (!spawned) {
            refused = std::move(spawned.error());
            break;
        }
        ++started;
    }
    if (started == 0) throw InternalError(refused ? refused->chain() : "failed to spawn thread");
    if (refused) LOG_WARN("ostrel::par", "stripe threads: {} of {} started: {:#}", started, threads, *refused);
    slot.pool = std::move(pool);
    return slot.pool;
}

}  // namespace

void set_processor_override(size_t n) { processor_override.store(n, std::memory_order_relaxed); }

void set_min_stripe_bytes(size_t n) { min_stripe_override.store(n, std::memory_order_relaxed); }

void run_stripes_inline_on_this_thread() { stripes_inline = true; }

size_t stripe_workers(size_t units) {
    size_t processors = processor_override.load(std::memory_order_relaxed);
    if (processors == 0) processors = available_processors();
    return std::min(std::max<size_t>(units, 1), processors);
}

void for_each_stripe(std::span<uint8_t> out, size_t unit_len,
                     const std::function<void(size_t first_unit, std::span<uint8_t> stripe)>& job,
                     size_t max_workers) {
    if (unit_len == 0) return;
    const size_t units = out.size() / unit_len;
    size_t min_bytes = min_stripe_override.load(std::memory_order_relaxed);
    if (min_bytes == 0) min_bytes = kMinStripeBytes;
    // Each stripe holds at least the minimum of work (in whole units).
    const size_t min_units = std::max<size_t>(1, min_bytes / unit_len + (min_bytes % unit_len != 0 ? 1 : 0));
    const size_t most_stripes = units / min_units;
    // Small work never asks for the processor count (a system call).
    size_t workers = most_stripes <= 1 || stripes_inline ? 1 : std::min(stripe_workers(units), most_stripes);
    if (max_workers > 0) workers = std::min(workers, max_workers);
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

    std::shared_ptr<Pool> pool = running_pool();
    Batch batch;
    batch.job = &job;
    batch.left = stripes;
    bool queued = false;
    {
        std::lock_guard lock(pool->mutex);
        // A pool being stopped takes no more work; its threads end once it is done.
        if (!pool->stopping) {
            for (size_t k = 0; k < stripes; ++k) {
                const size_t offset = k * stripe_len;
                const size_t len = k + 1 == stripes ? out.size() - offset : stripe_len;
                pool->tasks.push_back({&batch, k * units_per_stripe, out.subspan(offset, len)});
            }
            queued = true;
        }
    }
    if (!queued) {
        job(0, out);
        return;
    }
    pool->work.notify_all();

    // The stripes write into the caller's buffer and run the caller's job: the caller
    // waits for every one of them, however long they take.
    std::unique_lock lock(batch.mutex);
    batch.done.wait(lock, [&] { return batch.left == 0; });
    if (batch.failed) throw InternalError("a scoped thread panicked");
}

void stop_stripe_pool() {
    std::shared_ptr<Pool> pool;
    {
        PoolSlot& slot = pool_slot();
        std::lock_guard lock(slot.mutex);
        pool = std::move(slot.pool);
    }
    if (!pool) return;
    {
        std::lock_guard lock(pool->mutex);
        pool->stopping = true;
    }
    pool->work.notify_all();
}

}  // namespace ostrel::par
