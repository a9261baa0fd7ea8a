#pragma once
// Glyph sprites: laid glyphs as draw records of the text shader, from the glyph cache,
// the bitmap font, or one bitmap-font piece stretched over a run of dashes or boxes.

#include <cstdint>
#include <span>
#include <vector>

#include "render/types.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::text {

class FontSet;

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

}  // namespace ostrel::text
