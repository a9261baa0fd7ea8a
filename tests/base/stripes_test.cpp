#include "par/stripes.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "base/thread.hpp"

namespace ostrel::par {
namespace {

// Forces the processor count for one test and restores the real one afterwards. The
// buffers here are small, so by default any amount of work makes a stripe.
class ProcessorOverride {
public:
    explicit ProcessorOverride(size_t n, size_t min_stripe_bytes = 1) {
        set_processor_override(n);
        set_min_stripe_bytes(min_stripe_bytes);
    }
    ~ProcessorOverride() {
        set_processor_override(0);
        set_min_stripe_bytes(0);
    }
};

struct Call {
    size_t first_unit;
    size_t offset;  // of the stripe in the buffer
    size_t size;
    std::thread::id thread;
    bool operator<(const Call& o) const { return offset < o.offset; }
};

// Runs the runner over a buffer of `len` bytes; every job adds 1 to each of its bytes.
std::vector<Call> run(std::vector<uint8_t>& buf, size_t unit_len) {
    std::mutex m;
    std::vector<Call> calls;
    for_each_stripe(buf, unit_len, [&](size_t first_unit, std::span<uint8_t> stripe) {
        for (auto& b : stripe) ++b;
        std::lock_guard lock(m);
        calls.push_back({first_unit, size_t(stripe.data() - buf.data()), stripe.size(), std::this_thread::get_id()});
    });
    std::sort(calls.begin(), calls.end());
    return calls;
}

TEST(Stripes, StripesCoverTheBufferOnceWithTheirFirstUnits) {
    struct Case {
        size_t len, unit_len, processors;
        std::vector<size_t> first_units;
        std::vector<size_t> sizes;
    };
    const std::vector<Case> cases = {
        {10, 1, 4, {0, 3, 6, 9}, {3, 3, 3, 1}},  // ceil(10 / 4) = 3 units per stripe
        {11, 2, 4, {0, 2, 4}, {4, 4, 3}},        // 5 units: three stripes; the spare byte goes last
        {8, 2, 8, {0, 1, 2, 3}, {2, 2, 2, 2}},   // fewer units than processors
        {9, 2, 4, {0, 1, 2, 3}, {2, 2, 2, 3}},   // a byte after the last whole unit
        {100, 10, 3, {0, 4, 8}, {40, 40, 20}},
        {64, 16, 2, {0, 2}, {32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.len << " bytes, unit " << c.unit_len << ", " << c.processors << " cpus");
        ProcessorOverride cpus(c.processors);
        std::vector<uint8_t> buf(c.len, 0);
        auto calls = run(buf, c.unit_len);
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 1; }));
        ASSERT_EQ(calls.size(), c.first_units.size());
        for (size_t k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].first_unit, c.first_units[k]) << "stripe " << k;
            EXPECT_EQ(calls[k].offset, c.first_units[k] * c.unit_len) << "stripe " << k;
            EXPECT_EQ(calls[k].size, c.sizes[k]) << "stripe " << k;
            EXPECT_NE(calls[k].thread, std::this_thread::get_id());
        }
    }
}

TEST(Stripes, OneWorkerRunsOnTheCallingThread) {
    struct Case {
        size_t len, unit_len, processors;
    };
    const std::vector<Case> cases = {
        {64, 8, 1},  // a single processor
        {7, 7, 8},   // a single unit
        {3, 4, 8},   // shorter than one unit
        {0, 4, 8},   // empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.len << " bytes, unit " << c.unit_len << ", " << c.processors << " cpus");
        ProcessorOverride cpus(c.processors);
        std::vector<uint8_t> buf(c.len, 0);
        auto calls = run(buf, c.unit_len);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first_unit, 0u);
        EXPECT_EQ(calls[0].size, c.len);
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 1; }));
    }
}

TEST(Stripes, ZeroUnitLengthDoesNothing) {
    ProcessorOverride cpus(4);
    std::vector<uint8_t> buf(16, 0);
    EXPECT_TRUE(run(buf, 0).empty());
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Stripes, WorkerCountIsBoundedByUnitsAndProcessors) {
    ProcessorOverride cpus(4);
    EXPECT_EQ(stripe_workers(0), 1u);
    EXPECT_EQ(stripe_workers(1), 1u);
    EXPECT_EQ(stripe_workers(3), 3u);
    EXPECT_EQ(stripe_workers(1000), 4u);
}

TEST(Stripes, SmallWorkRunsOnTheCallingThread) {
    ProcessorOverride cpus(8, 0);  // the real minimum: 64 KiB a stripe
    struct Case {
        size_t len, unit_len, calls;
    };
    const std::vector<Case> cases = {
        {16 * 16 * 4, 4, 1},         // a 16x16 grading, cut per pixel
        {32 * 32 * 4, 8 * 64, 1},    // a 32x32 BC1 decode, cut per block row
        {128 * 1024 - 1, 1024, 1},   // just under two stripes' worth
        {128 * 1024, 1024, 2},       // two stripes
        {1 << 20, 4096, 8},          // one a processor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.len << " bytes, unit " << c.unit_len);
        std::vector<uint8_t> buf(c.len, 0);
        auto calls = run(buf, c.unit_len);
        ASSERT_EQ(calls.size(), c.calls);
        if (c.calls == 1) {
            EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
        }
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 1; }));
    }
}

TEST(Stripes, ThreadsAreStartedOnceAndReused) {
    ProcessorOverride cpus(4);
    std::mutex m;
    std::set<pid_t> tids;  // kernel thread ids, unlike pthread handles, are not soon reused
    for (int call = 0; call < 20; ++call) {
        std::vector<uint8_t> buf(64, 0);
        for_each_stripe(buf, 1, [&](size_t, std::span<uint8_t>) {
            std::lock_guard lock(m);
            tids.insert(gettid());
        });
    }
    EXPECT_LE(tids.size(), available_processors());
}

TEST(Stripes, CallsFromPoolAndLoaderThreadsRunInPlace) {
    ProcessorOverride cpus(4);
    std::vector<uint8_t> buf(64, 0);
    std::atomic<int> nested_elsewhere{0};
    for_each_stripe(buf, 16, [&](size_t, std::span<uint8_t> stripe) {
        const auto outer = std::this_thread::get_id();
        for_each_stripe(stripe, 1, [&](size_t, std::span<uint8_t> inner) {
            if (std::this_thread::get_id() != outer) ++nested_elsewhere;
            for (auto& b : inner) ++b;
        });
    });
    EXPECT_EQ(nested_elsewhere.load(), 0);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 1; }));

    // A loader thread marks itself; its calls never fan out.
    std::thread loader([] {
        run_stripes_inline_on_this_thread();
        std::vector<uint8_t> b(64, 0);
        auto calls = run(b, 1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    });
    loader.join();
}

TEST(Stripes, RealProcessorCountCoversEveryByte) {
    std::vector<uint8_t> buf(4096 * 3 + 5, 0);
    auto calls = run(buf, 4096 / 8);
    EXPECT_GE(calls.size(), 1u);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 1; }));
}

TEST(Stripes, FailureInAStripeIsAnInternalErrorAfterAllEnd) {
    ProcessorOverride cpus(4);
    std::vector<uint8_t> buf(40, 0);
    try {
        for_each_stripe(buf, 1, [&](size_t first_unit, std::span<uint8_t> stripe) {
            if (first_unit == 10) throw std::runtime_error("bad block");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still running when stripe 1 fails
            for (auto& b : stripe) b = 1;
        });
        ADD_FAILURE() << "no exception";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "a scoped thread panicked");
    }
    // Every other stripe ran to its end before the caller saw the failure.
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 1), 30);
    EXPECT_TRUE(std::all_of(buf.begin() + 10, buf.begin() + 20, [](uint8_t b) { return b == 0; }));
}

TEST(Stripes, FailureOnTheCallingThreadPropagatesAsIs) {
    ProcessorOverride cpus(1);
    std::vector<uint8_t> buf(8, 0);
    EXPECT_THROW(for_each_stripe(buf, 1, [](size_t, std::span<uint8_t>) { throw std::runtime_error("bad block"); }),
                 std::runtime_error);
}

}  // namespace
}  // namespace ostrel::par
