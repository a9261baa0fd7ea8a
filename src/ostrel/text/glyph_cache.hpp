#pragma once
// The glyph cache of a font set: outline glyphs rendered at the current render scale
// into one single-channel texture of W x 2W texels, packed in shelves of power-of-two
// height classes stacked from the last row upward. Glyphs not looked up in the current
// or the previous frame give way to new ones when the texture is full.

#include <cstdint>
#include <optional>  // with std::hash of the integers
#include <vector>

#include "base/flat_map.hpp"
#include "render/types.hpp"

namespace ostrel::text {

struct GlyphKey {
    uint32_t code = 0;    // the resolved code point
    uint16_t border = 0;  // border width in base units
    uint64_t font = 0;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        return std::hash<uint64_t>{}((uint64_t(k.code) << 16 | k.border) ^ (k.font * 0x9E3779B97F4A7C15ull));
    }
};

// Where a cached glyph lies in the texture and how to place it. An empty entry
// (present, zero rectangle) draws nothing.
struct GlyphCacheEntry {
    uint32_t present = 0;
    uint32_t x = 0;  // first column of the glyph
    uint32_t y = 0;  // texture row where the cell starts (memory order)
    uint32_t w = 0;
    uint32_t h = 0;         // from the line top to 2 rows below the glyph's bottom
    float offset_x = 0.0f;  // left bearing in render pixels
    float offset_y = 0.0f;  // -(line top + 1)
    float scale = 1.0f;     // render pixel size / 40
    uint32_t ink_top = 0;   // rows from the line top to the glyph's first row
    bool operator==(const GlyphCacheEntry&) const = default;

    static GlyphCacheEntry empty() { return GlyphCacheEntry{1, 0, 0, 0, 0, 0.0f, 0.0f, 1.0f}; }
};

struct AtlasSlot {
    GlyphKey key;
    uint32_t x = 0;
    uint32_t width = 0;
    uint8_t removed = 0;
};

struct AtlasShelf {
    std::vector<AtlasSlot> slots;
    uint32_t y = 0;  // measured upward from the texture's last row
    uint32_t height_class = 0;
    uint32_t next_x = 0;
};

struct Atlas {
    std::vector<AtlasShelf> shelves;
    render::SharedTexture texture;
};

// Marks a glyph that is never evicted.
inline constexpr uint64_t kPinnedFrame = UINT64_MAX;

struct GlyphCache {
    std::optional<Atlas> atlas;
    FlatMap<GlyphKey, GlyphCacheEntry, GlyphKeyHash> glyph_map;
    FlatMap<GlyphKey, uint64_t, GlyphKeyHash> last_used;
    uint64_t frame_stamp = 0;
    uint32_t texture_width = 2048;
    float render_scale = 1.0f;
    // The line top of the cells at the current render scale, found at the first miss.
    std::optional<int32_t> line_top;
    // Set when a fill failed part-way: later lookups answer empty entries.
    bool failed = false;
    // The texels of the cell being uploaded, kept from miss to miss.
    std::vector<uint8_t> upload;
    // How many rows, counted up from the texture's last row, cells have written: a new
    // render scale that keeps the texture size clears these rows instead of taking a
    // new texture.
    uint32_t rows_written = 0;
};

}  // namespace ostrel::text
