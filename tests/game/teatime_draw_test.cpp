// The tea-time layer and the timed-jump gauge as draw lists.

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/choice/teatime_draw.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace teatime_draw_test {
namespace {

// Calls the draw functions for the tea-time selection and the timed-jump gauge and checks the
// items they append: texture, corners, texture coordinates and colour. ShownSelection puts a
// visible selection with ready-made part textures in place, so the strip and banner tests need no
// image loading, while the missing-parts test lets loading fail. The tests set row, banner and
// jump state directly and do not advance time. Vertical layout positions are in a space 448 units
// high, and this factor, 1080 / 448, converts them to screen pixels.
constexpr float kLayoutY = 2.4107143f;

// A selection shown at `alpha` with nine parts of distinct sizes (part i is 448 + i texels
// wide and 480 high; the banner part 8 is 300x100).
struct ShownSelection : GameFixture {
    // Filling the parts beforehand matters: a draw that finds them unset tries to load the set
    // itself. The distinct widths make the texture coordinates differ from part to part, so a
    // strip cut from the wrong part is noticed.
    explicit ShownSelection(float alpha = 1.0f) : GameFixture(2) {
        game->open_teatime(8);
        TeaTimeState& t = *game->teatime;
        t.shown = true;
        t.alpha = alpha;
        t.parts.emplace();
        for (uint32_t i = 0; i < 9; ++i) {
            const uint32_t w = i == 8 ? 300 : 448 + i, h = i == 8 ? 100 : 480;
            const std::vector<uint8_t> rgba(size_t(w) * h * 4, 255);
            t.parts->push_back(renderer->create_texture(w, h, {render::PixelKind::Rgba8, rgba}, "part"));
        }
    }
    std::vector<render::DrawItem> draw() {
        std::vector<render::DrawItem> list;
        draw_teatime_layer(*game, *renderer, list);
        return list;
    }
};

TEST(TeaTimeDraw, RowStrips) {
    // The selection's own alpha of 0.5 does not dim the strips: the expected alphas are those of
    // the rows.
    ShownSelection f(0.5f);
    TeaTimeState& t = *f.game->teatime;
    t.rows[0] = {1, 0, 0.75f, 0.0f, 0};  // highlighted
    t.rows[1] = {4, 1, 1.0f, 0.5f, 0};   // flashing, cross-fading from highlighted
    t.rows[2] = {0, 0, 0.0f, 1.0f, 0};   // not yet shown
    t.rows[3] = {0, 0, 1.0f, 0.5f, 0};   // the same kind twice: one strip
    const auto list = f.draw();
    ASSERT_EQ(list.size(), 4u);
    struct Want {
        size_t part, row;
        float offset, alpha;
    } want[] = {{6, 0, 128, 0.75f}, {0, 1, 16, 1.0f}, {0, 1, 128, 0.5f}, {4, 3, 240, 1.0f}};
    static constexpr float kTops[] = {218.1926f, 264.6519f, 311.1111f, 361.7185f};
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& item = list[i];
        const auto& w = want[i];
        const render::GpuTexture& tex = *t.parts->at(w.part);
        EXPECT_EQ(item.texture, t.parts->at(w.part)) << i;
        const float y0 = kTops[w.row] * kLayoutY;
        EXPECT_EQ(item.corners[0][0], 1527.99f) << i;
        EXPECT_EQ(item.corners[0][1], y0) << i;
        EXPECT_EQ(item.corners[2][0], 1935.99f) << i;
        EXPECT_EQ(item.corners[2][1], y0 + 88) << i;
        EXPECT_FLOAT_EQ(item.uvs[0][0], 16.0f / float(tex.width)) << i;
        // The strip covers texels 16 to 424, 408 wide and 88 high, which is also its size on
        // screen, so it is drawn unscaled.
        EXPECT_FLOAT_EQ(item.uvs[2][0], 424.0f / float(tex.width)) << i;
        EXPECT_FLOAT_EQ(item.uvs[0][1], w.offset / 480.0f) << i;
        EXPECT_FLOAT_EQ(item.uvs[2][1], (w.offset + 88) / 480.0f) << i;
        EXPECT_EQ(item.color, (render::Color{1, 1, 1, w.alpha})) << i;
        EXPECT_EQ(item.kind, render::ShaderKind::Sprite);
        EXPECT_EQ(item.blend, render::BlendMode::Alpha);
    }

    // The second page takes the next part of each row; a part beyond the set leaves the row out.
    t.alt_page = true;
    // Seven parts leave indices 0 to 6. Row 0 would now need part 7 and drops out, leaving two
    // strips for row 1 and one for row 3.
    t.parts->resize(7);
    const auto page = f.draw();
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].texture, t.parts->at(1));
    EXPECT_EQ(page[2].texture, t.parts->at(5));

    // Nothing while hidden or faded out.
    t.alpha = 0;
    EXPECT_TRUE(f.draw().empty());
    t.alpha = 1;
    t.shown = false;
    EXPECT_TRUE(f.draw().empty());
}

TEST(TeaTimeDraw, Banner) {
    // The banner rises from the bottom edge over 36 frames by 46.459 layout units: at frame 1 by
    // 46.459 / 36 = 1.2905, at 36 by the full amount, (448 - 46.459) * 2.4107 = 968. Unlike the
    // strips it takes on the selection's alpha, 0.8, and at frame 234 it has faded to half of
    // that.
    struct Case {
        float n;
        std::optional<float> y;
        float alpha;
    } cases[] = {
        {0.5f, std::nullopt, 0},
        {1, (448.0f - 1.2905278f) * kLayoutY, 0.8f},
        {35, (448.0f - 46.459f * 35.0f / 36.0f) * kLayoutY, 0.8f},
        {36, 968.0001f, 0.8f},
        {215, 968.0001f, 0.8f},
        {234, 968.0001f, 0.4f},
    };
    for (const auto& c : cases) {
        ShownSelection f(0.8f);
        TeaTimeState& t = *f.game->teatime;
        t.banner_state = 1;
        t.banner_frames = c.n;
        const auto list = f.draw();
        if (!c.y) {
            EXPECT_TRUE(list.empty()) << c.n;
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << c.n;
        EXPECT_EQ(list[0].texture, t.parts->at(8));
        EXPECT_FLOAT_EQ(list[0].corners[0][1], *c.y) << c.n;
        EXPECT_EQ(list[0].corners[0][0], 1200.0f);
        EXPECT_EQ(list[0].corners[2][0], 1500.0f);
        EXPECT_FLOAT_EQ(list[0].corners[2][1], *c.y + 100.0f) << c.n;
        EXPECT_FLOAT_EQ(list[0].color[3], c.alpha) << c.n;
        EXPECT_EQ(list[0].uvs[2], (render::Point{1, 1}));
    }
    // No banner without its state or its part.
    ShownSelection f;
    f.game->teatime->banner_frames = 40;
    EXPECT_TRUE(f.draw().empty());
    f.game->teatime->banner_state = 1;
    // Eight parts end at index 7, so the banner's part 8 is gone although its state is set.
    f.game->teatime->parts->resize(8);
    EXPECT_TRUE(f.draw().empty());
}

// A set that cannot be loaded warns once and the layer goes on without images.
TEST(TeaTimeDraw, MissingParts) {
    GameFixture f(2);
    f.game->open_teatime(8);
    f.game->teatime->shown = true;
    f.game->teatime->alpha = 1;
    // A visible row makes sure that the empty list comes from the missing images and not from
    // there being nothing to draw.
    f.game->teatime->rows[0].alpha = 1;
    log::ScopedCapture capture;
    std::vector<render::DrawItem> list;
    draw_teatime_layer(*f.game, *f.renderer, list);
    // The second draw finds the parts set but empty, which marks a failed load, so it neither
    // tries again nor repeats the warning.
    draw_teatime_layer(*f.game, *f.renderer, list);
    EXPECT_TRUE(list.empty());
    size_t warnings = 0;
    for (const auto& r : capture.capture().records())
        if (r.level == log::Level::Warn && r.target == "ostrel::game::teatime" && r.message.starts_with("TEATIME_PARTS: "))
            ++warnings;
    EXPECT_EQ(warnings, 1u);
    ASSERT_TRUE(f.game->teatime->parts);
    EXPECT_TRUE(f.game->teatime->parts->empty());
}

TEST(TeaTimeDraw, TimedJumpGauge) {
    // The black bar's left edge is at 1644 + 192 * n / 180, with n cut to whole frames: 1 and 1.9
    // both give 1645.0667, and 90 gives 1740. At 180 it meets the right edge at 1836; the bar then
    // has no width but is still in the list.
    struct Case {
        float frames;
        std::optional<float> x;  // none: no gauge
    } cases[] = {{0.5f, std::nullopt}, {1, 1645.0667f}, {1.9f, 1645.0667f}, {90, 1740}, {180, 1836}};
    for (const auto& c : cases) {
        GameFixture f(2);
        f.game->pending_jump = 4;
        f.game->pending_jump_arg = 0;
        f.game->pending_jump_frames = c.frames;
        std::vector<render::DrawItem> list;
        draw_timed_jump_gauge(*f.game, *f.renderer, list);
        if (!c.x) {
            EXPECT_TRUE(list.empty()) << c.frames;
            continue;
        }
        ASSERT_EQ(list.size(), 2u) << c.frames;
        EXPECT_EQ(list[0].texture, f.renderer->white());
        EXPECT_EQ(list[0].corners[0], (render::Point{1640, 1020}));
        EXPECT_EQ(list[0].corners[2], (render::Point{1840, 1060}));
        EXPECT_EQ(list[0].color, (render::Color{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_NEAR(list[1].corners[0][0], *c.x, 0.001f) << c.frames;
        EXPECT_EQ(list[1].corners[0][1], 1024.0f);
        EXPECT_NEAR(list[1].corners[2][0], 1836.0f, 0.001f) << c.frames;
        EXPECT_EQ(list[1].corners[2][1], 1056.0f);
        EXPECT_EQ(list[1].color, (render::Color{0, 0, 0, 1}));
    }
    // No gauge without a pending jump or with a negative argument.
    GameFixture f(2);
    f.game->pending_jump_frames = 90;
    f.game->pending_jump_arg = 0;
    // Both calls append to the same list, so one check at the end covers the two conditions.
    std::vector<render::DrawItem> list;
    draw_timed_jump_gauge(*f.game, *f.renderer, list);
    f.game->pending_jump = 4;
    f.game->pending_jump_arg = -1;
    draw_timed_jump_gauge(*f.game, *f.renderer, list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace teatime_draw_test
}  // namespace ostrel::game::test
