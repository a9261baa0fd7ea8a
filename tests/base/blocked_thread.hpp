#pragma once
// What the kernel says of a thread of this process (/proc): whether it sleeps on a futex,
// and which thread has a name. A test waits for the state it means (a thread blocked in
// a channel's wait) instead of a fixed pause that may or may not reach it.

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace ostrel::test {

// The kernel id of the calling thread.
inline pid_t this_thread_id() { return pid_t(::syscall(SYS_gettid)); }

// Waits up to `limit` until thread `tid` of this process sleeps on a futex: blocked in a
// mutex's or a condition's wait.
inline bool wait_until_blocked(pid_t tid, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat_file(task + "/stat");
        std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
        std::ifstream wchan_file(task + "/wchan");
        std::string wchan;
        wchan_file >> wchan;
        const size_t name_end = stat.rfind(')');
        const bool sleeping = name_end != std::string::npos && stat.size() > name_end + 2 && stat[name_end + 2] == 'S';
        // Kernels that hide the wait channel show "0".
        if (sleeping && (wchan.find("futex") != std::string::npos || wchan == "0")) return true;
        std::this_thread::yield();
    }
    return false;
}

// The kernel id of a thread of this process whose name (as the kernel keeps it: at most
// 15 bytes) starts with `prefix`.
inline std::optional<pid_t> find_thread(std::string_view prefix) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm_file(entry.path() / "comm");
        std::string comm;
        std::getline(comm_file, comm);
        if (comm.starts_with(prefix)) return pid_t(std::stoi(entry.path().filename().string()));
    }
    return std::nullopt;
}

}  // namespace ostrel::test
