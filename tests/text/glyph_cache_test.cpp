// The glyph cache on the headless backend with real glyphs: texture sizes per render
// scale and device limit, the pinned warm-up glyphs, empty entries, a full texture,
// eviction only of glyphs unused for two frames, and shelves of one height class
// given to another when the texture is full.

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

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

GlyphKey key_of(char32_t c, uint16_t border = 0) { return GlyphKey{uint32_t(c), border, 0}; }

// The shelf holding the glyph, or null.
const AtlasShelf* shelf_of(const FontSet& set, const GlyphKey& key) {
    for (const AtlasShelf& shelf : set.cache.atlas->shelves)
        for (const AtlasSlot& slot : shelf.slots)
            if (!slot.removed && slot.key == key) return &shelf;
    return nullptr;
}

// Shelves lie in order without overlapping, inside the texture; every cached glyph
// has one slot, and its entry lies in that slot's shelf.
void expect_consistent(const FontSet& set) {
    const auto& shelves = set.cache.atlas->shelves;
    const uint32_t rows = 2 * set.cache.texture_width;
    for (size_t i = 0; i < shelves.size(); ++i) {
        EXPECT_LT(shelves[i].y + shelves[i].height_class, rows) << "shelf " << i;
        if (i + 1 < shelves.size()) {
            EXPECT_LE(shelves[i].y + shelves[i].height_class + 2, shelves[i + 1].y) << "shelf " << i;
        }
        for (const AtlasSlot& slot : shelves[i].slots) {
            if (!slot.removed) {
                EXPECT_TRUE(set.cache.glyph_map.contains(slot.key)) << slot.key.code << " in shelf " << i;
            }
        }
    }
    for (const auto& [key, entry] : set.cache.glyph_map) {
        size_t slots = 0;
        for (const AtlasShelf& shelf : shelves)
            for (const AtlasSlot& slot : shelf.slots)
                if (!slot.removed && slot.key == key) {
                    ++slots;
                    if (entry.w > 0) {
                        EXPECT_EQ(entry.x, slot.x + 1) << key.code;
                        EXPECT_EQ(entry.y + entry.h, rows - shelf.y) << key.code;
                        EXPECT_LE(entry.h, shelf.height_class + 2) << key.code;
                    }
                }
        EXPECT_EQ(slots, 1u) << key.code << " border " << key.border;
    }
}

// Looks up glyphs until the texture refuses one (which is answered).
std::optional<GlyphKey> fill(FontSet& set, render::Renderer& r, const std::vector<GlyphKey>& keys) {
    for (const GlyphKey& k : keys) {
        const bool known = set.cache.glyph_map.contains(k);
        set.cached_glyph(r, k.code, k.border, 0);
        if (!known && !set.cache.glyph_map.contains(k)) return k;
    }
    return std::nullopt;
}

// The cache's flat tables against the library map under the same random inserts,
// overwrites, erasures, lookups and clears, over keys from a random base. Keys crowd
// into a few home slots (a hash of code / 16) or spread over the table (the cache's
// own hash); over the seeds some probe runs wrap around the table's end, where an
// erasure must move entries back across it.
template <class Key, class Hash, class MakeKey>
void expect_flat_map_matches_the_library_map(MakeKey make_key, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint32_t base = rng();
    FlatMap<Key, uint64_t, Hash> flat;
    std::unordered_map<Key, uint64_t, Hash> plain;
    for (int step = 0; step < 10000; ++step) {
        const Key k = make_key(base, rng() % 300);
        const uint32_t op = rng() % 100;
        if (op < 45) {
            const uint64_t v = rng();
            flat[k] = v;
            plain[k] = v;
        } else if (op < 80) {
            ASSERT_EQ(flat.erase(k), plain.erase(k)) << seed << " " << step;
        } else if (op < 99) {
            const auto it = flat.find(k);
            const auto pt = plain.find(k);
            ASSERT_EQ(it == flat.end(), pt == plain.end()) << seed << " " << step;
            ASSERT_EQ(flat.contains(k), pt != plain.end()) << seed << " " << step;
            if (pt != plain.end()) {
                ASSERT_EQ(it->second, pt->second) << seed << " " << step;
                ASSERT_EQ(flat.at(k), pt->second) << seed << " " << step;
            } else {
                EXPECT_THROW((void)flat.at(k), std::out_of_range);
            }
        } else if (rng() % 8 == 0) {
            flat.clear();
            plain.clear();
        }
        ASSERT_EQ(flat.size(), plain.size()) << seed << " " << step;
        if (step % 500 == 0) {
            size_t seen = 0;
            for (const auto& [key, value] : flat) {
                ++seen;
                const auto pt = plain.find(key);
                ASSERT_NE(pt, plain.end()) << seed << " " << step;
                EXPECT_EQ(value, pt->second) << seed << " " << step;
            }
            ASSERT_EQ(seen, plain.size()) << seed << " " << step;
            // Equality ignores the slots: a table filled in another order equals this
            // one, and one changed value or one missing key makes them differ.
            FlatMap<Key, uint64_t, Hash> other;
            for (const auto& [key, value] : plain) other[key] = value;
            ASSERT_TRUE(flat == other) << seed << " " << step;
            if (!plain.empty()) {
                const Key some = plain.begin()->first;
                other[some] ^= 1;
                EXPECT_FALSE(flat == other) << seed << " " << step;
                other.erase(some);
                EXPECT_FALSE(flat == other) << seed << " " << step;
                EXPECT_FALSE(other == flat) << seed << " " << step;
            }
        }
    }
    // A moved table keeps every entry; the one it left is empty and answers as empty.
    FlatMap<Key, uint64_t, Hash> moved = std::move(flat);
    EXPECT_EQ(moved.size(), plain.size());
    for (const auto& [key, value] : plain) EXPECT_EQ(moved.at(key), value);
    EXPECT_TRUE(flat.empty());  // NOLINT(bugprone-use-after-move): a moved table is specified as empty
    EXPECT_FALSE(flat.contains(make_key(base, 0)));
    EXPECT_EQ(flat.begin(), flat.end());
}

struct CrowdedHash {
    size_t operator()(const GlyphKey& k) const { return k.code / 16; }
};

TEST(GlyphCache, FlatTablesMatchTheLibraryMapOnRandomOperations) {
    const auto key = [](uint32_t base, uint32_t n) { return GlyphKey{base + n / 3, uint16_t(n % 3), n % 2}; };
    const auto code = [](uint32_t base, uint32_t n) { return char32_t(base + 7 * n); };
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        expect_flat_map_matches_the_library_map<GlyphKey, GlyphKeyHash>(key, seed);
        expect_flat_map_matches_the_library_map<GlyphKey, CrowdedHash>(key, seed);
        expect_flat_map_matches_the_library_map<char32_t, std::hash<char32_t>>(code, seed);
    }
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

TEST(GlyphCache, ANewScaleOfTheSameTextureSizeKeepsTheTextureAndAnswersAsAFreshSet) {
    // 128 x 256 textures at both scales; the glyphs of the first are larger and many.
    auto r = testing::headless_renderer(64, 36, limit(256));
    FontSet set = dejavu();
    for (char32_t c = U'A'; c <= U'z'; ++c)
        for (uint16_t border : {0, 3}) set.cached_glyph(*r, c, border, 0);
    ASSERT_GT(set.cache.rows_written, 100u);
    const render::SharedTexture first = set.cache.atlas->texture;
    r->set_render_scale(0.75f);
    set.cached_glyph(*r, U'a', 0, 0);
    set.cached_glyph(*r, U'b', 3, 0);
    EXPECT_EQ(set.cache.atlas->texture, first);  // taken again, its written rows cleared

    // The entries are those of a set that never drew at the first scale, and the rows
    // written since are the same (the single-channel texture cannot be read back here).
    auto fresh_renderer = testing::headless_renderer(64, 36, limit(256));
    fresh_renderer->set_render_scale(0.75f);
    FontSet fresh = dejavu();
    EXPECT_EQ(fresh.cached_glyph(*fresh_renderer, U'a', 0, 0), set.cached_glyph(*r, U'a', 0, 0));
    EXPECT_EQ(fresh.cached_glyph(*fresh_renderer, U'b', 3, 0), set.cached_glyph(*r, U'b', 3, 0));
    EXPECT_EQ(set.cache.rows_written, fresh.cache.rows_written);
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

TEST(GlyphCache, AFullTextureGivesTheLeastRecentlyUsedShelvesToAnotherHeightClass) {
    // A 128 x 256 texture filled with tall letter shelves and small accent shelves.
    auto r = testing::headless_renderer(64, 36, limit(256));
    FontSet set = dejavu();
    auto probe_renderer = testing::headless_renderer(64, 36);
    FontSet probe = dejavu();
    auto height_class = [&](const GlyphKey& k) {
        probe.cached_glyph(*probe_renderer, k.code, k.border, 0);
        return shelf_of(probe, k)->height_class;
    };
    const uint32_t tall = height_class(key_of(U'A'));
    const uint32_t small = height_class(key_of(U'`'));
    ASSERT_LT(small, tall) << "the fixture needs two classes";
    std::vector<GlyphKey> letters, marks;
    for (const uint16_t border : {0, 2})
        for (char32_t c = U'A'; c <= U'z'; ++c)
            if (height_class(key_of(c, border)) == tall) letters.push_back(key_of(c, border));
    for (uint16_t border = 0; border < 4; ++border)
        for (const char32_t c : {U'`', U'\'', U'^', U'"', U'\u00B0', U'\u00B4', U'\u00A8', U'\u00AF', U'\u02C6', U'\u02DC',
                                 U'\u02DA', U'\u02D9', U'\u02C7', U'\u02D8'})
            if (height_class(key_of(c, border)) == small) marks.push_back(key_of(c, border));

    const auto refused_letter = fill(set, *r, letters);
    const auto refused_mark = fill(set, *r, marks);
    ASSERT_TRUE(refused_letter && refused_mark) << "the texture never filled";
    std::vector<GlyphKey> cached_marks;
    for (const GlyphKey& k : marks)
        if (set.cache.glyph_map.contains(k)) cached_marks.push_back(k);
    auto draw = [&](const std::vector<GlyphKey>& keys) {
        for (const GlyphKey& k : keys) set.cached_glyph(*r, k.code, k.border, 0);
    };

    // Frame N + 1: the letters of the lowest letter shelf that can go are drawn again.
    next_frame(*r);
    const AtlasShelf* lowest = nullptr;
    for (const AtlasShelf& shelf : set.cache.atlas->shelves)
        if (shelf.height_class == tall &&
            std::none_of(shelf.slots.begin(), shelf.slots.end(),
                         [&](const AtlasSlot& s) { return set.cache.last_used.at(s.key) == kPinnedFrame; })) {
            lowest = &shelf;
            break;
        }
    ASSERT_NE(lowest, nullptr);
    std::vector<GlyphKey> recent;
    for (const AtlasSlot& slot : lowest->slots) recent.push_back(slot.key);
    draw(recent);
    draw(cached_marks);

    // Frame N + 3: the accents are all in use, so the refused one takes the rows of a
    // letter shelf last used in frame N, not of the one used in frame N + 1.
    next_frame(*r);
    draw(cached_marks);
    next_frame(*r);
    draw(cached_marks);
    EXPECT_GT(set.cached_glyph(*r, refused_mark->code, refused_mark->border, 0).w, 0u);
    ASSERT_NE(shelf_of(set, *refused_mark), nullptr);
    EXPECT_EQ(shelf_of(set, *refused_mark)->height_class, small);
    for (const GlyphKey& k : recent) EXPECT_TRUE(set.cache.glyph_map.contains(k)) << k.code;
    EXPECT_EQ(pinned(set), 8u);
    expect_consistent(set);

    // Frame N + 5: now the letters are in use and the accents are old: the refused letter
    // takes the rows of accent shelves.
    std::vector<GlyphKey> kept;
    for (const GlyphKey& k : letters)
        if (set.cache.glyph_map.contains(k)) kept.push_back(k);
    next_frame(*r);
    draw(kept);
    next_frame(*r);
    draw(kept);
    EXPECT_GT(set.cached_glyph(*r, refused_letter->code, refused_letter->border, 0).w, 0u);
    ASSERT_NE(shelf_of(set, *refused_letter), nullptr);
    EXPECT_EQ(shelf_of(set, *refused_letter)->height_class, tall);
    for (const GlyphKey& k : kept) EXPECT_TRUE(set.cache.glyph_map.contains(k)) << k.code;
    EXPECT_EQ(pinned(set), 8u);
    expect_consistent(set);
}

TEST(GlyphCache, TheShelfLimitStillLetsOldShelvesGo) {
    // 256 shelves of unused glyphs of the smallest class: a glyph of another class
    // replaces some of them instead of being refused for good.
    auto r = testing::headless_renderer(64, 36);
    r->set_render_scale(2.0f);  // room for 256 small shelves
    FontSet set = dejavu();
    set.cached_glyph(*r, U'?', 0, 0);
    auto& shelves = set.cache.atlas->shelves;
    const uint32_t first_filler = shelves.back().y + shelves.back().height_class + 2;
    uint32_t y = first_filler;
    for (uint32_t i = 0; shelves.size() < 256; ++i, y += 18) {
        const GlyphKey filler{0xF0000 + i, 0, 0};
        shelves.push_back({{AtlasSlot{filler, 0, 10, 0}}, y, 16, 12});
        set.cache.glyph_map[filler] = GlyphCacheEntry{1, 1, 2 * set.cache.texture_width - y - 18, 10, 18, 0, 0, 2};
    }
    ASSERT_LT(y, 2 * set.cache.texture_width);
    next_frame(*r);
    next_frame(*r);

    const GlyphCacheEntry grave = set.cached_glyph(*r, U'`', 0, 0);
    EXPECT_GT(grave.w, 0u);
    const AtlasShelf* shelf = shelf_of(set, key_of(U'`'));
    ASSERT_NE(shelf, nullptr);
    EXPECT_GT(shelf->height_class, 16u);  // several filler shelves make one
    EXPECT_EQ(shelf->y, first_filler);     // the lowest fillers went first
    EXPECT_FALSE(set.cache.glyph_map.contains(GlyphKey{0xF0000, 0, 0}));
    EXPECT_TRUE(set.cache.glyph_map.contains(GlyphKey{0xF0000 + 200, 0, 0}));
    EXPECT_LT(shelves.size(), 256u);
    EXPECT_EQ(pinned(set), 8u);
    expect_consistent(set);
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
