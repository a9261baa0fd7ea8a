// Laid glyphs drawn through the glyph cache on llvmpipe equal a CPU composite of the
// same rendered glyph bitmaps at the positions the cache gives (no golden images):
// a flipped cell or a half-texel shift changes the pixels. A frame's trace of UI text
// boxes the pixels drawn.

#include <algorithm>

#include <gtest/gtest.h>

#include "render/renderer.hpp"
#include "testing/bffnt_writer.hpp"
#include "testing/gpu_model.hpp"
#include "text/draw_trace.hpp"
#include "text/font_set.hpp"
#include "text/ui_text.hpp"
#include "text_fixtures.hpp"

namespace ostrel::text::test {
namespace {

using testing::Rgba;

TEST(GlyphPixels, CacheSpritesEqualTheCpuComposite) {
    std::string why;
    auto r = testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << "no GLES renderer: " << why;
    auto made = FontSet::from_font_file(font_bytes(kDejaVuSans));
    ASSERT_TRUE(made);
    FontSet& set = *made;

    constexpr uint32_t kW = 200, kH = 80;
    const render::Color colour{1.0f, 0.75f, 0.5f, 1.0f};
    const std::u32string text = U"Ag@j";
    std::vector<render::DrawItem> items;
    std::vector<LaidGlyph> glyphs;
    for (size_t i = 0; i < text.size(); ++i) {
        LaidGlyph g;
        g.code = text[i];
        g.x = 10.0f + 45.0f * float(i);  // whole pixels, far enough apart not to overlap
        g.y = 60.0f;
        g.size = 40.0f;
        glyphs.push_back(g);
        auto item = set.glyph_sprite(*r, g, colour, 0, 0);
        ASSERT_TRUE(item) << uint32_t(text[i]);
        items.push_back(std::move(*item));
    }
    render::RenderTarget target = r->create_target_texture(kW, kH, "pixels");
    render::FrameEncoder frame = r->begin_frame();
    std::optional<render::Color> clear = render::Color{0, 0, 0, 1};
    r->draw_items(frame, target, clear, items);
    r->device().queue().submit(frame.commands().finish());
    const auto got = testing::read_texture(r->device(), target.texture->texture);

    // The CPU composite: each glyph's bitmap, column c at x + left + c and row k at
    // y - top - 1 + k (the cell's line top lies one row above the baseline's top).
    std::vector<Rgba> canvas(size_t(kW) * kH, Rgba{0, 0, 0, 1});
    FontSlot& slot = *set.slots[0];
    const auto face = slot.face();
    ASSERT_TRUE(face);
    for (const LaidGlyph& g : glyphs) {
        const auto bitmap = slot.size_instances.with([&](FontSlot::SizeList& list) {
            return FontSlot::size_instance(list, *face, 40).render_glyph(*face, face->glyph_index(g.code), 0);
        });
        ASSERT_TRUE(bitmap && *bitmap);
        const itype::GlyphBitmap& b = **bitmap;
        for (int k = 0; k < b.height; ++k)
            for (int c = 0; c < b.width; ++c) {
                const int px = int(g.x) + b.left + c, py = int(g.y) - b.top - 1 + k;
                ASSERT_TRUE(px >= 0 && px < int(kW) && py >= 0 && py < int(kH));
                const double v = b.coverage[size_t(k) * b.width + c] / 255.0;
                const Rgba src = testing::model_text(v, {colour[0], colour[1], colour[2], colour[3]}, false, 0);
                Rgba& dst = canvas[size_t(py) * kW + px];
                dst = testing::model_hw_blend(render::BlendMode::Alpha, src, dst);
            }
    }
    std::vector<uint8_t> want(got.size());
    for (size_t i = 0; i < canvas.size(); ++i) {
        for (int ch = 0; ch < 3; ++ch) want[i * 4 + ch] = testing::srgb_byte(canvas[i][ch]);
        want[i * 4 + 3] = testing::unorm_byte(canvas[i][3]);
    }
    EXPECT_EQ(testing::compare_images("glyph_cache_sprites", kW, kH, got, want, 1), "");
}

// A bitmap-font space has a cell of no width: drawn plain or bordered, a line with it
// has the pixels of the same line without it, on a sheet with ink in every texel (as
// the neighbouring cells of a real sheet may have at the space's cell edges).
TEST(GlyphPixels, ASpaceOfTheBitmapFontDrawsNothingPlainOrBordered) {
    std::string why;
    auto r = testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << "no GLES renderer: " << why;
    auto made = FontSet::from_font_file(font_bytes(kDejaVuSans));
    ASSERT_TRUE(made);
    FontSet& set = *made;
    testing::BffntWriterFont bitmap;
    bitmap.sheet = testing::small_font_sheet();
    // Glyph 0 (the space): no ink, advance 10; glyph 1 ("!"): six columns wide.
    bitmap.widths = {{0, 1, {{0, 0, 10}, {1, 6, 8}}}};
    bitmap.maps = {{0x20, 0x21, 0, 0, {}, {}}};
    ASSERT_TRUE(set.set_bitmap_font(*r, testing::write_bffnt(bitmap)));

    constexpr uint32_t kW = 160, kH = 80;
    const render::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    // The glyphs of `text` 35 units apart from x = 10 (a "_" leaves its place empty),
    // drawn plain or with border 1 and a black edge over grey.
    const auto draw = [&](std::u32string_view text, bool bordered) {
        std::vector<render::DrawItem> items;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'_') continue;
            LaidGlyph g;
            g.code = text[i];
            g.x = 10.0f + 35.0f * float(i);
            g.y = 60.0f;
            g.size = 40.0f;
            auto item = bordered ? set.bordered_glyph_sprite(*r, g, 1, colour, 0) : set.glyph_sprite(*r, g, colour, 0, 0);
            if (item) items.push_back(std::move(*item));
        }
        render::RenderTarget target = r->create_target_texture(kW, kH, "pixels");
        render::FrameEncoder frame = r->begin_frame();
        std::optional<render::Color> clear = render::Color{0.5f, 0.5f, 0.5f, 1};
        r->draw_items(frame, target, clear, items);
        r->device().queue().submit(frame.commands().finish());
        return testing::read_texture(r->device(), target.texture->texture);
    };
    for (const bool bordered : {false, true}) {
        SCOPED_TRACE(bordered ? "bordered" : "plain");
        LaidGlyph space;
        space.code = U' ';
        space.size = 40.0f;
        EXPECT_FALSE(bordered ? set.bordered_glyph_sprite(*r, space, 1, colour, 0)
                              : set.glyph_sprite(*r, space, colour, 0, 0));
        // The sheet's ink shows where a cell has width: the line differs with the "!".
        EXPECT_NE(draw(U"A!B", bordered), draw(U"A_B", bordered));
        EXPECT_EQ(testing::compare_images(bordered ? "bordered_space" : "plain_space", kW, kH, draw(U"A B", bordered),
                                          draw(U"A_B", bordered), 0),
                  "");
    }
}

// A frame's trace boxes a UI text by the pixels its glyphs ink, whatever the glyphs'
// cells span: letters of the x-height, a capital with an accent, a descender; the
// cells of all of them reach up to the font's line top.
TEST(GlyphPixels, ATracedTextIsBoxedByTheInkItDraws) {
    std::string why;
    auto r = testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << "no GLES renderer: " << why;
    auto made = FontSet::from_font_file(font_bytes(kDejaVuSans));
    ASSERT_TRUE(made);
    FontSet& set = *made;

    constexpr uint32_t kW = 240, kH = 100;
    for (const char* text : {"xo", "\xC3\x89t\xC3\xA9", "gyp"}) {
        SCOPED_TRACE(text);
        std::vector<render::DrawItem> items;
        DrawTrace trace;
        {
            ScopedDrawTrace scope(trace);
            draw_text(set, *r, items, text, {40, 40}, 0, 20, 70, {1, 1, 1, 1}, false, 0, true);
        }
        ASSERT_EQ(trace.texts.size(), 1u);
        const DrawTrace::Box box = trace.texts[0].box;
        render::RenderTarget target = r->create_target_texture(kW, kH, "pixels");
        render::FrameEncoder frame = r->begin_frame();
        std::optional<render::Color> clear = render::Color{0, 0, 0, 1};
        r->draw_items(frame, target, clear, items);
        r->device().queue().submit(frame.commands().finish());
        const auto got = testing::read_texture(r->device(), target.texture->texture);

        // The rows and columns of the pixels with any ink.
        float top = kH, bottom = 0, left = kW, right = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x)
                if (got[(size_t(y) * kW + x) * 4] > 0)
                    top = std::min(top, float(y)), bottom = std::max(bottom, float(y + 1)),
                    left = std::min(left, float(x)), right = std::max(right, float(x + 1));
        ASSERT_LT(top, bottom);
        EXPECT_NEAR(box.y0, top, 1.0f);
        EXPECT_NEAR(box.y1, bottom, 1.0f);
        EXPECT_NEAR(box.x0, left, 1.0f);
        EXPECT_NEAR(box.x1, right, 1.0f);
        float quad_top = kH;
        for (const render::DrawItem& item : items) quad_top = std::min(quad_top, item.corners[0][1]);
        if (text[0] == 'x') {
            EXPECT_GT(box.y0 - quad_top, 10.0f);  // the cells' blank rows are not ink
        }
    }
}

}  // namespace
}  // namespace ostrel::text::test
