#include "qvostrel/last_error.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace qvostrel {
namespace {

struct ProcessLastError {
    std::mutex mutex;
    std::optional<std::string> text;
};

ProcessLastError& process_error() {
    // Never destroyed: entry points may still run from host threads during exit.
    static ProcessLastError* cell = new ProcessLastError;
    return *cell;
}

}  // namespace

void set_last_error_string(std::string text) {
    std::replace(text.begin(), text.end(), '\0', ' ');
    auto& cell = process_error();
    std::optional<std::string> previous;
    {
        std::lock_guard lock(cell.mutex);
        previous = std::exchange(cell.text, std::move(text));
    }
    // `previous` is released here, outside the lock.
}

void set_last_error_str(std::string_view text) { set_last_error_string(std::string(text)); }

void clear_last_error() {
    auto& cell = process_error();
    std::optional<std::string> previous;
    std::lock_guard lock(cell.mutex);
    previous.swap(cell.text);
}

std::optional<std::string> process_last_error() {
    auto& cell = process_error();
    std::lock_guard lock(cell.mutex);
    return cell.text;
}

const char* publish_last_error_text(std::string text) {
    thread_local std::string slot;
    slot = std::move(text);
    return slot.c_str();
}

}  // namespace qvostrel
