#pragma once
// Makes the system refuse every new thread of this process from now on, as it does
// when threads run out: thread starts fail with EAGAIN. There is no way back, so only
// a child process of a test (a death test's) calls it, and ends with _exit so that
// nothing at exit needs a thread.

#include <string>

namespace ostrel::testing {

// Empty on success, else why the refusal could not be set up.
std::string refuse_new_threads();

}  // namespace ostrel::testing
