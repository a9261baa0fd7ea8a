#pragma once
// The accurate integer inverse DCT of the baseline JPEG decoder (13 fractional bits,
// 2 extra bits between the column and the row pass, the range centre and rounding
// folded into the second pass), over 64 dequantised coefficients in natural order.

#include <cstddef>
#include <cstdint>

namespace ostrel::format {

// The 8 x 8 samples of a block to `out`, rows `stride` bytes apart. The terms are
// products of a 16-bit coefficient and a 16-bit quantiser (never INT32_MIN). Blocks
// whose terms stay small enough run in 32-bit vector lanes, the rest in 64 bits; the
// samples are the same either way.
void jpeg_idct_islow(const int32_t* coef, uint8_t* out, size_t stride);

// The same in 64-bit arithmetic throughout, for any input.
void jpeg_idct_islow_wide(const int32_t* coef, uint8_t* out, size_t stride);

// The one sample value of a block whose only non-zero term is the DC term `dc`.
uint8_t jpeg_idct_dc_only(int32_t dc);

}  // namespace ostrel::format
