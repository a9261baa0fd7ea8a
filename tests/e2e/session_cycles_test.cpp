// Sessions made and ended again and again in one process: create, start, a few ticks
// and destroy leave no descriptor, no thread and no growing memory behind.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace session_cycles_test {
namespace {

namespace fs = std::filesystem;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

// Under the sanitizers a cycle costs several times as much: fewer of them still show
// a per-cycle leak of descriptors or threads, and the leak checker stands in for the
// memory bound (the freed memory it holds back in quarantine makes the resident size
// grow by itself).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCycles = 40;
constexpr bool kMemoryBound = false;
#else
constexpr int kCycles = 200;
constexpr bool kMemoryBound = true;
#endif
constexpr int kSettleCycles = 10;

size_t entries_in(const char* folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}
uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

class SessionCycles : public HeadlessSession<PluginSession> {};

TEST_F(SessionCycles, CreateStartTickDestroyLeavesNothingBehind) {
    const size_t descriptors = entries_in("/proc/self/fd"), threads = entries_in("/proc/self/task");
    uint64_t settled = 0, most = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        h = create(small_frames({{"start_scene", "5"}}).c_str());
        ASSERT_NE(h, nullptr) << "cycle " << cycle;
        ASSERT_EQ(d->start(h), 0) << "cycle " << cycle << ": " << error();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1) << "cycle " << cycle << ": " << error();
        d->destroy(h);
        h = nullptr;
        ASSERT_EQ(entries_in("/proc/self/fd"), descriptors) << "cycle " << cycle;
        ASSERT_EQ(entries_in("/proc/self/task"), threads) << "cycle " << cycle;
        if (cycle == kSettleCycles) settled = resident_bytes();
        if (cycle > kSettleCycles) most = std::max(most, resident_bytes());
    }
    if (kMemoryBound) {
        EXPECT_LE(double(most), double(settled) * 1.10)
            << "resident " << settled << " bytes after " << kSettleCycles << " cycles, up to " << most << " after";
    }
}

}  // namespace
}  // namespace session_cycles_test
