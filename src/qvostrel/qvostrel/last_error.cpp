#include "qvostrel/last_error.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace qvostrel {
namespace {

// A recorded failure: its text, its place in the order of all records, and the
// thread whose call recorded it.
struct Record {
    std::string text;
    uint64_t serial = 0;
    std::thread::id thread;
};

struct ProcessLastError {
    std::mutex mutex;
    std::optional<Record> latest;  // the process's latest failure
    uint64_t serial = 0;
};

ProcessLastError& process_error() {
    // Never destroyed: entry points may still run from host threads during exit.
    static ProcessLastError* cell = new ProcessLastError;
    return *cell;
}

// This thread's view: the failure of the last call on this thread that recorded one,
// and the serial of its last clear, before which the process's failures are not its
// concern. Another thread's clear never takes a thread's own failure away, so a refused
// create's reason survives a create racing in on another thread; and a clear hides
// older failures of other threads from this one without losing them for theirs.
thread_local std::optional<Record> t_own;
thread_local uint64_t t_cleared_at = 0;

}  // namespace

void set_last_error_string(std::string text) {
    std::replace(text.begin(), text.end(), '\0', ' ');
    auto& cell = process_error();
    std::optional<Record> previous;
    {
        std::lock_guard lock(cell.mutex);
        Record record{std::move(text), ++cell.serial, std::this_thread::get_id()};
        t_own = record;
        previous = std::exchange(cell.latest, std::move(record));
    }
    // `previous` is released here, outside the lock.
}

void set_last_error_str(std::string_view text) { set_last_error_string(std::string(text)); }

void clear_last_error() {
    auto& cell = process_error();
    std::optional<Record> previous;
    std::lock_guard lock(cell.mutex);
    t_own.reset();
    t_cleared_at = ++cell.serial;
    // A failure this thread recorded goes; another thread's stays for that thread.
    if (cell.latest && cell.latest->thread == std::this_thread::get_id()) previous.swap(cell.latest);
}

std::optional<std::string> process_last_error() {
    auto& cell = process_error();
    std::lock_guard lock(cell.mutex);
    const Record* latest = cell.latest && cell.latest->serial > t_cleared_at ? &*cell.latest : nullptr;
    // The newer of this thread's own failure and the process's latest since its clear.
    if (t_own && (!latest || t_own->serial >= latest->serial)) return t_own->text;
    if (latest) return latest->text;
    return std::nullopt;
}

const char* publish_last_error_text(std::string text) {
    thread_local std::string slot;
    slot = std::move(text);
    return slot.c_str();
}

}  // namespace qvostrel
