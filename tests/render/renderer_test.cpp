// Renderer creation, the offscreen image, the render scale and device-loss detection.

#include <cmath>

#include "base/log.hpp"
#include "fixture.hpp"

namespace render_test {
namespace {

using ostrel::log::Level;

// Creates renderers on the headless backend and checks their state, sizes and log output. A test
// that needs special limits, features or failures sets up a FaultInjector and passes it in at
// creation, keeping its own pointer when it wants to change the behaviour of a running device.
// Limits, features and refusals have to be set before the renderer is made, while a poll failure
// can be switched on later. Log captures are opened before the action whose messages they check.
std::unique_ptr<Renderer> headless(uint32_t w, uint32_t h, std::shared_ptr<gpu::FaultInjector> f = nullptr) {
    return ostrel::testing::headless_renderer(w, h, std::move(f));
}

TEST(Renderer, CreationMakesTheOffscreenImageAndFixedObjects) {
    // Opened before the renderer, because the adapter line is logged during creation, and at Info,
    // because that is the level it is logged with.
    ostrel::log::ScopedCapture cap(Level::Info);
    // A zero size is raised to 1x1, so there is always a valid image. Its single row of 4 bytes is
    // padded to 256, which is also the whole readback buffer.
    auto r = headless(0, 0);
    ASSERT_TRUE(r->offscreen());
    const OffscreenTarget& o = *r->offscreen();
    EXPECT_EQ(o.width, 1u);
    EXPECT_EQ(o.height, 1u);
    EXPECT_EQ(o.padded_row, 256u);
    EXPECT_EQ(o.readback->desc.size, 256u);
    EXPECT_FALSE(o.frame_ready);
    EXPECT_EQ(o.texture->desc.format, gpu::TextureFormat::Rgba8Unorm);
    EXPECT_EQ(r->render_scale(), 1.0f);
    EXPECT_FALSE(r->present_nearest);
    EXPECT_FALSE(r->is_device_lost());
    EXPECT_TRUE(r->bc_supported());
    EXPECT_EQ(r->soft_lut()->desc.width, 257u);
    EXPECT_EQ(r->soft_lut()->desc.height, 18u);
    EXPECT_EQ(*r->device().debug_texture_bytes(r->white()->texture), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_TRUE(cap.capture().contains(Level::Info, "offscreen adapter: AdapterInfo { name: \"headless\""));
    EXPECT_EQ(r->device().adapter_info().backend, gpu::Backend::Headless);
}

TEST(Renderer, PaddedRows) {
    // Four bytes per pixel, rounded up to a multiple of 256: 64 pixels fill 256 exactly, 65 need
    // 260 and take 512, and 1921 need 7684 and take 7936.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 256}, {64, 256}, {65, 512}, {1920, 7680}, {1921, 7936}};
    for (auto [w, row] : cases) EXPECT_EQ(padded_row_bytes(w), row) << w;
    auto r = headless(1921, 3);
    EXPECT_EQ(r->offscreen()->padded_row, 7936u);
    EXPECT_EQ(r->offscreen()->readback->desc.size, 7936u * 3);
}

TEST(Renderer, RenderScaleClampsToTheDeviceLimit) {
    // The scale is at least 0.5 and at most limit / 1920, but the limit never pushes it below 1.
    // With 4096 a request of 3 becomes about 2.133, giving 4096 by 1080 * 2.133 = 2304. With 1024
    // the quotient would be about 0.533, and the scale is 1 instead.
    struct Case {
        uint32_t limit;
        float requested;
        float scale;
        uint32_t w, h;
    } cases[] = {
        {8192, 0.3f, 0.5f, 960, 540},
        {4096, 3.0f, 4096.0f / 1920.0f, 4096, 2304},
        {2048, 3.0f, 2048.0f / 1920.0f, 2048, 1152},
        {1024, 3.0f, 1.0f, 1920, 1080},
        {8192, 1.5f, 1.5f, 2880, 1620},
    };
    for (const Case& c : cases) {
        auto faults = std::make_shared<gpu::FaultInjector>();
        gpu::Limits l;
        // The injector has to carry the limit before the device is created from it.
        l.max_texture_dimension_1d = l.max_texture_dimension_2d = c.limit;
        faults->limits = l;
        auto r = headless(1920, 1080, faults);
        r->set_render_scale(c.requested);
        EXPECT_FLOAT_EQ(r->render_scale(), c.scale) << c.limit;
        EXPECT_EQ(r->output_width(), c.w) << c.limit;
        EXPECT_EQ(r->output_height(), c.h) << c.limit;
        EXPECT_EQ(r->offscreen()->width, c.w);
        EXPECT_EQ(r->offscreen()->padded_row, padded_row_bytes(c.w));
    }
    auto r = headless(1920, 1080);
    // NaN passes through the clamp and is kept as the scale, but the output size still ends at the
    // minimum of 1x1.
    r->set_render_scale(std::nanf(""));
    EXPECT_TRUE(std::isnan(r->render_scale()));
    EXPECT_EQ(r->output_width(), 1u);
    EXPECT_EQ(r->output_height(), 1u);
}

TEST(Renderer, ScaleGivingTheSameSizeKeepsTheOffscreenImage) {
    auto r = headless(1920, 1080);
    RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
    // Presenting first sets frame_ready, so the checks below can show that a finished frame
    // survives when the size stays the same.
    r->present(r->begin_frame(), canvas);
    gpu::Texture before = r->offscreen()->texture;
    r->set_render_scale(1.0f);
    EXPECT_EQ(r->offscreen()->texture, before);
    EXPECT_TRUE(r->offscreen()->frame_ready);
    // Half scale means 960x540, so a new image is made, and the frame waiting in the old one is
    // gone with it.
    r->set_render_scale(0.5f);
    EXPECT_NE(r->offscreen()->texture, before);
    EXPECT_FALSE(r->offscreen()->frame_ready);
}

TEST(Renderer, CreationFailures) {
    struct Case {
        std::function<void(gpu::FaultInjector&)> set;
        const char* chain;
    } cases[] = {
        {[](gpu::FaultInjector& f) { f.refuse_adapter = true; },
         "no suitable GPU adapter: no adapter offered by the driver (injected)"},
        {[](gpu::FaultInjector& f) { f.refuse_device = true; }, "creating device: device request refused (injected)"},
    };
    for (const Case& c : cases) {
        auto faults = std::make_shared<gpu::FaultInjector>();
        c.set(*faults);
        Result<std::unique_ptr<Renderer>> r = Renderer::create(4, 4, {gpu::Backend::Headless, faults});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().chain(), c.chain);
    }
    auto faults = std::make_shared<gpu::FaultInjector>();
    // A missing feature is no failure: creation succeeds and only the BC support flag turns false.
    faults->features = gpu::Features{false};
    EXPECT_FALSE(headless(4, 4, faults)->bc_supported());
}

TEST(Renderer, UncapturedErrorsAndDeviceLoss) {
    // A validation error is logged but leaves the device usable; out of memory, an internal error
    // and an explicit loss all mark it lost.
    struct Case {
        std::function<void(gpu::Device&)> signal;
        bool lost;
        const char* log;  // nullptr: nothing logged
    } cases[] = {
        {[](gpu::Device& d) { d.inject_error({gpu::ErrorKind::Validation, "bad size"}); }, false,
         "Ostrel gpu: uncaptured error: Validation Error: bad size"},
        {[](gpu::Device& d) { d.inject_error({gpu::ErrorKind::OutOfMemory, "GL_OUT_OF_MEMORY"}); }, true,
         "Ostrel gpu: uncaptured error: Out of Memory: GL_OUT_OF_MEMORY"},
        {[](gpu::Device& d) { d.inject_error({gpu::ErrorKind::Internal, "driver"}); }, true,
         "Ostrel gpu: uncaptured error: Internal error: driver"},
        {[](gpu::Device& d) { d.lose("context reset"); }, true, "Ostrel gpu: device lost (Unknown): context reset"},
    };
    for (const Case& c : cases) {
        // Each case has a fresh capture and renderer, since a lost device stays lost and would
        // spoil the next case.
        ostrel::log::ScopedCapture cap;
        auto r = headless(4, 4);
        c.signal(r->device());
        EXPECT_EQ(r->is_device_lost(), c.lost) << c.log;
        EXPECT_TRUE(cap.capture().contains(Level::Error, c.log)) << c.log;
        EXPECT_EQ(r->poll_device_health(), !c.lost);
    }
    // Dropping the renderer destroys the device: that is no loss and is not logged.
    ostrel::log::ScopedCapture cap;
    headless(4, 4).reset();
    for (const auto& rec : cap.capture().records()) EXPECT_EQ(rec.message.find("device lost"), std::string::npos);
}

TEST(Renderer, HealthPollFailureMarksTheDeviceLostOnce) {
    ostrel::log::ScopedCapture cap;
    auto faults = std::make_shared<gpu::FaultInjector>();
    auto r = headless(4, 4, faults);
    // A healthy poll first shows that the later failure comes from the injected fault.
    EXPECT_TRUE(r->poll_device_health());
    faults->fail_poll = true;
    EXPECT_FALSE(r->poll_device_health());
    EXPECT_TRUE(r->is_device_lost());
    EXPECT_TRUE(cap.capture().contains(Level::Warn, "Ostrel gpu: device health poll failed: device poll failed (injected)"));
    // Once lost, no further poll (and no further warning).
    cap.capture().clear();
    // The device would answer again from here on, so a false result shows that the loss is
    // remembered and not worked out anew.
    faults->fail_poll = false;
    EXPECT_FALSE(r->poll_device_health());
    EXPECT_TRUE(cap.capture().records().empty());
}

}  // namespace
}  // namespace render_test
