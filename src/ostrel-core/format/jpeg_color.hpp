#pragma once
// The baseline JPEG decoder's colour conversion: one row of Y, Cb and Cr samples to
// RGB pixels in 16-bit fixed point (R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr',
// B = Y + 1.772 Cb', with Cb' and Cr' the samples less 128), each clamped to 0..255.

#include <cstdint>

namespace ostrel::format {

// `width` pixels, three bytes each (red, green, blue), to `out`. Runs in vector
// registers where the processor has them; the bytes are those of the plain form.
void jpeg_ycc_row_to_rgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out);

// The same one pixel at a time through tables: the definition the vector form is held to.
void jpeg_ycc_row_to_rgb_plain(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out);

}  // namespace ostrel::format
