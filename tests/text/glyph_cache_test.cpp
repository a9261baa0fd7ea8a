// The glyph cache on the headless backend with real glyphs: texture sizes per render
// scale and device limit, the pinned warm-up glyphs, empty entries, a full texture and
// eviction only of glyphs unused for two frames.

#include <gtest/gtest.h>

#include "gpu/gpu.hpp"
#include "render/renderer.hpp"
#include "testing/gpu_model.hpp"
#include "text/font_set.hpp"
#include "text_fixtures.hpp"

namespace ostrel::text::test {
namespace {

FontSet dejavu() {
    auto set = FontSet::from_font_file(font_bytes(kDejaVuSans));
    EXPECT_TRUE(set) << set.error().chain();
    return std::move(*set);
}

std::shared_ptr<gpu::FaultInjector> limit(uint32_t max_dimension) {
    auto faults = std::make_shared<gpu::FaultInjector>();
    gpu::Limits l;
    l.max_texture_dimension_2d = max_dimension;
    faults->limits = l;
    return faults;
}

void next_frame(render::Renderer& r) {
    auto canvas = r.create_render_target(16, 9, "canvas");
    r.present(r.begin_frame(), canvas);
}

size_t pinned(const FontSet& set) {
    return size_t(std::count_if(set.cache.last_used.begin(), set.cache.last_used.end(),
                                [](const auto& e) { return e.second == kPinnedFrame; }));
}

TEST(GlyphCache, TextureSizeFollowsTheRenderScaleAndTheDevice) {
    struct Case {
        float scale;
        uint32_t max_dimension;
        uint32_t width;
    };
    for (const Case c : {Case{1.0f, 16384, 2048}, Case{1.5f, 16384, 4096}, Case{5.0f, 16384, 8192},
                         Case{5.0f, 8192, 4096}}) {
        auto r = testing::headless_renderer(64, 36, limit(c.max_dimension));
        r->set_render_scale(c.scale);
        FontSet set = dejavu();
        const GlyphCacheEntry e = set.cached_glyph(*r, U'A', 0, 0);
        ASSERT_TRUE(set.cache.atlas);
        EXPECT_EQ(set.cache.atlas->texture->width, c.width) << c.scale << " " << c.max_dimension;
        EXPECT_EQ(set.cache.atlas->texture->height, 2 * c.width);
        EXPECT_EQ(e.present, 1u);
        EXPECT_GT(e.w, 0u);
        EXPECT_FLOAT_EQ(e.scale, std::round(r->render_scale() * 40) / 40);
    }
}

TEST(GlyphCache, ScaleChangesEmptyTheCacheAndPinTheWarmUpGlyphsAgain) {
    auto r = testing::headless_renderer(64, 36);
    FontSet set = dejavu();
    const GlyphCacheEntry a = set.cached_glyph(*r, U'A', 0, 0);
    EXPECT_EQ(pinned(set), 8u);  // "?" and " " at borders 0, 2, 3, 4
    EXPECT_EQ(set.cache.glyph_map.size(), 9u);
    EXPECT_EQ(set.cached_glyph(*r, U'A', 0, 0), a);  // a hit renders nothing new
    EXPECT_EQ(set.cache.glyph_map.size(), 9u);
    const GlyphCacheEntry bordered = set.cached_glyph(*r, U'A', 3, 0);
    EXPECT_NE(bordered, a);
    EXPECT_GT(bordered.w, a.w);

    for (float scale : {2.0f, 1.0f}) {
        r->set_render_scale(scale);
        const GlyphCacheEntry again = set.cached_glyph(*r, U'B', 0, 0);
        EXPECT_EQ(pinned(set), 8u);
        EXPECT_EQ(set.cache.glyph_map.size(), 9u);  // A is gone
        EXPECT_FLOAT_EQ(again.scale, scale);
    }

    // The space gets a slot of its width and the empty entry.
    const GlyphCacheEntry space = set.cached_glyph(*r, U' ', 0, 0);
    EXPECT_EQ(space, GlyphCacheEntry::empty());
}

TEST(GlyphCache, AFullTextureEvictsOnlyGlyphsUnusedForTwoFrames) {
    // A 128 x 256 texture holds a few shelves of glyphs.
    auto r = testing::headless_renderer(64, 36, limit(256));
    FontSet set = dejavu();
    std::vector<char32_t> used;
    char32_t c = U'A';
    for (; c <= U'z'; ++c) {
        const GlyphCacheEntry e = set.cached_glyph(*r, c, 0, 0);
        if (e == GlyphCacheEntry::empty() && !set.cache.glyph_map.contains(GlyphKey{uint32_t(c), 0, 0})) break;
        used.push_back(c);
    }
    ASSERT_EQ(set.cache.texture_width, 128u);
    ASSERT_LE(c, U'z') << "the texture never filled";
    const char32_t refused = c;
    const uint64_t n = r->frame_counter();

    // Frame N + 1: everything was used in the previous frame, nothing gives way.
    next_frame(*r);
    EXPECT_EQ(set.cached_glyph(*r, refused, 0, 0), GlyphCacheEntry::empty());
    EXPECT_FALSE(set.cache.glyph_map.contains(GlyphKey{uint32_t(refused), 0, 0}));
    // Frame N + 2: the glyphs of frame N may go; the warm-up glyphs stay.
    next_frame(*r);
    ASSERT_EQ(r->frame_counter(), n + 2);
    const GlyphCacheEntry e = set.cached_glyph(*r, refused, 0, 0);
    EXPECT_GT(e.w, 0u);
    EXPECT_TRUE(set.cache.glyph_map.contains(GlyphKey{uint32_t(refused), 0, 0}));
    EXPECT_LT(set.cache.glyph_map.size(), used.size() + 9);
    EXPECT_EQ(pinned(set), 8u);
    for (const auto& [key, frame] : set.cache.last_used) {
        if (frame == kPinnedFrame) {
            EXPECT_TRUE(set.cache.glyph_map.contains(key));
        }
    }
}

TEST(GlyphCache, CellsLargerThanTheTextureAreStoredEmpty) {
    auto r = testing::headless_renderer(64, 36, limit(64));  // a 32 x 64 texture
    FontSet set = dejavu();
    EXPECT_EQ(set.cached_glyph(*r, U'A', 0, 0), GlyphCacheEntry::empty());
    EXPECT_EQ(set.cache.texture_width, 32u);
    EXPECT_TRUE(set.cache.glyph_map.contains(GlyphKey{U'A', 0, 0}));  // not tried again
}

TEST(GlyphCache, FontsWithoutASlotCacheEmptyEntries) {
    auto r = testing::headless_renderer(64, 36);
    FontSet set = dejavu();
    set.slots[0].reset();  // as if the outline engine had refused the font
    EXPECT_EQ(set.cached_glyph(*r, U'A', 0, 0), GlyphCacheEntry::empty());
    EXPECT_TRUE(set.cache.glyph_map.contains(GlyphKey{U'A', 0, 0}));
}

}  // namespace
}  // namespace ostrel::text::test
