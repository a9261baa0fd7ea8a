// Frame readback through the headless backend: sizes, changes, and every failure.

#include <chrono>

#include "fixture.hpp"

namespace render_test {
namespace {

struct Frames {
    std::shared_ptr<gpu::FaultInjector> faults = std::make_shared<gpu::FaultInjector>();
    std::unique_ptr<Renderer> r;
    RenderTarget canvas;
    Frames(uint32_t w, uint32_t h) {
        Result<std::unique_ptr<Renderer>> made =
            Renderer::create(w, h, {gpu::Backend::Headless, faults, 20});
        EXPECT_TRUE(made.has_value());
        r = std::move(*made);
        canvas = r->create_render_target(1920, 1080, "canvas");
    }
    void present() { r->present(r->begin_frame(), canvas); }
};

TEST(Readback, NothingWithoutAPresent) {
    Frames f(4, 2);
    std::vector<uint8_t> frame{1, 2, 3};
    Result<std::optional<ReadbackInfo>> r = f.r->read_back_frame(frame);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Readback, ResizesComparesAndFollowsScaleChanges) {
    Frames f(1921, 2);
    std::vector<uint8_t> frame;
    f.present();
    Result<std::optional<ReadbackInfo>> r = f.r->read_back_frame(frame);
    ASSERT_TRUE(r.has_value() && r->has_value());
    EXPECT_EQ(**r, (ReadbackInfo{1921, 2, true}));
    ASSERT_EQ(frame.size(), 1921u * 2 * 4);
    // The headless present clears the offscreen image to opaque black; no padding survives.
    for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], i % 4 == 3 ? 255 : 0) << i;
    EXPECT_FALSE(f.r->offscreen()->frame_ready);
    // Nothing new: no frame. The same picture again: not changed.
    r = f.r->read_back_frame(frame);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
    f.present();
    r = f.r->read_back_frame(frame);
    EXPECT_EQ(**r, (ReadbackInfo{1921, 2, false}));
    // A row that differs from the buffer is rewritten and reported.
    frame[1921 * 4 + 5] = 9;
    f.present();
    r = f.r->read_back_frame(frame);
    EXPECT_EQ(**r, (ReadbackInfo{1921, 2, true}));
    EXPECT_EQ(frame[1921 * 4 + 5], 0);
    // A new size resizes the buffer, longer or shorter.
    for (float scale : {0.5f, 0.75f}) {
        f.r->set_render_scale(scale);
        f.present();
        r = f.r->read_back_frame(frame);
        uint32_t w = uint32_t(1920 * scale), h = uint32_t(1080 * scale);
        EXPECT_EQ(**r, (ReadbackInfo{w, h, true}));
        EXPECT_EQ(frame.size(), size_t(w) * h * 4);
    }
}

TEST(Readback, FailuresMarkTheDeviceLost) {
    struct Case {
        std::function<void(gpu::FaultInjector&)> set;
        const char* chain;
    } cases[] = {
        {[](gpu::FaultInjector& x) { x.fail_poll = true; },
         "waiting for Ostrel GPU readback: device poll failed (injected)"},
        {[](gpu::FaultInjector& x) { x.stall = true; }, "waiting for Ostrel GPU readback: wait timed out after 20 ms"},
        {[](gpu::FaultInjector& x) { x.drop_map_callback = true; }, "Ostrel GPU readback callback disconnected"},
        {[](gpu::FaultInjector& x) { x.fail_map = true; }, "mapping Ostrel GPU readback"},
        {[](gpu::FaultInjector& x) { x.fail_mapped_range = true; },
         "reading Ostrel GPU frame: mapped range unavailable (injected)"},
    };
    for (const Case& c : cases) {
        Frames f(4, 2);
        f.present();
        c.set(*f.faults);
        std::vector<uint8_t> frame(5, 7);
        Result<std::optional<ReadbackInfo>> r = f.r->read_back_frame(frame);
        ASSERT_FALSE(r.has_value()) << c.chain;
        EXPECT_EQ(r.error().chain(), c.chain);
        EXPECT_TRUE(f.r->is_device_lost());
        EXPECT_FALSE(f.r->offscreen()->frame_ready);
        EXPECT_EQ(f.r->offscreen()->readback->map_state, gpu::BufferObj::MapState::Unmapped);
        EXPECT_EQ(frame, std::vector<uint8_t>(5, 7));
    }
    // A device lost before the readback fails the wait.
    Frames f(4, 2);
    f.present();
    f.r->device().lose("reset");
    std::vector<uint8_t> frame;
    Result<std::optional<ReadbackInfo>> r = f.r->read_back_frame(frame);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().chain(), "waiting for Ostrel GPU readback: parent device is lost");
}

TEST(Readback, ARepeatedFrameIsReadOnlyIntoABufferThatLacksIt) {
    Frames f(4, 2);
    std::vector<uint8_t> frame;
    auto read = [&](std::vector<uint8_t>& into) {
        Result<std::optional<ReadbackInfo>> r = f.r->read_back_owned_frame(into);
        EXPECT_TRUE(r.has_value() && r->has_value());
        return r.has_value() && r->has_value() ? **r : ReadbackInfo{};
    };
    f.present();
    EXPECT_EQ(read(frame), (ReadbackInfo{4, 2, true}));
    const std::vector<uint8_t> picture = frame;
    // The same frame again is not drawn, and the buffer that holds its picture stays.
    f.present();
    ASSERT_TRUE(f.r->offscreen()->repeated);
    EXPECT_EQ(read(frame), (ReadbackInfo{4, 2, false}));
    EXPECT_EQ(frame, picture);
    // Another buffer of the same size gets the picture.
    std::vector<uint8_t> other(picture.size(), 7);
    f.present();
    ASSERT_TRUE(f.r->offscreen()->repeated);
    EXPECT_EQ(read(other), (ReadbackInfo{4, 2, true}));
    EXPECT_EQ(other, picture);
    // A frame drawn but never read back: the repeat after it is read in full, so a buffer
    // that lags behind (here: changed behind the renderer's back) is brought up to date.
    frame[5] = 9;
    FrameEncoder e = f.r->begin_frame();
    std::optional<Color> clear = Color{0, 0, 0, 1};
    f.r->draw_items(e, f.canvas, clear, {});
    f.r->present(std::move(e), f.canvas);
    ASSERT_FALSE(f.r->offscreen()->repeated);
    e = f.r->begin_frame();
    clear = Color{0, 0, 0, 1};
    f.r->draw_items(e, f.canvas, clear, {});
    f.r->present(std::move(e), f.canvas);
    ASSERT_TRUE(f.r->offscreen()->repeated);
    EXPECT_EQ(read(frame), (ReadbackInfo{4, 2, true}));
    EXPECT_EQ(frame, picture);
    // A repeated frame still asks after the device: a failing poll is a failed readback.
    f.present();
    read(frame);
    f.present();
    ASSERT_TRUE(f.r->offscreen()->repeated);
    f.faults->fail_poll = true;
    Result<std::optional<ReadbackInfo>> r = f.r->read_back_owned_frame(frame);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().chain(), "waiting for Ostrel GPU readback: device poll failed (injected)");
    EXPECT_TRUE(f.r->is_device_lost());
}

}  // namespace
}  // namespace render_test
