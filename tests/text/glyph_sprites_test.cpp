// Glyph sprites and UI text: quad placement from the cache and the bitmap font,
// stretched runs, slant, borders, and the widths and wraps of UI strings.

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>

#include <gtest/gtest.h>

#include "globals/engine_globals.hpp"
#include "gpu/gpu.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "testing/gpu_model.hpp"
#include "text/glyph_sprites.hpp"
#include "text/text_rules.hpp"
#include "text/ui_text.hpp"
#include "text_fixtures.hpp"

namespace ostrel::text::test {
namespace {

class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        reset_engine_globals();
        renderer = testing::headless_renderer(64, 36);
        auto s = FontSet::from_font_file(font_bytes(kDejaVuSans));
        ASSERT_TRUE(s);
        set.emplace(std::move(*s));
        ASSERT_TRUE(set->set_bitmap_font(*renderer, test_bffnt()));
    }
    void TearDown() override { reset_engine_globals(); }

    static float width(const render::DrawItem& item) { return item.corners[1][0] - item.corners[0][0]; }
    static float height(const render::DrawItem& item) { return item.corners[3][1] - item.corners[0][1]; }

    std::unique_ptr<render::Renderer> renderer;
    std::optional<FontSet> set;
    const render::Color white{1, 1, 1, 1};
};

TEST_F(Sprites, CacheQuadsMapTexelsToLayoutUnits) {
    const auto a = set->cache_glyph_quad(*renderer, U'A', white, 0, 40, 100, 200, 1.0f, 0);
    ASSERT_TRUE(a);
    const GlyphCacheEntry e = set->cached_glyph(*renderer, U'A', 0, 0);
    EXPECT_FLOAT_EQ(width(*a), float(e.w + 1));
    EXPECT_FLOAT_EQ(height(*a), float(e.h));
    EXPECT_FLOAT_EQ(a->corners[0][0], 100 + e.offset_x - 0.5f);
    EXPECT_FLOAT_EQ(a->corners[0][1], 200 + e.offset_y - 0.5f);
    // The cell is stored upside down: the top samples the larger v.
    EXPECT_GT(a->uvs[0][1], a->uvs[3][1]);
    EXPECT_EQ(a->kind, render::ShaderKind::Text);
    EXPECT_EQ(a->hy[2], 0.0f);

    const auto half = set->cache_glyph_quad(*renderer, U'A', white, 0, 20, 100, 200, 1.0f, 0);
    EXPECT_FLOAT_EQ(width(*half), width(*a) / 2);
    const auto wide = set->cache_glyph_quad(*renderer, U'A', white, 0, 40, 100, 200, 2.0f, 0);
    EXPECT_FLOAT_EQ(width(*wide), 2 * width(*a));
    EXPECT_FLOAT_EQ(wide->corners[0][0], 100 + (e.offset_x - 0.5f) * 2 - 20);

    LaidGlyph space;
    space.code = U' ';
    space.size = 40;
    EXPECT_FALSE(set->glyph_quad(*renderer, space, white, 0, 0, 0));
}

TEST_F(Sprites, SlantMovesTheCellTopOnly) {
    LaidGlyph g;
    g.code = 0x153;  // a bitmap-font glyph
    g.size = 40;
    g.slant = 0.25f;
    g.line_height = 51;
    g.y = 100;
    const auto plain = set->bitmap_glyph_quad(0x153, white, 40, 0, 100);
    ASSERT_TRUE(plain);
    const auto slanted = set->glyph_sprite(*renderer, g, white, 0, 0);
    ASSERT_TRUE(slanted);
    const float top = 100 - 38.5f;
    EXPECT_FLOAT_EQ(slanted->corners[0][0] - plain->corners[0][0], 10.0f * (1 - (plain->corners[0][1] - top) / 51));
    const render::DrawItem probe = [&] {
        render::DrawItem item = *plain;
        item.corners[3][1] = top + 51;  // one line below the cell top
        item.corners[0][1] = top;
        return apply_glyph_slant(item, g, true, 0);
    }();
    EXPECT_FLOAT_EQ(probe.corners[0][0], plain->corners[0][0] + 10);
    EXPECT_FLOAT_EQ(probe.corners[3][0], plain->corners[3][0]);
}

TEST_F(Sprites, RunsAndBorders) {
    LaidGlyph run;
    run.is_run = 1;
    run.code = 0x153;
    run.run_length = 3;
    run.run_gap = 4;
    run.size = 40;
    const auto plain = set->glyph_sprite(*renderer, run, white, 0, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->hy[2], 0.0f);
    const auto bordered = set->bordered_glyph_sprite(*renderer, run, 1, white, 0x0000FF);
    ASSERT_TRUE(bordered);
    EXPECT_EQ(bordered->hy[2], 1.0f);  // U+0152 draws in two tones
    EXPECT_EQ(bordered->hx[0], float(0xFF0000));  // red moved to the high byte
    EXPECT_NE(bordered->uvs[0][0], plain->uvs[0][0]);
    // The stretched piece: three cells and two gaps, times the spacing factor.
    const float L = (2 * 4 + 3 * 41.0f) / 41.0f, s = 0.965f;
    EXPECT_FLOAT_EQ(width(*plain), s * L * kPieceWidth + s * L);

    LaidGlyph ruby;
    ruby.code = U'A';
    ruby.size = 40;
    ruby.ruby = 1;
    const auto ring = set->bordered_glyph_sprite(*renderer, ruby, 1, white, 0);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->hy[2], 1.0f);
    EXPECT_TRUE(set->cache.glyph_map.contains(GlyphKey{U'A', 3, 0}));  // index 1 on ruby: width 3
}

// A glyph of random placement, size, slant, scale and run; one in `list_odds` is drawn by
// a list, and its font kind is below `kinds`.
template <class Next>
LaidGlyph random_glyph(Next& next, char32_t code, uint64_t list_odds, uint64_t kinds) {
    LaidGlyph g;
    g.code = code;
    g.is_run = next(4) == 0 ? 1 : 0;
    g.run_length = uint8_t(1 + next(4));
    g.run_gap = float(next(6));
    g.x = float(next(1900)) + 0.25f * float(next(4));
    g.y = float(next(1000)) + 0.125f;
    g.size = 20.0f + float(next(50));
    g.scale = next(2) ? 1.0f : 0.6f + 0.1f * float(next(5));
    g.width_factor = next(2) ? 1.0f : 1.1f;
    g.slant = next(3) == 0 ? 0.25f : 0.0f;
    g.line_height = next(2) ? 0.0f : 47.5f;
    g.list_flag = next(list_odds) == 0 ? 1 : 0;
    g.font_kind = uint8_t(next(kinds));
    return g;
}

// Every drawn field of two item lists but the texture, which the caller compares.
void expect_same_items(const std::vector<render::DrawItem>& fast, const std::vector<render::DrawItem>& plain,
                       int round) {
    ASSERT_EQ(fast.size(), plain.size()) << round;
    for (size_t i = 0; i < fast.size(); ++i) {
        EXPECT_EQ(fast[i].corners, plain[i].corners) << round << " " << i;
        EXPECT_EQ(fast[i].uvs, plain[i].uvs) << round << " " << i;
        EXPECT_EQ(fast[i].color, plain[i].color) << round << " " << i;
        EXPECT_EQ(fast[i].hx, plain[i].hx) << round << " " << i;
        EXPECT_EQ(fast[i].hy, plain[i].hy) << round << " " << i;
        EXPECT_EQ(fast[i].kind, plain[i].kind) << round << " " << i;
    }
}

// The sprites of one glyph at several origins, looked up once, against one glyph
// sprite per origin: outline glyphs, bitmap-font glyphs and runs, the alternate glyph,
// list glyphs (drawn by no sprite), slant, scale and width factors.
TEST_F(Sprites, SpritesAtManyOriginsMatchOneSpritePerOriginOnRandomGlyphs) {
    const char32_t codes[] = {U'A', U'g', U' ', kDashPiece, kBoxPiece, 0xBC, 0x2603, 0x4E00, U'W'};
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&](uint64_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed % n;
    };
    size_t drawn = 0;
    for (int round = 0; round < 300; ++round) {
        const char32_t code = codes[next(std::size(codes))];
        const LaidGlyph g = random_glyph(next, code, 6, 2);
        std::vector<render::Point> origins;
        for (size_t k = 0, n = next(10); k < n; ++k) origins.push_back({float(next(9)) - 4.0f, 0.5f * float(next(400))});
        const render::Color colour{0.5f, 1, 1, 0.25f * float(1 + next(4))};
        std::vector<render::DrawItem> fast;
        append_glyph_sprites(*set, *renderer, g, colour, origins, fast);
        std::vector<render::DrawItem> plain;
        for (const render::Point& o : origins)
            if (auto item = set->glyph_sprite(*renderer, g, colour, o[0], o[1])) plain.push_back(std::move(*item));
        expect_same_items(fast, plain, round);
        for (size_t i = 0; i < std::min(fast.size(), plain.size()); ++i)
            EXPECT_EQ(fast[i].texture, plain[i].texture) << round << " " << i;
        drawn += fast.size();
    }
    EXPECT_GT(drawn, 300u);
}

// Bordered sprites drawn a drawing at a time, each glyph looked up once a drawing,
// against one bordered_glyph_sprite a glyph on a twin set and renderer: a cache texture
// too small for the glyphs of four drawings (cells give way, lookups are refused when it
// is full), frames that pass between drawings, bitmap-font pieces and glyphs, runs, ruby,
// list glyphs, a fallback font of another kind, blank and missing characters. The items
// and the cache's cells and uses must come out the same.
TEST(BorderedSprites, DrawingsMatchOneSpriteAGlyphOnRandomGlyphs) {
    auto faults = std::make_shared<gpu::FaultInjector>();
    gpu::Limits limits;
    limits.max_texture_dimension_2d = 512;  // a 256 x 512 cache texture
    faults->limits = limits;
    struct Twin {
        std::unique_ptr<render::Renderer> renderer;
        std::optional<FontSet> set;
    };
    std::array<Twin, 2> twins;
    for (Twin& t : twins) {
        t.renderer = testing::headless_renderer(64, 36, faults);
        auto s = FontSet::from_font_file(font_bytes(kDejaVuSans));
        ASSERT_TRUE(s);
        t.set.emplace(std::move(*s));
        ASSERT_TRUE(t.set->add_fallback_font(font_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"), 1));
        ASSERT_TRUE(t.set->set_bitmap_font(*t.renderer, test_bffnt()));
    }
    std::vector<char32_t> codes = {U' ', 0x3000, 0x4E00, kDashPiece, kBoxPiece, 0xBC, 0x153, 0x2603, U'\n'};
    for (char32_t c = U'0'; c <= U'z'; ++c) codes.push_back(c);
    uint64_t seed = 0x853C49E6748FEA9Bull;
    auto next = [&](uint64_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed % n;
    };
    size_t drawn = 0;
    std::unordered_set<GlyphKey, GlyphKeyHash> cached;
    for (int drawing = 0; drawing < 40; ++drawing) {
        std::vector<LaidGlyph> glyphs;
        for (size_t k = 0, n = 20 + next(80); k < n; ++k) {
            // A drawing mostly repeats a few characters, as text does.
            const char32_t code = codes[next(4) == 0 ? next(codes.size()) : next(12) + size_t(drawing % 4) * 12];
            LaidGlyph& g = glyphs.emplace_back(random_glyph(next, code, 10, 3));
            g.ruby = next(5) == 0 ? 1 : 0;
        }
        const uint32_t border_index = uint32_t(next(5));
        const uint32_t edge = uint32_t(next(0x1000000));
        const render::Color colour{0.5f, 1, 0.25f, 0.25f * float(1 + next(4))};
        std::vector<render::DrawItem> fast, plain;
        BorderedSprites sprites(*twins[0].set, *twins[0].renderer, border_index, edge);
        for (const LaidGlyph& g : glyphs) sprites.append(g, colour, fast);
        for (const LaidGlyph& g : glyphs)
            if (auto item = twins[1].set->bordered_glyph_sprite(*twins[1].renderer, g, border_index, colour, edge))
                plain.push_back(std::move(*item));
        expect_same_items(fast, plain, drawing);
        for (size_t i = 0; i < std::min(fast.size(), plain.size()); ++i) {
            EXPECT_EQ(fast[i].texture == twins[0].set->bitmap_font->texture,
                      plain[i].texture == twins[1].set->bitmap_font->texture)
                << drawing << " " << i;
        }
        ASSERT_EQ(twins[0].set->cache.glyph_map, twins[1].set->cache.glyph_map) << drawing;
        ASSERT_EQ(twins[0].set->cache.last_used, twins[1].set->cache.last_used) << drawing;
        ASSERT_EQ(twins[0].set->cache.rows_written, twins[1].set->cache.rows_written) << drawing;
        drawn += fast.size();
        for (const auto& [key, entry] : twins[0].set->cache.glyph_map) cached.insert(key);
        if (next(3) != 0)
            for (Twin& t : twins) {
                auto canvas = t.renderer->create_render_target(16, 9, "canvas");
                t.renderer->present(t.renderer->begin_frame(), canvas);
            }
    }
    EXPECT_GT(drawn, 800u);
    // The glyphs outgrew the texture: cells gave way.
    EXPECT_GT(cached.size(), twins[0].set->cache.glyph_map.size() + 100);
}

TEST_F(Sprites, UiTextWidths) {
    const TextSizePair size{40, 40};
    set_title_variant(0);
    EXPECT_FLOAT_EQ(text_width(*set, "ab", size, 4), 2 * 20 + 2);
    EXPECT_FLOAT_EQ(text_width(*set, "漢字", size, 4), 2 * 40 + 4);
    EXPECT_EQ(text_width(*set, "", size, 4), 0.0f);

    set_text_language(kLanguageEnglish);
    // At 0.9 of the size, kerned, with half gaps after ASCII (the first one trimmed).
    const float av = set->glyph_advance(U'A', 0, 36) + set->glyph_advance(U'V', 0, 36) + set->kerning(U'A', U'V', 0, 36);
    EXPECT_LT(set->kerning(U'A', U'V', 0, 36), 0.0f);
    EXPECT_FLOAT_EQ(text_width(*set, "AV", size, 4), av + 2);
    EXPECT_FLOAT_EQ(text_width_proportional(*set, "AV", size, true, 4), av + 4);
}

TEST_F(Sprites, UiTextDrawsDashRunsAsOnePiece) {
    std::vector<render::DrawItem> out;
    const TextSizePair size{40, 40};
    // A single dash is the piece itself.
    const float one = draw_text(*set, *renderer, out, "—", size, 4, 0, 100, white, false, 0, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(one, 44.0f);
    EXPECT_FLOAT_EQ(text_width(*set, "—", size, 4), 40.0f);
    out.clear();
    const float two = draw_text(*set, *renderer, out, "——", size, 4, 0, 100, white, false, 0, false);
    ASSERT_EQ(out.size(), 1u);  // one stretched quad for both cells
    EXPECT_EQ(two, 2 * 44.0f);
    out.clear();
    draw_text(*set, *renderer, out, "A—", size, 4, 0, 100, white, true, 1, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].hy[2], 1.0f);  // the bordered outline glyph: two tones, black edge
    EXPECT_EQ(out[0].hx[0], 0.0f);
}

TEST_F(Sprites, WrapTextLines) {
    const TextSizePair size{40, 40};
    EXPECT_EQ(wrap_text_lines(*set, "", size, 0, 100), (std::vector<std::string>{""}));
    EXPECT_EQ(wrap_text_lines(*set, "漢", size, 0, 10), (std::vector<std::string>{"漢"}));
    // Japanese breaks just before the character that overflows.
    EXPECT_EQ(wrap_text_lines(*set, "漢字漢字漢", size, 0, 100), (std::vector<std::string>{"漢字", "漢字", "漢"}));
    set_text_language(kLanguageEnglish);
    install_line_break_tables(nullptr);
    const auto lines = wrap_text_lines(*set, "aaa bbb ccc", size, 0, 80);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "aaa ");
}

}  // namespace
}  // namespace ostrel::text::test
