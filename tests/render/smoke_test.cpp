/*
 * Clears a 16x9 canvas with an empty draw list, presents it, then reads back both the presented
 * frame and the canvas texture. The frame's size is asserted; the first pixel of each is just
 * printed.
 */
#include <gtest/gtest.h>

#include "testing/gpu_model.hpp"

using namespace ostrel;
using namespace ostrel::render;

TEST(Smoke, ClearPresentReadback) {
    std::string why;
    auto r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    RenderTarget canvas = r->create_target_texture(16, 9, "canvas");
    // Logical units are 120 to a texel here, in both directions.
    canvas.logical_width = 1920;
    canvas.logical_height = 1080;
    FrameEncoder f = r->begin_frame();
    std::optional<Color> clear = Color{0.5f, 0.25f, 0, 1};
    r->draw_items(f, canvas, clear, {});
    r->present(std::move(f), canvas);
    std::vector<uint8_t> frame;
    auto info = r->read_back_frame(frame);
    ASSERT_TRUE(info.has_value()) << info.error().chain();
    ASSERT_TRUE(info->has_value());
    EXPECT_EQ(frame.size(), 16u * 9 * 4);
    fmt::print("{} {} {} {}\n", frame[0], frame[1], frame[2], frame[3]);
    auto t = ostrel::testing::read_texture(r->device(), canvas.texture->texture);
    fmt::print("{} {} {} {}\n", t[0], t[1], t[2], t[3]);
}
