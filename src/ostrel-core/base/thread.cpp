#include "base/thread.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <condition_variable>
#include <map>
#include <mutex>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "base/utf8.hpp"

namespace ostrel {

// Shared by the handle and the running thread; the thread holds its own reference so
// a detached thread keeps it alive until it ends.
struct NamedThread::State {
    std::string os_name;
    std::function<void()> fn;
    // Written by the thread before it ends, read by join() after pthread_join, which
    // orders the two.
    std::optional<std::string> failure;
    // The kernel's id of the thread, set when it starts (0 before).
    std::atomic<pid_t> tid{0};
};

NamedThread::NamedThread(NamedThread&& o) noexcept
    : state_(std::move(o.state_)), handle_(std::exchange(o.handle_, 0)), joinable_(std::exchange(o.joinable_, false)) {}

NamedThread& NamedThread::operator=(NamedThread&& o) noexcept {
    if (this != &o) {
        if (joinable_) detach();
        state_ = std::move(o.state_);
        handle_ = std::exchange(o.handle_, 0);
        joinable_ = std::exchange(o.joinable_, false);
    }
    return *this;
}

NamedThread::~NamedThread() {
    if (joinable_) detach();
}

bool NamedThread::joinable() const { return joinable_; }

std::optional<std::chrono::nanoseconds> NamedThread::cpu_time() const {
    if (!joinable_) return std::nullopt;
    clockid_t clock{};
    timespec now{};
    if (pthread_getcpuclockid(static_cast<pthread_t>(handle_), &clock) != 0 || clock_gettime(clock, &now) != 0)
        return std::nullopt;
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

char NamedThread::os_state() const {
    if (!joinable_ || !state_) return 0;
    const pid_t tid = state_->tid.load();
    if (tid <= 0) return 0;
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the state follows the name, which may hold parentheses.
    const size_t name_end = text.rfind(')');
    return name_end != std::string::npos && text.size() > name_end + 2 ? text[name_end + 2] : 0;
}

Result<void> NamedThread::join() {
    OSTREL_CHECK(joinable_, "join of a thread that is not joinable");
    joinable_ = false;
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    auto state = std::move(state_);
    if (state && state->failure) return fail("{}", *state->failure);
    return {};
}

void NamedThread::detach() {
    OSTREL_CHECK(joinable_, "detach of a thread that is not joinable");
    joinable_ = false;
    pthread_detach(static_cast<pthread_t>(handle_));
    state_.reset();
}

std::string os_thread_name(std::string_view name) {
    // The kernel keeps 15 bytes plus the terminator; a NUL ends the name early.
    name = name.substr(0, name.find('\0'));
    return std::string(utf8::truncate(name, 15));
}

namespace {
// "failed to spawn thread: <the reason>".
std::unexpected<Error> spawn_failure(std::string reason) {
    return fail(Error(std::move(reason)).add_context("failed to spawn thread"));
}
}  // namespace

Result<NamedThread> spawn_named(std::string name, size_t stack_size, std::function<void()> fn) {
    static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

    auto state = std::make_shared<NamedThread::State>();
    state->os_name = os_thread_name(name);
    state->fn = std::move(fn);

    pthread_attr_t attr;
    if (const int rc = pthread_attr_init(&attr); rc != 0) return spawn_failure(std::strerror(rc));
    struct AttrGuard {
        pthread_attr_t* a;
        ~AttrGuard() { pthread_attr_destroy(a); }
    } guard{&attr};

    if (stack_size != 0) {
        const size_t min_stack = PTHREAD_STACK_MIN;
        if (stack_size < min_stack) stack_size = min_stack;
        const long page = sysconf(_SC_PAGESIZE);
        if (page > 0) {
            const size_t p = static_cast<size_t>(page);
            if (stack_size > SIZE_MAX - (p - 1)) return spawn_failure(fmt::format("stack size {} too large", stack_size));
            stack_size = (stack_size + p - 1) / p * p;
        }
        if (const int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0)
            return spawn_failure(fmt::format("stack size {}: {}", stack_size, std::strerror(rc)));
    }

    auto* arg = new std::shared_ptr<NamedThread::State>(state);
    auto entry = +[](void* raw) -> void* {
        std::shared_ptr<NamedThread::State> st = std::move(*static_cast<std::shared_ptr<NamedThread::State>*>(raw));
        delete static_cast<std::shared_ptr<NamedThread::State>*>(raw);
        pthread_setname_np(pthread_self(), st->os_name.c_str());
        st->tid.store(pid_t(::syscall(SYS_gettid)));
        try {
            st->fn();
        } catch (const std::exception& e) {
            st->failure = e.what();
        } catch (...) {
            st->failure = "thread failed with an unknown exception";
        }
        st->fn = nullptr;  // release captures on this thread, before join returns
        return nullptr;
    };

    pthread_t handle;
    if (const int rc = pthread_create(&handle, &attr, entry, arg); rc != 0) {
        delete arg;
        return spawn_failure(std::strerror(rc));
    }
    NamedThread t;
    t.state_ = std::move(state);
    t.handle_ = static_cast<unsigned long>(handle);
    t.joinable_ = true;
    return t;
}

namespace {

struct Background {
    std::mutex mutex;
    std::condition_variable ended;
    uint64_t next_id = 0;
    std::map<uint64_t, NamedThread> threads;  // started and not joined yet
    std::vector<uint64_t> finished;           // of those, the ones whose function returned
};

Background& background() {
    // Never destroyed: background threads may still end during process exit.
    static Background* b = new Background;
    return *b;
}

// Takes the handles of the finished threads; the caller joins them outside the lock.
std::vector<NamedThread> take_finished(Background& b) {
    std::vector<NamedThread> done;
    for (uint64_t id : b.finished) {
        const auto it = b.threads.find(id);
        if (it == b.threads.end()) continue;
        done.push_back(std::move(it->second));
        b.threads.erase(it);
    }
    b.finished.clear();
    return done;
}

void join_all(std::vector<NamedThread>& done) {
    // Their functions have returned: each join only waits for the thread's last steps.
    for (auto& t : done) (void)t.join();
}

}  // namespace

Result<void> spawn_background(std::string name, std::function<void()> fn) {
    Background& b = background();
    std::vector<NamedThread> done;
    Result<void> started;
    {
        // The new thread reports its end under this lock, so its handle is stored first.
        std::lock_guard lock(b.mutex);
        done = take_finished(b);
        const uint64_t id = b.next_id++;
        auto thread = spawn_named(std::move(name), 0, [fn = std::move(fn), id]() mutable {
            struct Finish {
                std::function<void()>& fn;
                uint64_t id;
                ~Finish() {
                    fn = nullptr;  // its captures go before the thread counts as ended
                    Background& b = background();
                    std::lock_guard lock(b.mutex);
                    b.finished.push_back(id);
                    b.ended.notify_all();
                }
            } finish{fn, id};
            fn();
        });
        if (thread)
            b.threads.emplace(id, std::move(*thread));
        else
            started = std::unexpected(std::move(thread.error()));
    }
    join_all(done);
    return started;
}

Result<void> join_background_threads(std::chrono::milliseconds deadline) {
    Background& b = background();
    std::vector<NamedThread> done;
    size_t running = 0;
    {
        std::unique_lock lock(b.mutex);
        b.ended.wait_for(lock, deadline, [&] { return b.finished.size() >= b.threads.size(); });
        done = take_finished(b);
        running = b.threads.size();
    }
    join_all(done);
    if (running != 0) return fail("{} background threads still running after {} ms", running, deadline.count());
    return {};
}

size_t background_threads_running() {
    Background& b = background();
    std::lock_guard lock(b.mutex);
    return b.threads.size() - std::min(b.finished.size(), b.threads.size());
}

size_t available_processors() {
    // A fixed cpu_set_t covers 1024 processors; larger machines need a bigger set.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 1;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const int err = errno;
        CPU_FREE(set);
        if (rc == 0) return count > 0 ? static_cast<size_t>(count) : 1;
        if (err != EINVAL) return 1;
    }
    return 1;
}

}  // namespace ostrel
