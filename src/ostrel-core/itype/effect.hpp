#pragma once
// Bitmap effects applied to a rasterised glyph: trimming to the ink and growing a
// border around it.

#include <cstdint>

#include "itype/raster.hpp"

namespace ostrel::itype {

// The bitmap trimmed to the rows and columns that hold ink; returned unchanged when
// nothing is trimmed.
GlyphBitmap crop_to_ink(GlyphBitmap bitmap);

// Dilates the bitmap by `radius` pixels (cross and square passes alternating); with
// `hollow` only the ring outside the source remains. `coverage_scale` is 16.16.
GlyphBitmap grow_border(const GlyphBitmap& bitmap, uint16_t radius, uint32_t coverage_scale, bool hollow);

// Both forms of one dilation at full coverage: what grow_border gives with `hollow`
// false (`solid`) and true (`ring`).
struct GrownBorder {
    GlyphBitmap solid, ring;
};
GrownBorder grow_border_and_ring(const GlyphBitmap& bitmap, uint16_t radius);

}  // namespace ostrel::itype
