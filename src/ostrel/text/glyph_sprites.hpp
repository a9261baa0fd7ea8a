#pragma once
// Glyph sprites: laid glyphs as draw records of the text shader, from the glyph cache,
// the bitmap font, or one bitmap-font piece stretched over a run of dashes or boxes.

#include <cstdint>

#include "render/types.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::text {

// Code points of the bitmap font drawn in two tones (a fill with a drawn edge).
bool is_two_tone_code(char32_t c);
// The border widths of border indexes 0 .. 3 (outline glyphs).
uint16_t border_width_of_index(uint32_t index);
// Shears an italic glyph: the cell top moves right, its bottom (one line below) stays.
render::DrawItem apply_glyph_slant(render::DrawItem item, const LaidGlyph& glyph, bool bitmap, float origin_y);

}  // namespace ostrel::text
