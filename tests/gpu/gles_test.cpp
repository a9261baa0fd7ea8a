// The GLES backend on this machine's driver: uploads, copies, clears and readback keep
// the top row first.

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include "gpu/callbacks.hpp"
#include "gpu/gpu.hpp"
#include "testing/gpu_model.hpp"

namespace {

using namespace ostrel;
using namespace ostrel::gpu;

struct Gles {
    std::optional<Device> device;
    std::vector<GpuError> errors;
    std::string why;
    Gles() {
        Result<Adapter> a = Instance(InstanceDesc{}).request_adapter({});  // the GLES backend
        if (!a) {
            why = a.error().chain();
            return;
        }
        DeviceDesc dd;
        dd.required_limits = a->limits();
        dd.required_features = a->features();
        Result<Device> d = a->request_device(dd);
        if (!d) {
            why = d.error().chain();
            return;
        }
        device.emplace(std::move(*d));
        device->set_uncaptured_error_handler([this](const GpuError& e) { errors.push_back(e); });
    }
};

constexpr uint32_t kAll = TextureUsageCopySrc | TextureUsageCopyDst | TextureUsageBinding | TextureUsageRenderAttachment;

TEST(Gles, UploadCopyAndReadbackKeepRowOrder) {
    Gles g;
    ASSERT_TRUE(g.device) << g.why;
    Device& dev = *g.device;
    EXPECT_EQ(dev.adapter_info().backend, Backend::Gles);
    EXPECT_GE(dev.limits().max_texture_dimension_2d, 2048u);

    // Three rows of two texels, each row a different value.
    std::vector<uint8_t> px;
    for (uint8_t row = 0; row < 3; ++row)
        for (int x = 0; x < 2; ++x) px.insert(px.end(), {uint8_t(10 * row + x), uint8_t(100 + row), 7, 255});
    for (TextureFormat f : {TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb}) {
        Texture t = dev.create_texture_with_data({"src", 2, 3, f, kAll}, px);
        EXPECT_EQ(ostrel::testing::read_texture(dev, t), px) << format_info(f).name;
        Texture copy = dev.create_texture({"dst", 2, 3, f, kAll});
        EXPECT_EQ(ostrel::testing::read_texture(dev, copy), std::vector<uint8_t>(24, 0));
        CommandEncoder e = dev.create_command_encoder();
        e.copy_texture_to_texture(t, copy, 2, 3);
        dev.queue().submit(e.finish());
        EXPECT_EQ(ostrel::testing::read_texture(dev, copy), px) << format_info(f).name;
    }

    // A rectangle write with padded rows lands at its place.
    Texture t = dev.create_texture({"w", 4, 4, TextureFormat::Rgba8Unorm, kAll});
    std::vector<uint8_t> rect(2 * 12, 0);
    for (int i = 0; i < 8; ++i) rect[i] = 50, rect[12 + i] = 60;  // two texels per row, 12-byte rows
    dev.queue().write_texture(t, 1, 2, 2, 2, 12, rect);
    std::vector<uint8_t> got = ostrel::testing::read_texture(dev, t);
    auto at = [&](int x, int y) { return got[(y * 4 + x) * 4]; };
    EXPECT_EQ(at(1, 2), 50);
    EXPECT_EQ(at(2, 2), 50);
    EXPECT_EQ(at(1, 3), 60);
    EXPECT_EQ(at(0, 2), 0);
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_TRUE(g.errors.empty()) << g.errors[0].message;
}

// Render targets made without contents get their storage at their first use, and each
// kind of first use sees zeros (a whole write sees only what it wrote); textures and buffers larger than the block of zeros they
// are filled from hold zeros throughout.
TEST(Gles, ObjectsMadeWithoutContentsHoldZerosAtTheirFirstUse) {
    Gles g;
    ASSERT_TRUE(g.device) << g.why;
    Device& dev = *g.device;
    const std::vector<uint8_t> zeros(2 * 3 * 4, 0), ones(2 * 3 * 4, 1);
    // Copied from first.
    Texture unused = dev.create_texture({"unused", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll});
    Texture filled = dev.create_texture_with_data({"filled", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll}, ones);
    CommandEncoder e = dev.create_command_encoder();
    e.copy_texture_to_texture(unused, filled, 2, 3);
    dev.queue().submit(e.finish());
    EXPECT_EQ(ostrel::testing::read_texture(dev, filled), zeros);
    // Written in part first.
    Texture part = dev.create_texture({"part", 2, 3, TextureFormat::Rgba8Unorm, kAll});
    dev.queue().write_texture(part, 1, 1, 1, 1, 4, std::vector<uint8_t>{9, 9, 9, 9});
    std::vector<uint8_t> want = zeros;
    std::fill_n(want.begin() + 12, 4, 9);
    EXPECT_EQ(ostrel::testing::read_texture(dev, part), want);
    // Written whole first: the write is all it holds.
    Texture written = dev.create_texture({"written", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll});
    std::vector<uint8_t> rows(2 * 3 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(40 + i);
    dev.queue().write_texture(written, 0, 0, 2, 3, 8, rows);
    EXPECT_EQ(ostrel::testing::read_texture(dev, written), rows);
    // Copied into in part first.
    Texture into = dev.create_texture({"into", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll});
    CommandEncoder e2 = dev.create_command_encoder();
    e2.copy_texture_to_texture(filled, into, 0, 0, 1, 1);
    e2.copy_texture_to_texture(dev.create_texture_with_data({"one", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll}, ones),
                               into, 1, 2, 1, 1);
    dev.queue().submit(e2.finish());
    want = zeros;
    std::fill_n(want.begin() + 20, 4, 1);
    EXPECT_EQ(ostrel::testing::read_texture(dev, into), want);
    // Copied into whole first; copied in part from a texture never used.
    Texture whole = dev.create_texture({"whole", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll});
    Texture other = dev.create_texture_with_data({"other", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll}, ones);
    CommandEncoder e3 = dev.create_command_encoder();
    e3.copy_texture_to_texture(dev.create_texture_with_data({"ones", 2, 3, TextureFormat::Rgba8UnormSrgb, kAll}, ones),
                               whole, 2, 3);
    e3.copy_texture_to_texture(dev.create_texture({"never used", 2, 3, TextureFormat::Rgba8Unorm, kAll}), other, 1, 1,
                               1, 2);
    dev.queue().submit(e3.finish());
    EXPECT_EQ(ostrel::testing::read_texture(dev, whole), ones);
    want = ones;
    std::fill_n(want.begin() + 12, 4, 0);
    std::fill_n(want.begin() + 20, 4, 0);
    EXPECT_EQ(ostrel::testing::read_texture(dev, other), want);

    // Larger than the block of zeros, with rows that do not divide it.
    for (const auto& [format, w, h] : {std::tuple{TextureFormat::Rgba8Unorm, 300u, 301u},
                                       std::tuple{TextureFormat::Rgba8UnormSrgb, 1000u, 70u}}) {
        Texture big = dev.create_texture({"big", w, h, format, TextureUsageBinding | TextureUsageCopySrc});
        const std::vector<uint8_t> bytes = ostrel::testing::read_texture(dev, big);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size())) << format_info(format).name;
    }
    Buffer buffer = dev.create_buffer({"big", 600 * 1024 + 3, BufferUsageMapRead | BufferUsageCopyDst});
    bool mapped = false;
    dev.map_read(buffer, [&](Result<void> r) { mapped = r.has_value(); });
    ASSERT_TRUE(dev.poll({.wait = true}));
    ASSERT_TRUE(mapped);
    Result<std::span<const uint8_t>> bytes = dev.mapped_range(buffer);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::count(bytes->begin(), bytes->end(), 0), std::ptrdiff_t(bytes->size()));
    dev.unmap(buffer);
    EXPECT_TRUE(g.errors.empty()) << g.errors[0].message;
}

TEST(Gles, ClearsEncodeForSrgbTargets) {
    Gles g;
    ASSERT_TRUE(g.device) << g.why;
    Device& dev = *g.device;
    Texture lin = dev.create_texture({"lin", 2, 2, TextureFormat::Rgba8Unorm, kAll});
    Texture srgb = dev.create_texture({"srgb", 2, 2, TextureFormat::Rgba8UnormSrgb, kAll});
    CommandEncoder e = dev.create_command_encoder();
    e.begin_render_pass("a", lin, ColorF{0.5, 0.25, 1, 0.5}).end();
    e.begin_render_pass("b", srgb, ColorF{0.5, 0.25, 1, 0.5}).end();
    dev.queue().submit(e.finish());
    std::vector<uint8_t> a = ostrel::testing::read_texture(dev, lin);
    std::vector<uint8_t> b = ostrel::testing::read_texture(dev, srgb);
    EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{128, 64, 255, 128}));
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}),
              (std::vector<int>{ostrel::testing::srgb_byte(0.5), ostrel::testing::srgb_byte(0.25), 255, 128}));
}

// An idle device's poll leaves the driver alone until the device is given work or its
// last answer is old: an error the driver raised meanwhile (made here behind the
// layer's back) is reported by the first poll after either.
TEST(Gles, PollsAskTheDriverAgainAfterNewWorkOrOnceTheLastAnswerIsOld) {
    Gles g;
    ASSERT_TRUE(g.device) << g.why;
    Device& dev = *g.device;
    auto settle = [&] {
        ASSERT_TRUE(dev.poll({.wait = true}).has_value());
        ASSERT_TRUE(dev.poll({.wait = false}).has_value());
    };
    settle();
    ASSERT_TRUE(g.errors.empty());
    glEnable(0x1234);  // not a capability: GL_INVALID_ENUM
    (void)dev.create_sampler({"after the idle answer"});
    ASSERT_TRUE(dev.poll({.wait = false}).has_value());
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_EQ(g.errors[0].message, "OpenGL ES error 0x500");

    settle();
    glEnable(0x1234);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(dev.poll({.wait = false}).has_value());
    ASSERT_EQ(g.errors.size(), 2u);
    EXPECT_EQ(g.errors[1].message, "OpenGL ES error 0x500");
}

}  // namespace
