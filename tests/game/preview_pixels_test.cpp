// Save-slot pictures read back from the GLES backend (llvmpipe) against the CPU model: a
// stage of solid regions drawn at 256x144 and reduced to 248x140 with the linear filter.

#include <gtest/gtest.h>

#include "game/frame/compose.hpp"
#include "testing/canvas_model.hpp"
#include "tests/game/pixel_game.hpp"

namespace ostrel::game {
namespace preview_pixels_test {
namespace {

using render::BlendMode;
using testing::CanvasModel;
using testing::Rgba;

constexpr uint32_t kW = 248, kH = 140;

struct PreviewGame : test::PixelGame {
    PreviewGame() : PixelGame(64, 36) {}
    // The rendered picture of a request, read back; empty when it was not rendered.
    std::vector<uint8_t> picture(uint64_t id, std::vector<SavedLayer> layers) {
        game->previews.queue.push_back({std::move(layers), id, std::nullopt});
        compose_game_frame(*game, *renderer, {});
        const render::SharedTexture t = game->previews.picture(id);
        if (!t) return {};
        return testing::read_texture(renderer->device(), t->texture);
    }
};

// A colour fill over the logical rectangle (x, y, w, h): the fill is 2304x1296 logical
// units around the layer's position, which is in 480x272 layout units.
SavedLayer region(float x, float y, float w, float h, const Rgb& colour, int32_t priority, float alpha = 1) {
    SavedLayer s;
    s.empty = false;
    s.fill = {1, colour};
    s.x = (x + w / 2) / 4.0f;
    s.y = (y + h / 2) / 3.9705882f;
    s.scale_x = w / 2304.0f;
    s.scale_y = h / 1296.0f;
    s.alpha = alpha;
    s.priority = priority;
    return s;
}

void draw_region(CanvasModel& m, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const Rgb& c) {
    m.draw(x0, y0, x1, y1, Rgba{1, 1, 1, 1}, {c[0], c[1], c[2], 1}, BlendMode::Alpha);
}

// The 256x144 scratch picture reduced as the preview draws it.
std::vector<uint8_t> reduced(const CanvasModel& scratch) {
    CanvasModel out(kW, kH);
    out.clear({0, 0, 0, 1});
    out.draw(scratch.resampled(kW, kH), {1, 1, 1, 1}, BlendMode::Alpha);
    return out.stored();
}

TEST(PreviewPixels, SolidRegionsMatchTheReducedModel) {
    PreviewGame g;
    REQUIRE_GLES(g);
    const Rgb a{0.2f, 0.3f, 0.4f}, b{0.9f, 0.1f, 0.1f}, c{0.1f, 0.8f, 0.3f};
    // Logical units on multiples of 7.5, so that every edge falls between pixels of the
    // 256x144 scratch target.
    const std::vector<uint8_t> got = g.picture(
        1, {region(0, 0, 1920, 1080, a, 1), region(0, 0, 960, 540, b, 2), region(1200, 450, 600, 600, c, 3),
            region(0, 0, 1920, 1080, {1, 1, 1}, 4, 0.0f)});
    ASSERT_EQ(got.size(), size_t(kW) * kH * 4);
    CanvasModel scratch(256, 144);
    scratch.clear({0, 0, 0, 1});
    draw_region(scratch, 0, 0, 256, 144, a);
    draw_region(scratch, 0, 0, 128, 72, b);
    draw_region(scratch, 160, 60, 240, 140, c);
    const std::string diff = testing::compare_images("preview_regions", kW, kH, got, reduced(scratch), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST(PreviewPixels, FilteredStagesAreBlackAndTheLaterPictureOfAnIdStays) {
    PreviewGame g;
    REQUIRE_GLES(g);
    const std::vector<uint8_t> black = g.picture(1, {region(0, 0, 1920, 1080, {1, 1, 1}, 1, 0.0f)});
    std::vector<uint8_t> opaque_black(size_t(kW) * kH * 4, 0);
    for (size_t i = 3; i < opaque_black.size(); i += 4) opaque_black[i] = 255;
    EXPECT_TRUE(black == opaque_black);

    const Rgb red{1, 0, 0}, blue{0, 0, 1};
    g.game->previews.queue.push_back({{region(0, 0, 1920, 1080, red, 1)}, 9, std::nullopt});
    const std::vector<uint8_t> got = g.picture(9, {region(0, 0, 1920, 1080, blue, 1)});
    CanvasModel scratch(256, 144);
    scratch.clear({0, 0, 0, 1});
    draw_region(scratch, 0, 0, 256, 144, blue);
    const std::string diff = testing::compare_images("preview_same_id", kW, kH, got, reduced(scratch), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace preview_pixels_test
}  // namespace ostrel::game
