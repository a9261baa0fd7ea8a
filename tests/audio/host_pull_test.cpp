// The host-pull bridge with renderers of the test's own: block sizes, conversion,
// loudness counting, mixing of several renderers and the non-blocking lock.

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/host_pull.hpp"

namespace {

using namespace ostrel::audio;

// Writes `value(frame index since creation, channel)` and records the block lengths.
class FnRenderer : public HostPullRenderer {
public:
    FnRenderer(std::function<float(size_t, size_t)> value, std::vector<size_t>* blocks = nullptr,
               int* released = nullptr)
        : value_(std::move(value)), blocks_(blocks), released_(released) {}
    ~FnRenderer() override {
        if (released_) ++*released_;
    }
    void start_processing() override { ++starts; }
    // Adds to the interleaved samples instead of overwriting them, so the caller has to pass a
    // buffer that is already initialised.
    void process(float* out, size_t frames, size_t channels) override {
        EXPECT_EQ(channels, 2u);
        if (blocks_) blocks_->push_back(frames);
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < channels; ++c) out[f * channels + c] += value_(position_ + f, c);
        // Carried over from block to block, so value_ sees one running frame index whatever the
        // block lengths are.
        position_ += frames;
    }
    int starts = 0;

private:
    std::function<float(size_t, size_t)> value_;
    // Not owned, and may be null. The destructor leaves it alone, so the fixture can release the
    // renderer after a test's local vector is gone.
    std::vector<size_t>* blocks_;
    int* released_;
    size_t position_ = 0;
};

// The renderer list, the rate and the enabled flag are global, so they would leak from one test
// into the next without this cleanup.
class HostPull : public ::testing::Test {
protected:
    void SetUp() override { host_pull_clear(); }
    void TearDown() override {
        host_pull_clear();
        host_pull_configure(false, 0);
    }
};

TEST_F(HostPull, ConfigureClampsTheRate) {
    // Pairs of given and stored rate. 0 is kept as it is; other values are held to 8000..192000,
    // so 5 becomes 8000 and 500000 becomes 192000.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},      {5, 8000},          {8000, 8000},
                                                   {8001, 8001}, {500000, 192000}, {192000, 192000}};
    for (auto [given, stored] : cases) {
        host_pull_configure(true, given);
        EXPECT_EQ(host_pull_rate(), stored) << given;
        EXPECT_TRUE(host_pull_enabled());
    }
    host_pull_configure(false, 48000);
    EXPECT_FALSE(host_pull_enabled());
}

TEST_F(HostPull, SilenceAndShortBuffersNeverMix) {
    // Ownership moves to the list below, but the raw pointer stays valid until host_pull_clear, so
    // `starts` has to be read before that call.
    auto* r = new FnRenderer([](size_t, size_t) { return 0.5f; });
    host_pull_register(std::unique_ptr<HostPullRenderer>(r));
    int16_t buf[4] = {7, 7, 7, 7};
    // One sample is less than a stereo frame, so nothing is mixed, yet the sample is still zeroed.
    auto res = host_pull_render(buf, 1, false);
    EXPECT_EQ(res.loud_frames, 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 7);  // only `count` samples are touched
    res = host_pull_render(buf, 4, true);
    EXPECT_EQ(res.loud_frames, 0u);
    EXPECT_EQ(std::vector<int16_t>(buf, buf + 4), std::vector<int16_t>(4, 0));
    EXPECT_EQ(r->starts, 0);
    // No renderer: silence.
    host_pull_clear();
    std::fill_n(buf, 4, int16_t{9});
    res = host_pull_render(buf, 4, false);
    EXPECT_EQ(std::vector<int16_t>(buf, buf + 4), std::vector<int16_t>(4, 0));
}

TEST_F(HostPull, MixesInBlocksAndLeavesAnOddLastSampleSilent) {
    std::vector<size_t> blocks;
    auto* r = new FnRenderer([](size_t f, size_t c) { return c == 0 ? 0.5f : -0.25f; }, &blocks);
    host_pull_register(std::unique_ptr<HostPullRenderer>(r));
    // 1025 samples are 512 stereo frames and one left over. The frames go out as 256 + 256, with
    // one start_processing per block; the fill of 123 would reveal a sample that was not written.
    std::vector<int16_t> buf(1025, 123);
    const auto res = host_pull_render(buf.data(), buf.size(), false);
    EXPECT_EQ(blocks, (std::vector<size_t>{256, 256}));
    EXPECT_EQ(r->starts, 2);
    EXPECT_EQ(res.loud_frames, 512u);
    EXPECT_EQ(res.peak, 16383);
    EXPECT_EQ(buf[0], 16383);   // trunc(0.5 x 32767)
    EXPECT_EQ(buf[1], -8191);   // trunc(-0.25 x 32767)
    EXPECT_EQ(buf[1022], 16383);
    EXPECT_EQ(buf[1023], -8191);
    EXPECT_EQ(buf[1024], 0);
}

TEST_F(HostPull, ConversionAndLoudness) {
    // `loud` applies to the whole frame and one channel is enough, as -70 beside 10 shows. 0.0019
    // x 32767 = 62.3 becomes 62 and is quiet; 0.002 x 32767 = 65.5 becomes 65 and is loud. NaN
    // turns into 0.
    struct Case {
        float left, right;
        int16_t out_left, out_right;
        bool loud;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.5f, -1.5f, 32767, -32767, true},  // never -32768
        {0.0019f, 0.0f, 62, 0, false},
        {0.002f, 0.0f, 65, 0, true},
        {10.0f / 32767.0f, -70.0f / 32767.0f, 10, -70, true},
        {nan, 0.0f, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Drops the previous case's renderer, whose output would otherwise be summed into this
        // one.
        host_pull_clear();
        host_pull_register(std::make_unique<FnRenderer>([&](size_t, size_t ch) { return ch ? c.right : c.left; }));
        int16_t buf[2];
        const auto res = host_pull_render(buf, 2, false);
        EXPECT_EQ(buf[0], c.out_left) << c.left;
        EXPECT_EQ(buf[1], c.out_right) << c.right;
        EXPECT_EQ(res.loud_frames, c.loud ? 1u : 0u) << c.left;
        // The peak is the larger magnitude of the two converted samples, so -70 beside 10 gives
        // 70.
        EXPECT_EQ(res.peak, std::max(std::abs(int{c.out_left}), std::abs(int{c.out_right})));
    }
}

TEST_F(HostPull, SeveralRenderersAreSummedBeforeClamping) {
    for (int i = 0; i < 2; ++i) host_pull_register(std::make_unique<FnRenderer>([](size_t, size_t) { return 0.6f; }));
    int16_t buf[600];
    // 600 samples are 300 frames, so the pull takes a block of 256 and one of 44. The sum 0.6 +
    // 0.6 = 1.2 clamps to full scale in both.
    host_pull_render(buf, 600, false);
    for (int16_t s : buf) ASSERT_EQ(s, 32767);
    // Each renderer's block starts from zero rather than from its neighbour's output.
    host_pull_clear();
    for (int i = 0; i < 3; ++i) host_pull_register(std::make_unique<FnRenderer>([](size_t, size_t) { return 0.1f; }));
    host_pull_render(buf, 600, false);
    EXPECT_EQ(buf[599], static_cast<int16_t>((0.1f + 0.1f + 0.1f) * 32767.0f));
}

TEST_F(HostPull, ClearReleasesRenderersInOrder) {
    std::vector<int> order;
    // Logs its id on destruction. `order` points to the test's local vector, so the list has to be
    // cleared inside the test; left to TearDown, the destructors would write to a vector that is
    // already gone.
    struct Tracked : HostPullRenderer {
        std::vector<int>* order;
        int id;
        Tracked(std::vector<int>* o, int i) : order(o), id(i) {}
        ~Tracked() override { order->push_back(id); }
        void start_processing() override {}
        void process(float*, size_t, size_t) override {}
    };
    for (int i = 1; i <= 3; ++i) host_pull_register(std::make_unique<Tracked>(&order, i));
    host_pull_clear();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(HostPull, ContendedListGivesSilenceAtOnce) {
    // A renderer that blocks inside the first pull holds the list; a second pull on
    // another thread must return silence without waiting.
    std::atomic<bool> inside{false}, release{false};
    host_pull_register(std::make_unique<FnRenderer>([&](size_t, size_t) {
        inside = true;
        while (!release) std::this_thread::yield();
        return 0.5f;
    }));
    std::thread holder([] {
        int16_t buf[2];
        host_pull_render(buf, 2, false);
    });
    while (!inside) std::this_thread::yield();
    int16_t buf[4] = {1, 1, 1, 1};
    // `release` is still false here, so a pull that waited for the list would hang the test
    // instead of failing it.
    const auto res = host_pull_render(buf, 4, false);
    EXPECT_EQ(res.loud_frames, 0u);
    EXPECT_EQ(std::vector<int16_t>(buf, buf + 4), std::vector<int16_t>(4, 0));
    // Has to come before join, since the holder cannot leave its pull until this is set.
    release = true;
    holder.join();
}

}  // namespace
