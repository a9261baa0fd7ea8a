#pragma once
// One output row of the picture conversion: BT.601 limited range in 12-bit fixed point,
// the chroma of the row's own chroma row weighed 3:1 against its neighbour row, then
// each pixel's chroma 3:1 between its own column pair and the pair beside it.

#include <cstdint>

namespace ostrel::movie {

// `width` (even, >= 2) RGBA pixels to `out` from the row's luma and two interleaved U,V
// rows (`uv_near` weighs 3, `uv_far` 1). Runs in vector registers where the processor
// has them; the bytes are those of yuv_row_to_rgba_plain.
void yuv_row_to_rgba(const uint8_t* luma, const uint8_t* uv_near, const uint8_t* uv_far, uint32_t width,
                     uint8_t* out);

// The same one pixel pair at a time: the definition the vector forms are held to.
void yuv_row_to_rgba_plain(const uint8_t* luma, const uint8_t* uv_near, const uint8_t* uv_far, uint32_t width,
                           uint8_t* out);

}  // namespace ostrel::movie
