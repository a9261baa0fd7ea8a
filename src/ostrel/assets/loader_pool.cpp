#include "assets/loader_pool.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

#include "assets/loader_job.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "par/stripes.hpp"

namespace ostrel::assets {

struct LoaderPool::Shared {
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<LoaderJob>> queue;
    size_t threads = 0;
};

namespace {

// Every pool whose state is alive, for drop_queued_loads.
struct PoolRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<LoaderPool::Shared>> pools;
};

PoolRegistry& registry() {
    // Never destroyed: loader threads may still end during process exit.
    static PoolRegistry* r = new PoolRegistry;
    return *r;
}

// Releases the jobs' functions, and with them the sending ends they captured: their
// receivers see the channel disconnected. Outside any pool lock.
void release_jobs(std::deque<std::shared_ptr<LoaderJob>>& jobs) {
    for (auto& job : jobs) job->run = nullptr;
    jobs.clear();
}

}  // namespace

LoaderPool::LoaderPool(std::string thread_name, size_t max_threads)
    : thread_name_(std::move(thread_name)), max_threads_(std::max<size_t>(max_threads, 1)),
      shared_(std::make_shared<Shared>()) {
    PoolRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.pools, [](const auto& p) { return p.expired(); });
    r.pools.push_back(shared_);
}

LoaderPool::~LoaderPool() {
    std::deque<std::shared_ptr<LoaderJob>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        dropped.swap(shared_->queue);
    }
    release_jobs(dropped);
}

void LoaderPool::thread_main(const std::shared_ptr<Shared>& shared) {
    // Loads already run side by side: the stripes of one stay on its thread.
    par::run_stripes_inline_on_this_thread();
    for (;;) {
        std::shared_ptr<LoaderJob> job;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->queue.empty()) {
                shared->threads -= 1;
                return;
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        // The function is taken out of the job, which its requester still holds: when
        // it ends, normally or by a throw before or during its send, its captures (the
        // sending end among them) go with it and the requester never waits in vain.
        std::function<void()> run = std::move(job->run);
        job->run = nullptr;
        try {
            if (run) run();
        } catch (const std::exception& e) {
            LOG_WARN("ostrel::assets", "loader job failed: {}", e.what());
        } catch (...) {
            LOG_WARN("ostrel::assets", "loader job failed");
        }
        run = nullptr;
    }
}

Result<void> LoaderPool::submit(std::shared_ptr<LoaderJob> job) {
    bool start = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(job);
        if (shared_->threads < max_threads_) {
            shared_->threads += 1;
            start = true;
        }
    }
    if (!start) return {};
    auto shared = shared_;
    auto thread = spawn_background(thread_name_, [shared] { thread_main(shared); });
    if (thread) return {};
    std::lock_guard lock(shared_->mutex);
    shared_->threads -= 1;
    if (shared_->threads == 0) {
        // Nobody would ever run it: the caller decodes in place instead.
        const auto it = std::find(shared_->queue.begin(), shared_->queue.end(), job);
        if (it != shared_->queue.end()) shared_->queue.erase(it);
        return std::unexpected(std::move(thread.error()));
    }
    return {};
}

bool LoaderPool::take_back(const std::shared_ptr<LoaderJob>& job) {
    std::lock_guard lock(shared_->mutex);
    const auto it = std::find(shared_->queue.begin(), shared_->queue.end(), job);
    if (it == shared_->queue.end()) return false;
    shared_->queue.erase(it);
    return true;
}

size_t LoaderPool::queued() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
}

size_t LoaderPool::running_threads() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->threads;
}

void drop_queued_loads() {
    std::vector<std::shared_ptr<LoaderPool::Shared>> pools;
    {
        PoolRegistry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& p : r.pools)
            if (auto shared = p.lock()) pools.push_back(std::move(shared));
    }
    for (const auto& shared : pools) {
        std::deque<std::shared_ptr<LoaderJob>> dropped;
        {
            std::lock_guard lock(shared->mutex);
            dropped.swap(shared->queue);
        }
        release_jobs(dropped);
    }
}

size_t default_loader_threads() { return std::clamp<size_t>(available_processors(), 2, 8); }

}  // namespace ostrel::assets
