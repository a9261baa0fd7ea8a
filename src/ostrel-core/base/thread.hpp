#pragma once
// Named threads with a chosen stack size.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace ostrel {

// A joinable thread handle. Destroying a handle that was neither joined nor detached
// detaches it. An InternalError (or any exception) thrown by the thread's function is
// caught on the thread and handed to join().
class NamedThread {
public:
    NamedThread() = default;
    NamedThread(NamedThread&&) noexcept;
    NamedThread& operator=(NamedThread&&) noexcept;
    ~NamedThread();

    bool joinable() const;
    // Waits for the thread; returns the failure text when its function threw.
    Result<void> join();
    void detach();
    // Processor time the thread has used so far; nothing once it was joined or detached
    // or when the OS does not tell.
    std::optional<std::chrono::nanoseconds> cpu_time() const;
    // The kernel's letter for what the thread does now: 'R' running or ready to run (on a
    // loaded machine, waiting for a processor), 'D' waiting on the disk (a write that must
    // reach it, a page read from a file), 'S' sleeping (a wait on another thread, a
    // timer), ...; 0 once it was joined or detached or when the OS does not tell.
    char os_state() const;

private:
    friend Result<NamedThread> spawn_named(std::string name, size_t stack_size, std::function<void()> fn);
    struct State;
    std::shared_ptr<State> state_;
    unsigned long handle_ = 0;  // pthread_t
    bool joinable_ = false;
};

// Starts `fn` on a new thread named `name` (cut to 15 bytes for the OS, at a UTF-8
// boundary) with `stack_size` bytes of stack (0: the platform default).
// Fails with "failed to spawn thread" when the OS refuses, the OS's reason as its cause
// ("failed to spawn thread: Resource temporarily unavailable").
Result<NamedThread> spawn_named(std::string name, size_t stack_size, std::function<void()> fn);

// Background threads of the library (loader, music and stripe threads) run detached
// from their starters but are counted here, so that one call can wait for all of them
// before the library is unloaded. Fails as spawn_named does.
Result<void> spawn_background(std::string name, std::function<void()> fn);

// Waits up to `deadline` until every background thread has ended, and joins them.
// Errors: "{} background threads still running after {} ms". Stopping them is the
// owners' part: this only waits.
Result<void> join_background_threads(std::chrono::milliseconds deadline);

// Background threads started and not ended yet.
size_t background_threads_running();

// The name as the OS receives it.
std::string os_thread_name(std::string_view name);

// Processors available to this process (sched_getaffinity); 1 when unknown.
size_t available_processors();

}  // namespace ostrel
