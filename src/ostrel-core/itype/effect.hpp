#pragma once
// Bitmap effects applied to a rasterised glyph: trimming to the ink and growing a
// border around it.

#include <cstdint>

#include "itype/raster.hpp"

namespace ostrel::itype {

// The bitmap trimmed to the rows and columns that hold ink; returned unchanged when
// nothing is trimmed.
GlyphBitmap crop_to_ink(GlyphBitmap bitmap);

// What the trim reads off the bitmap's `width` x `height` bytes in one pass: the rows
// [top, bottom) from the first to the last that holds ink (both `height` when none
// does), and every row OR-ed into `columns`, which has room for `width` rounded up to
// 32 bytes and is 8-byte aligned.
struct InkRows {
    int top, bottom;
};
// The forms of that pass, each complete on its own, so that tests can hold them against
// one another: the vector form (rows of 32 bytes or more) where the processor has the
// instructions, else the plain one.
namespace ink_scan {
InkRows plain(const uint8_t* px, int width, int height, uint8_t* columns);
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
InkRows avx2(const uint8_t* px, int width, int height, uint8_t* columns);
#endif
}  // namespace ink_scan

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
