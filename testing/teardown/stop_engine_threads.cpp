// Linked into every test program: when its tests have run, the engine's background
// threads (image and sound loads, music decoding, movie decoding and start-up, the
// stripe pool) are stopped and joined, so no thread of the library outlives the tests
// that started it. A thread that will not end is a fault of the test that left it.

#include <chrono>

#include <gtest/gtest.h>

#include "base/thread.hpp"
#include "threads/engine_threads.hpp"

namespace {

// Long enough for a decode that was running when the last test ended, under a
// sanitizer on a loaded machine.
constexpr std::chrono::seconds kStopDeadline{30};

class EngineThreadsTeardown : public ::testing::Environment {
public:
    void TearDown() override {
        const auto stopped = ostrel::stop_engine_threads(kStopDeadline);
        EXPECT_TRUE(stopped.has_value()) << stopped.error().chain();
        EXPECT_EQ(ostrel::background_threads_running(), 0u);
    }
};

[[maybe_unused]] ::testing::Environment* const kTeardown =
    ::testing::AddGlobalTestEnvironment(new EngineThreadsTeardown);

}  // namespace
