#pragma once
// The loader threads of the asset store. Every background image or sound load is one
// job; at most a fixed number of threads run jobs at a time and the rest wait in a
// queue, so a burst of requests never starts hundreds of threads. A thread takes jobs
// until the queue is empty and then ends: nothing runs while nothing is asked for.
// A job still waiting can be taken back, so whoever needs its result now runs it in
// place instead of waiting behind the queue.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.hpp"

namespace ostrel::assets {

// A job: what it runs (assets/loader_job.hpp).
struct LoaderJob;

class LoaderPool {
public:
    // `max_threads` at least 1; threads are named `thread_name`.
    LoaderPool(std::string thread_name, size_t max_threads);
    // Drops the queued jobs (their results are never sent; their receivers see the
    // channel disconnected). Running jobs finish on their own threads, which are
    // background threads (base/thread.hpp).
    ~LoaderPool();
    LoaderPool(const LoaderPool&) = delete;
    LoaderPool& operator=(const LoaderPool&) = delete;

    // Queues the job and starts a thread when fewer than the maximum run. Errors: the
    // thread start's error when no thread runs and none could be started (the job is
    // then not queued).
    Result<void> submit(std::shared_ptr<LoaderJob> job);
    // Removes the job from the queue when it is still waiting there.
    bool take_back(const std::shared_ptr<LoaderJob>& job);

    size_t queued() const;
    size_t running_threads() const;
    size_t max_threads() const { return max_threads_; }

    struct Shared;

private:
    static void thread_main(const std::shared_ptr<Shared>& shared);

    std::string thread_name_;
    size_t max_threads_;
    std::shared_ptr<Shared> shared_;
};

// Drops the queued jobs of every pool, as destroying the pools would; running jobs
// go on to their end.
void drop_queued_loads();

// The default bound: the processors available, at least 2 and at most 8.
size_t default_loader_threads();

}  // namespace ostrel::assets
