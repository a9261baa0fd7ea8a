#include "assets/loader_pool.hpp"

#include <algorithm>
#include <exception>

#include "base/log.hpp"
#include "base/thread.hpp"

namespace ostrel::assets {

struct LoaderPool::Shared {
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<LoaderJob>> queue;
    size_t threads = 0;
};

LoaderPool::LoaderPool(std::string thread_name, size_t max_threads)
    : thread_name_(std::move(thread_name)), max_threads_(std::max<size_t>(max_threads, 1)),
      shared_(std::make_shared<Shared>()) {}

LoaderPool::~LoaderPool() {
    std::deque<std::shared_ptr<LoaderJob>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        dropped.swap(shared_->queue);
    }
    // The jobs (and the channel ends they own) are released outside the lock.
}

void LoaderPool::thread_main(const std::shared_ptr<Shared>& shared) {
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
        try {
            job->run();
        } catch (const std::exception& e) {
            // The job's sending end is released with it, so its receiver sees the
            // channel disconnected and decodes in place.
            LOG_WARN("ostrel::assets", "loader job failed: {}", e.what());
        } catch (...) {
            LOG_WARN("ostrel::assets", "loader job failed");
        }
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
    auto thread = spawn_named(thread_name_, 0, [shared] { thread_main(shared); });
    if (thread) {
        thread->detach();
        return {};
    }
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

size_t default_loader_threads() { return std::clamp<size_t>(available_processors(), 2, 8); }

}  // namespace ostrel::assets
