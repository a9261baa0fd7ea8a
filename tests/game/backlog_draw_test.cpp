// The backlog screens' drawing as data: the second title's row widths, layouts, "@z"
// states and draw items, and the first title's filed pages laid out again.

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "game/model/backlog_draw.hpp"
#include "game_fixture.hpp"
#include "testing/fixtures.hpp"
#include "testing/title_tables_writer.hpp"
#include "text/font_set.hpp"

namespace ostrel::game::test {
namespace {

// A game with DejaVu Sans as its message fonts, 72 window parts told apart by their
// width (100 + index) and the fixture window styles. The line metrics are the defaults
// (ascent 41, height 50), so that the pitches below are worked by hand.
struct BacklogFixture : GameFixture {
    explicit BacklogFixture(unsigned variant) : GameFixture(variant) {
        use_drawing_fonts_and_parts();
        set_font_metric_globals(FontMetricGlobals{});
        game->assets->title_tables.window_styles = testing::fixture_window_styles();
        game->settings.flag9 = false;  // outline all text: off
    }
    std::vector<render::DrawItem> of_kind(const std::vector<render::DrawItem>& items, render::ShaderKind kind) {
        std::vector<render::DrawItem> out;
        for (const auto& item : items)
            if (item.kind == kind) out.push_back(item);
        return out;
    }
    // Items drawn with window part `index`.
    size_t with_part(const std::vector<render::DrawItem>& items, uint32_t index) {
        return size_t(std::count_if(items.begin(), items.end(), [&](const render::DrawItem& item) {
            return item.texture && item.texture->width == 100 + index && item.texture->height == 200;
        }));
    }
};

TEST(BacklogRows, WidthByWindowStyle) {
    struct Case {
        int32_t style;
        bool english;
        float width;
    };
    const Case cases[] = {
        {2, false, 392}, {22, false, 430},  // trunc(489.76669 x 0.87838)
        {3, false, 230}, {98, false, 235}, {99, false, 392}, {-1, false, 392}, {22, true, 448}, {2, true, 448},
    };
    const auto styles = testing::fixture_window_styles();
    for (const Case& c : cases) {
        const WindowStyleSource source{2, c.english, styles};
        EXPECT_EQ(backlog_row_width(source, c.style), c.width) << c.style << " " << c.english;
    }
    EXPECT_EQ(backlog_row_width(WindowStyleSource{2, false, {}}, 22), 392);  // no style table
}

TEST(BacklogRows, MarkerStatePerKeyAndText) {
    BacklogFixture f(2);
    Game& g = *f.game;
    struct Step {
        uint64_t key;
        const char* text;
        uint8_t state;
    };
    const Step steps[] = {
        {30, "first@z", 1},   {30, "first@z", 1},  // the same text keeps its state
        {30, "second@z", 0},  {30, "plain", 2},    {31, "other@z", 1},
        {63, "last@z", 1},    {64, "beyond@z", 0},  // keys 63 and above share bit 63
        {1000, "far@z", 0},   {1000, "far", 2},
    };
    for (const Step& s : steps) EXPECT_EQ(g.entry_marker_state(s.key, s.text), s.state) << s.key << " " << s.text;
    EXPECT_EQ(g.message.z_marker_mask, (uint64_t(1) << 30) | (uint64_t(1) << 31) | (uint64_t(1) << 63));
}

TEST(BacklogRows, LayoutSizesPitchesAndLines) {
    BacklogFixture f(2);
    Game& g = *f.game;
    const BacklogTextStyle normal = backlog_text_style(false, false, 392, false, 2);
    const BacklogTextLayout one = g.layout_backlog_text("AB", normal, 10, 20);
    ASSERT_EQ(one.glyphs.size(), 2u);
    EXPECT_EQ(one.line_count, 1);
    const float v = 60 * 0.702f;
    EXPECT_FLOAT_EQ(one.glyphs[0].size, v);
    EXPECT_FLOAT_EQ(one.glyphs[0].x, 30);
    EXPECT_FLOAT_EQ(one.glyphs[0].y, 20 * 2.4107143f + 42 * v / 40);

    // Each line one pitch lower: 50 x 42.12 / 40 + 14 - 6 = 60.65, less 8 for a marked row
    // and 8 for a framed one.
    const struct {
        bool framed;
        uint8_t marker;
        float pitch;
    } pitches[] = {{false, 2, 52.65f}, {false, 0, 60.65f}, {true, 1, 44.65f}};
    for (const auto& [framed, marker, p] : pitches) {
        const BacklogTextStyle s = backlog_text_style(false, false, 392, framed, marker);
        const BacklogTextLayout two = g.layout_backlog_text("A^B^C", s, 0, 0);
        ASSERT_EQ(two.glyphs.size(), 3u);
        EXPECT_EQ(two.line_count, 3);
        EXPECT_EQ(two.line_indices, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_NEAR(two.glyphs[2].y - two.glyphs[0].y, 2 * p, 1e-3);
    }

    // A text of ruby alone holds no line.
    const BacklogTextLayout ruby = g.layout_backlog_text("<|ab>", normal, 0, 0);
    ASSERT_FALSE(ruby.glyphs.empty());
    for (const auto& glyph : ruby.glyphs) EXPECT_EQ(glyph.ruby, 1);
    EXPECT_EQ(ruby.line_count, 0);
}

TEST(BacklogRows, RowsOfMoreThanFourLinesAreLaidOutCompact) {
    BacklogFixture f(2);
    Game& g = *f.game;
    // Pitches of an unmarked row (marker state 2 takes 8): normal 50 x 42.12 / 40 + 14 - 6
    // - 8 = 52.65; compact (size 60 x 0.588 = 35.28) 50 x 35.28 / 40 + 14 - 10 - 8 = 40.1,
    // framed 8 less. The first glyph of the first line to that of the last.
    struct Case {
        const char* text;
        int32_t style;
        size_t glyphs;
        float span;
    };
    const Case cases[] = {
        {"one^two^three^four", 0, 15, 3 * 52.65f},
        {"one^two^three^four^five", 0, 19, 4 * 40.1f},
        {"one^two^three^four^five^six^seven^eight^nine", 22, 36, 8 * 32.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BacklogRow row;
        row.message_text = c.text;
        row.window_style = c.style;
        const auto items = g.backlog_row_draw_items(*f.renderer, row, 0, 12, 34, 1);
        const auto sprites = f.of_kind(items, render::ShaderKind::Text);
        ASSERT_EQ(sprites.size(), c.glyphs);
        EXPECT_NEAR(sprites.back().corners[0][1] - sprites.front().corners[0][1], c.span, 1e-3);
    }
}

TEST(BacklogRows, DrawItemsFollowTheLineLimitAndTheOutlineOption) {
    BacklogFixture f(2);
    Game& g = *f.game;
    const BacklogTextLayout layout = g.layout_backlog_text("AB^CD^EF", backlog_text_style(false, false, 392, false, 2), 0, 0);
    ASSERT_EQ(layout.line_count, 3);
    EXPECT_EQ(f.of_kind(g.backlog_text_draw_items(*f.renderer, layout, false, "", 1, -1), render::ShaderKind::Text).size(), 6u);
    EXPECT_EQ(f.of_kind(g.backlog_text_draw_items(*f.renderer, layout, false, "", 1, 2), render::ShaderKind::Text).size(), 4u);
    EXPECT_TRUE(g.backlog_text_draw_items(*f.renderer, layout, false, "", 1, 0).empty());

    // Alpha in 255ths; glyph colours of the second title (index 5 is white there).
    const BacklogTextLayout coloured = g.layout_backlog_text("@c3A@c4B", backlog_text_style(false, false, 392, false, 2), 0, 0);
    auto items = g.backlog_text_draw_items(*f.renderer, coloured, false, "", 0.5f, -1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FLOAT_EQ(items[0].color[3], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(items[0].color[2], 1.0f);  // 009dff
    EXPECT_FLOAT_EQ(items[1].color[0], 1.0f);  // ffff00
    EXPECT_FLOAT_EQ(items[1].color[2], 0.0f);

    // With the outline option the glyphs are bordered in the raw text's line colour.
    g.settings.flag9 = true;
    items = g.backlog_text_draw_items(*f.renderer, layout, false, "@c5text", 1, -1);
    ASSERT_EQ(items.size(), 6u);
    for (const auto& item : items) EXPECT_EQ(item.hx[0], float(0x003366));
    items = g.backlog_text_draw_items(*f.renderer, layout, false, "plain", 1, -1);  // no outline colour: black
    for (const auto& item : items) EXPECT_EQ(item.hx[0], 0.0f);
}

TEST(BacklogPages, IndexZeroIsTheNewestPage) {
    BacklogFixture f(0);
    Game& g = *f.game;
    EXPECT_TRUE(g.build_backlog_page_draw_list(*f.renderer, 0).empty());
    g.message.backlog_pages.push_back({1, 2, {"AAA"}, {0}, false});
    g.message.backlog_pages.push_back({3, 4, {"B"}, {0}, false});
    EXPECT_EQ(f.of_kind(g.build_backlog_page_draw_list(*f.renderer, 0), render::ShaderKind::Text).size(), 1u);
    EXPECT_EQ(f.of_kind(g.build_backlog_page_draw_list(*f.renderer, 1), render::ShaderKind::Text).size(), 3u);
    EXPECT_TRUE(g.build_backlog_page_draw_list(*f.renderer, 2).empty());
    EXPECT_TRUE(g.build_backlog_page_draw_list(*f.renderer, UINT64_MAX).empty());
}

// The y of the first glyph of each line of a one-page backlog.
std::vector<float> line_ys(BacklogFixture& f, std::vector<std::string> lines, std::vector<int32_t> gaps) {
    Game& g = *f.game;
    g.message.backlog_pages = {{1, 2, std::move(lines), std::move(gaps), false}};
    std::vector<float> ys;
    float last = -1;
    for (const auto& item : f.of_kind(g.build_backlog_page_draw_list(*f.renderer, 0), render::ShaderKind::Text)) {
        const float y = item.corners[3][1];
        if (ys.empty() || std::abs(y - last) > 1) ys.push_back(y);
        last = y;
    }
    return ys;
}

TEST(BacklogPages, LineGapsAndContinuations) {
    for (const unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        BacklogFixture f(variant);
        // The default box's pitch: 24 + 50 x 45.6 / 40 = 81, or 23 + 50 x 44.4 / 40 = 78.5.
        const float p = variant == 0 ? 81.0f : 78.5f;
        const auto plain = line_ys(f, {"A", "B"}, {0, 0});
        ASSERT_EQ(plain.size(), 2u);
        EXPECT_NEAR(plain[1] - plain[0], p, 0.01);
        // Gap 2 adds two rows; gap 63 comes one row above the normal next row.
        EXPECT_NEAR(line_ys(f, {"A", "B"}, {0, 2})[1] - plain[1], 2 * p, 0.01);
        const auto high = line_ys(f, {"A", "B"}, {0, 63});
        ASSERT_EQ(high.size(), 1u);  // the same row as the first line
        // A continuation goes on after the previous line on its row; one that does not
        // fit moves down one row more.
        EXPECT_EQ(line_ys(f, {"A", "@xB"}, {0, 0}).size(), 1u);
        // Lines of k W's end anywhere along the row: after each the continuation shares
        // the row (one row above a plain next line), wraps inside its own layout when it
        // starts near the edge (the plain line's row), or, starting at or past the edge,
        // goes one row below the plain line.
        std::set<int> shifts;
        for (size_t k = 1; k <= 60; ++k) {
            const auto wide = line_ys(f, {std::string(k, 'W'), "@xB"}, {0, 0});
            const auto wide_plain = line_ys(f, {std::string(k, 'W'), "B"}, {0, 0});
            const float shift = (wide.back() - wide_plain.back()) / p;
            EXPECT_NEAR(shift, std::round(shift), 1e-4) << k;
            shifts.insert(int(std::round(shift)));
        }
        EXPECT_TRUE(shifts.contains(-1) && shifts.contains(1));
        EXPECT_TRUE(std::all_of(shifts.begin(), shifts.end(), [](int s) { return s >= -1 && s <= 1; }));
    }
}

TEST(BacklogPages, LineAndGlyphColoursPerTitle) {
    for (const unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        BacklogFixture f(variant);
        Game& g = *f.game;
        // "@c6" is the first title's outline colour 0 (ff0000), "@c5" the second's (003366).
        g.message.backlog_pages = {{1, 2, {variant == 0 ? "@c6A" : "@c5A", "B"}, {0, 0}, false}};
        const auto items = f.of_kind(g.build_backlog_page_draw_list(*f.renderer, 0), render::ShaderKind::Text);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].hx[0], float(variant == 0 ? 0xFF0000 : 0x003366));
        EXPECT_EQ(items[1].hx[0], 0.0f);

        // Glyph colour index 5: blue on the first title, white on the second.
        text::LaidGlyph glyph;
        glyph.code = 'A';
        glyph.size = 40;
        glyph.x = 100;
        glyph.y = 100;
        glyph.colour = 5;
        render::DrawLists lists;
        g.glyph_sprite(*f.renderer, *g.fonts, glyph, lists, 0, 0.5f);
        std::vector<render::DrawItem> out;
        lists.append_to(out);
        ASSERT_EQ(out.size(), 1u);
        const render::Color expected = variant == 0 ? render::Color{0, 0, 1, 0.5f} : render::Color{1, 1, 1, 0.5f};
        EXPECT_EQ(out[0].color, expected);
    }
}

TEST(BacklogRows, DashPiecesFollowTheOutlineOptionAndNeedTheirTexture) {
    BacklogFixture f(2);
    Game& g = *f.game;
    BacklogTextLayout layout;
    text::LaidGlyph dash;
    dash.kind = 1;
    dash.icon_cells = 2;
    dash.size = 40;
    layout.glyphs = {dash, dash};
    layout.glyphs[1].icon_cells = 0;  // no run: no piece
    layout.line_indices = {0, 0};
    layout.line_count = 1;
    for (const bool outline : {false, true}) {
        g.settings.flag9 = outline;
        const auto items = g.backlog_text_draw_items(*f.renderer, layout, false, "", 0.25f, -1);
        const uint32_t part = outline ? 30 : 29;
        ASSERT_EQ(f.with_part(items, part), 1u) << outline;
        for (const auto& item : items) {
            if (item.texture && item.texture->width == 100 + part) {
                EXPECT_EQ(item.color, (render::Color{1, 1, 1, 0.25f}));
            }
        }
    }
    g.window_parts.resize(29);
    g.settings.flag9 = false;
    EXPECT_EQ(f.with_part(g.backlog_text_draw_items(*f.renderer, layout, false, "", 1, -1), 29), 0u);
}

}  // namespace
}  // namespace ostrel::game::test
