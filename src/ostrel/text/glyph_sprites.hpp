#pragma once
// Glyph sprites: laid glyphs as draw records of the text shader, from the glyph cache,
// the bitmap font, or one bitmap-font piece stretched over a run of dashes or boxes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/types.hpp"
#include "text/font_set.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::text {

// What draws a laid glyph: a bitmap-font piece over its run, a bitmap-font glyph, a
// cached outline glyph or nothing.
struct GlyphSource {
    enum class Kind : uint8_t { None, Run, Bitmap, Cached };
    Kind kind = Kind::None;
    format::BffntGlyph piece;
    BitmapGlyphMetrics bitmap;
    bool two_tone = false;
    GlyphCacheEntry entry;

    bool is_bitmap() const { return kind == Kind::Run || kind == Kind::Bitmap; }
};

// Code points of the bitmap font drawn in two tones (a fill with a drawn edge).
bool is_two_tone_code(char32_t c);
// The border widths of border indexes 0 .. 3 (outline glyphs).
uint16_t border_width_of_index(uint32_t index);
// Shears an italic glyph: the cell top moves right, its bottom (one line below) stays.
render::DrawItem apply_glyph_slant(render::DrawItem item, const LaidGlyph& glyph, bool bitmap, float origin_y);
// The glyph's sprites at each origin, as FontSet::glyph_sprite draws them, with what
// draws the glyph looked up once.
void append_glyph_sprites(FontSet& set, render::Renderer& renderer, const LaidGlyph& glyph, const render::Color& colour,
                          std::span<const render::Point> origins, std::vector<render::DrawItem>& out);

// FontSet::bordered_glyph_sprite for the glyphs of one drawing, straight into a list.
// What draws a glyph is looked up once for the drawing while the answer cannot change
// within it: bitmap-font pieces and glyphs, list glyphs, and cache cells with ink (the
// cache keeps a cell looked up in the current frame). A cell without ink is looked up
// every time, as one made in this drawing can still give way to a later one.
// Lives for one drawing: the set's fonts, the renderer's frame and its scale must not
// change while it does.
class BorderedSprites {
public:
    BorderedSprites(FontSet& set, render::Renderer& renderer, uint32_t border_index, uint32_t edge);
    void append(const LaidGlyph& glyph, const render::Color& colour, std::vector<render::DrawItem>& out);

private:
    struct Remembered {
        GlyphSource source;
        bool bitmap_path = false;  // a bitmap-font piece or glyph
    };
    static constexpr size_t kSlots = 64;

    FontSet& set_;
    render::Renderer& renderer_;
    uint32_t border_index_;
    float edge_value_;
    // Direct-mapped by the glyph's key; a key of 0 is an empty slot.
    std::array<uint64_t, kSlots> keys_{};
    std::array<Remembered, kSlots> remembered_;
};

}  // namespace ostrel::text
