#pragma once
// The process last error: the text of the last failure of an operation that has no
// session to keep it in (creation, options, inspection), and a copy of every request
// failure. It outlives sessions and is read by the host through the last-error slot.

#include <optional>
#include <string>
#include <string_view>

namespace qvostrel {

// Stores `text` as the process last error, every NUL byte replaced by a space so the
// text survives as a C string. The calling thread also keeps it as its own.
void set_last_error_string(std::string text);
// The same for a borrowed text.
void set_last_error_str(std::string_view text);
// Forgets the process last error for the calling thread: its own failure and every
// failure recorded before, while a failure another thread recorded stays for that
// thread to read.
void clear_last_error();
// A copy of the process last error as the calling thread sees it: the newer of its
// own last failure and the process's latest since its last clear, if either is set.
std::optional<std::string> process_last_error();

// Keeps `text` in the calling thread's last-error slot (releasing what an earlier call
// on this thread left there) and returns it as a C string. The pointer stays valid
// until the next call on the same thread, so callers on other threads never see it
// released under them.
const char* publish_last_error_text(std::string text);

}  // namespace qvostrel
