// The choice menus as draw lists: the glow sheet's bands, the panel grid, the text
// list's rows on both titles and the layers at the end of the message layers.

#include <cmath>

#include <gtest/gtest.h>

#include "game/choice/choice_draw.hpp"
#include "game/model/message_layers.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace choice_draw_test {
namespace {

constexpr float kLayoutY = 2.4107144f;

// `count` textures told apart by their width (base + index), 40 texels high.
std::vector<render::SharedTexture> parts(render::Renderer& r, size_t count, uint32_t base) {
    std::vector<render::SharedTexture> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(r.create_dynamic_texture(base + i, 40, false, "part"));
    return out;
}

bool is_part(const render::DrawItem& item, uint32_t width) { return item.texture && item.texture->width == width; }

struct MenuFixture : GameFixture {
    explicit MenuFixture(unsigned variant) : GameFixture(variant) {
        use_latin_fonts();
        game->message.window_alpha = 1;
        game->settings.flag13 = true;  // glyphs fade in
    }
    ChoiceState& list(std::vector<std::string> texts) {
        std::vector<ChoiceOption> options;
        for (size_t i = 0; i < texts.size(); ++i) options.push_back({texts[i], int32_t(i), false});
        game->install_choice(ChoiceState::create("F100", ChoiceKind::List, std::move(options)));
        ChoiceState& c = *game->choice;
        c.appear = 1;
        c.phase = kChoiceShown;
        for (size_t i = 0; i < c.reveal.size(); ++i) c.reveal[i] = c.glyph_count(i);
        return c;
    }
    std::vector<render::DrawItem> menu(float alpha = 1) {
        std::vector<render::DrawItem> out;
        game->layout_choice_menu(*renderer, out, alpha);
        return out;
    }
};

float bottom(const render::DrawItem& item) {
    return std::max({item.corners[0][1], item.corners[1][1], item.corners[2][1], item.corners[3][1]});
}

TEST(ChoiceDraw, SheetBandsWithNineOffsetsPerGlyph) {
    MenuFixture f(0);
    ChoiceState& c = f.list({"A", "B", "C"});
    c.top_y = 700;  // laid out low on the page: each option still owns its band
    std::vector<render::DrawItem> items;
    choice_sheet_items(*f.game, *f.renderer, items);
    ASSERT_EQ(items.size(), 27u);
    static constexpr std::array<std::array<float, 2>, 9> kOffsets = {
        {{0, 0}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-1.5f, -1.5f}, {1.5f, -1.5f}, {-1.5f, 1.5f}, {1.5f, 1.5f}}};
    for (size_t i = 0; i < 3; ++i) {
        const render::DrawItem& base = items[9 * i];
        for (size_t k = 0; k < 9; ++k) {
            const render::DrawItem& item = items[9 * i + k];
            EXPECT_NEAR(item.corners[0][0] - base.corners[0][0], kOffsets[k][0], 1e-3) << i << " " << k;
            EXPECT_NEAR(item.corners[0][1] - base.corners[0][1], kOffsets[k][1], 1e-3) << i << " " << k;
            EXPECT_EQ(item.color[3], 1.0f);
            EXPECT_LT(bottom(item), 160.0f * float(i + 1)) << i << " " << k;
        }
        // The glyph's baseline moves from its row to 160 i + ascent + 8 in its band:
        // compared with the same glyph's sprite where the menu lays it out.
        const text::LaidGlyph& g = c.option_glyphs[i].at(0);
        const auto plain = f.game->fonts->glyph_sprite(*f.renderer, g, {1, 1, 1, 1}, 0, 0);
        ASSERT_TRUE(plain);
        EXPECT_NEAR(base.corners[0][0], plain->corners[0][0], 1e-3);
        EXPECT_NEAR(base.corners[0][1], plain->corners[0][1] - g.y + 160.0f * float(i) + 47.88f + 7.9999557f, 1e-2);
    }
    EXPECT_FALSE(c.sheet_dirty);
    choice_sheet_items(*f.game, *f.renderer, items);
    EXPECT_TRUE(items.empty()) << "drawn once per menu";

    MenuFixture second(2);
    second.list({"A"});
    items.push_back(render::DrawItem{});
    choice_sheet_items(*second.game, *second.renderer, items);
    EXPECT_TRUE(items.empty()) << "the first title's only";
}

TEST(ChoiceDraw, PanelGrid) {
    struct Case {
        float appear;
        std::optional<uint64_t> cursor;
        size_t cells;
        std::optional<float> overlay;
    } cases[] = {{0, 3, 0, 1.0f}, {1, 3, 14, std::nullopt}, {0.25f, std::nullopt, 14, 0.75f}};
    for (const auto& c : cases) {
        GameFixture f(0);
        f.game->open_choice("SEWI", "F100");
        f.game->choice->appear = c.appear;
        f.game->choice->cursor = c.cursor;
        f.game->choice_sheet_parts = parts(*f.renderer, 28, 100);
        std::vector<render::DrawItem> list;
        draw_choice_grid(*f.game, *f.renderer, list);
        ASSERT_EQ(list.size(), 1 + c.cells + (c.overlay ? 1 : 0)) << c.appear;
        // A black screen under the cells, a black cover over them while they fade.
        EXPECT_EQ(list.front().texture, f.renderer->white());
        EXPECT_EQ(list.front().color[3], 1.0f);
        EXPECT_EQ(list.front().color[0], 0.0f);
        if (c.overlay) {
            EXPECT_EQ(list.back().texture, f.renderer->white());
            EXPECT_FLOAT_EQ(list.back().color[3], *c.overlay);
        }
        if (c.cells == 0) continue;
        // Cell 8 first (plain part 17) at its place; the highlighted cell last with part 2c.
        EXPECT_TRUE(is_part(list[1], 117));
        EXPECT_FLOAT_EQ(list[1].corners[0][0], 297 * 3.0f);
        EXPECT_NEAR(list[1].corners[0][1], 7 * 2.4107143f, 1e-4);
        EXPECT_FLOAT_EQ(list[1].corners[2][0], 297 * 3.0f + 117);
        const render::DrawItem& last = list[c.cells];
        if (c.cursor)
            EXPECT_TRUE(is_part(last, 106)) << "cell 3 highlighted";
        else
            EXPECT_TRUE(is_part(last, 115)) << "cell 7, plain";
    }

    // A missing part set warns once and leaves the black screen.
    GameFixture f(0);
    f.game->open_choice("SEWI", "F100");
    f.game->choice->appear = 1;
    log::ScopedCapture capture;
    std::vector<render::DrawItem> list;
    draw_choice_grid(*f.game, *f.renderer, list);
    draw_choice_grid(*f.game, *f.renderer, list);
    EXPECT_EQ(list.size(), 2u);
    size_t warnings = 0;
    for (const auto& r : capture.capture().records())
        warnings += r.target == "ostrel::game::choice" && r.message.starts_with("WIK_SEL_PARTS: ");
    EXPECT_EQ(warnings, 1u);
}

TEST(ChoiceDraw, SecondTitleRows) {
    MenuFixture f(2);
    f.game->window_parts = parts(*f.renderer, 7, 10);
    f.game->window_parts.push_back(f.renderer->create_dynamic_texture(1536, 1024, false, "buttons"));
    ChoiceState& c = f.list({"One", "Two", "Three"});
    c.cursor = 1;
    auto check = [&](const std::vector<render::DrawItem>& items, size_t highlighted_rect, float alpha) {
        const auto rows = choice_layout_positions(c);
        ASSERT_GE(items.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const render::DrawItem& b = items[i];
            ASSERT_TRUE(is_part(b, 1536));
            const float X = (rows[i].first + 320) * 3;
            const float w = 1476 * 0.42333f * 3, h = 104 * 0.41481f * kLayoutY;
            EXPECT_NEAR(b.corners[0][0], X - w / 2, 1e-2);
            EXPECT_NEAR(b.corners[1][0], X + w / 2, 1e-2);
            EXPECT_NEAR(b.corners[0][1], (rows[i].second + 22) * kLayoutY, 1e-3);
            EXPECT_NEAR(b.corners[2][1] - b.corners[0][1], h, 1e-2);
            const float want_top = i == 1 ? std::array<float, 6>{44, 172, 364, 492, 684, 812}[highlighted_rect] : 44;
            EXPECT_FLOAT_EQ(b.uvs[0][1], want_top / 1024) << i;
            EXPECT_FLOAT_EQ(b.color[3], alpha);
        }
        // Then the glyphs of every row, each row centred on its button.
        ASSERT_EQ(items.size(), 3u + 3 + 3 + 5);
        const float X0 = (rows[0].first + 320) * 3;
        EXPECT_LT(items[3].corners[0][0], X0);
        EXPECT_GT(items[5].corners[1][0], X0);
        EXPECT_FLOAT_EQ(items[3].color[3], std::floor(alpha * 255) / 255);
    };
    check(f.menu(), 2, 1.0f);
    c.phase = kChoiceClosing;
    c.appear = 0.5f;
    check(f.menu(), 4, 0.5f);
    EXPECT_TRUE(f.menu(0).empty()) << "a hidden window shows no menu";
}

TEST(ChoiceDraw, FirstTitleRows) {
    MenuFixture f(0);
    ChoiceState& c = f.list({"Yes", "No"});
    // Without parts or glow only the texts are drawn.
    EXPECT_EQ(f.menu().size(), 5u);
    EXPECT_TRUE(f.game->choice_parts && f.game->choice_parts->empty()) << "the failed load is kept";

    f.game->choice_parts = parts(*f.renderer, 6, 100);
    f.game->choice_glow_target = f.renderer->create_render_target(1920, 1080, "choice glow");
    c.cursor = 1;
    c.previous_cursor = 0;
    c.highlight = 0.25f;
    c.pulse = 0.5f;
    const float M = 47.88f, P = 81.0f;
    auto items = f.menu(0.8f);
    // backdrop, "Yes", halo 0, "No", halo 1, bar, marker
    ASSERT_EQ(items.size(), 1u + 3 + 1 + 2 + 1 + 2);
    EXPECT_TRUE(is_part(items[0], 105));
    EXPECT_FLOAT_EQ(items[0].color[3], 0.8f);
    EXPECT_EQ(items[1].blend, render::BlendMode::Alpha);
    EXPECT_FLOAT_EQ(items[1].color[3], std::floor(0.8f * 255) / 255);
    const render::DrawItem& halo0 = items[4];
    EXPECT_EQ(halo0.texture, f.game->choice_glow_target.texture);
    EXPECT_EQ(halo0.kind, render::ShaderKind::ForceAlpha);
    EXPECT_EQ(halo0.blend, render::BlendMode::Add);
    EXPECT_FLOAT_EQ(halo0.color[3], 0.75f * 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(halo0.color[0], 0.43922f);
    EXPECT_NEAR(halo0.corners[0][0], (88 - 5.3333f) * 3, 1e-3);
    EXPECT_NEAR(halo0.corners[0][1], c.top_y - M - 7.999956f, 1e-3);
    EXPECT_NEAR(halo0.corners[2][1] - halo0.corners[0][1], 160, 1e-3);
    EXPECT_EQ(items[5].blend, render::BlendMode::Add) << "the cursor row's text adds";
    const render::DrawItem& halo1 = items[7];
    EXPECT_FLOAT_EQ(halo1.color[3], 0.25f * 0.8f * 0.5f);
    EXPECT_NEAR(halo1.uvs[0][1], 160.0f / 1080, 1e-6);
    EXPECT_NEAR(halo1.uvs[3][1], 160.0f / 1080 + 0.14814815f, 1e-6);
    const render::DrawItem& bar = items[8];
    EXPECT_TRUE(is_part(bar, 102));
    EXPECT_NEAR(bar.corners[1][0] - bar.corners[0][0], (0.25f * 0.9f + 0.1f) * 102, 1e-3);
    EXPECT_NEAR(bar.corners[0][1], c.top_y + P - M + 28.000446f, 1e-3);
    const render::DrawItem& marker = items[9];
    EXPECT_TRUE(is_part(marker, 104));
    EXPECT_FLOAT_EQ(marker.color[3], 0.5f * 0.8f);

    // Closing: the confirmed row alone, then the flourish, the flash and the streak.
    c.phase = kChoiceClosing;
    c.close_timer = 1;
    c.highlight = 1;
    items = f.menu();
    ASSERT_EQ(items.size(), 1u + 2 + 1 + 1 + 1 + 3);
    const render::DrawItem& flourish = items[6];
    EXPECT_TRUE(is_part(flourish, 103));
    EXPECT_FLOAT_EQ(flourish.color[0], 1.0f);
    // s = 0 at the start of the close: a tenth of its size, centred on the row.
    const float cx = (flourish.corners[0][0] + flourish.corners[2][0]) / 2;
    const float cy = (flourish.corners[0][1] + flourish.corners[2][1]) / 2;
    EXPECT_NEAR(cx, 258, 1e-3);
    EXPECT_NEAR(cy, c.top_y - M + 58.999825f + P, 1e-3);
    EXPECT_NEAR(flourish.corners[1][0] - flourish.corners[0][0], 10.3f, 1e-3);
    EXPECT_TRUE(is_part(items[7], 100));
    EXPECT_TRUE(is_part(items[8], 101));
    EXPECT_FLOAT_EQ(items[8].color[1], 0.75f);
    EXPECT_NEAR(items[8].corners[0][1], c.top_y - M - 911.009f + P, 1e-3);
}

// Option glyphs take the colour of their colour index, by title: index 3 is 101010 on
// the first title and 009dff on the second; index 5 is the first title's blue, index 4
// the second's yellow.
TEST(ChoiceDraw, OptionGlyphsTakeTheirColourIndex) {
    struct Case {
        unsigned variant;
        const char* text;
        render::Color first, second;
    } cases[] = {{0, "@c3A@c5B", {16 / 255.0f, 16 / 255.0f, 16 / 255.0f, 1}, {0, 0, 1, 1}},
                 {2, "@c3A@c4B", {0, 157 / 255.0f, 1, 1}, {1, 1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        MenuFixture f(c.variant);
        f.game->window_parts.clear();  // the second title's sample set carries a button part
        f.list({c.text});
        // Without parts, buttons or glow, the menu is the two glyphs.
        const auto items = f.menu();
        ASSERT_EQ(items.size(), 2u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(items[0].color[k], c.first[k]) << k;
            EXPECT_FLOAT_EQ(items[1].color[k], c.second[k]) << k;
        }
    }
}

// The panel grid, the tea-time rows and the timed-jump gauge close the message layers,
// also while the window is hidden.
TEST(ChoiceDraw, LastLayersOfTheMessageLayers) {
    for (float window : {0.0f, 1.0f}) {
        GameFixture f(2);
        f.game->message.window_alpha = window;
        f.game->open_choice("SEWI", "F100");
        f.game->choice->appear = 1;
        f.game->choice_sheet_parts.emplace();
        f.game->open_teatime(8);
        f.game->teatime->shown = true;
        f.game->teatime->alpha = 1;
        f.game->teatime->rows[0].alpha = 1;
        f.game->teatime->parts = parts(*f.renderer, 9, 448);
        f.game->pending_jump = 3;
        f.game->pending_jump_arg = 0;
        f.game->pending_jump_frames = 90;
        const auto items = draw_message_layers(*f.game, *f.renderer);
        ASSERT_GE(items.size(), 4u) << window;
        const size_t n = items.size();
        EXPECT_EQ(items[n - 4].texture, f.renderer->white()) << "the grid's black screen";
        EXPECT_TRUE(is_part(items[n - 3], 454)) << "tea-time row 0";
        EXPECT_FLOAT_EQ(items[n - 1].corners[0][0], 1740.0f) << "the gauge";
    }
}

}  // namespace
}  // namespace choice_draw_test
}  // namespace ostrel::game::test
