#pragma once
// The last step of scan conversion: a row of cell accumulators becomes a row of coverage
// pixels. Each accumulator holds what its cell adds to the running sum along the row;
// a pixel's value is the coverage of the sum up to and including its own cell
// (|sum| / 256, at most 255).

#include <cstddef>
#include <cstdint>

namespace ostrel::itype {

// Turns `width` accumulators at `acc` into pixels at `out` and clears them, with the
// extra accumulator past the last pixel (`acc[width]`).
void sweep_row(int32_t* acc, uint8_t* out, int32_t width);
// The same for `rows` rows of accumulators `stride` (more than `width`) apart, into
// rows of pixels one after the other.
void sweep_rows(int32_t* acc, size_t stride, uint8_t* out, int32_t width, int32_t rows);
// The stride of accumulator rows whose sweep takes whole steps of the widest form:
// `width` + 1 rounded up to sixteen.
size_t padded_stride(int32_t width);
// `sweep_rows` for rows `padded_stride(width)` apart whose accumulators past the extra
// one hold zeros, as they do where nothing but zeros is added there: no step is masked.
void sweep_padded_rows(int32_t* acc, uint8_t* out, int32_t width, int32_t rows);

// The forms behind `sweep_row`, each complete on its own, so that tests can hold them
// against one another: the vector form where the processor has the instructions, else
// the plain one.
namespace row_sweep {
void scalar(int32_t* acc, uint8_t* out, int32_t width);
#if defined(__SSE2__)
void sse2(int32_t* acc, uint8_t* out, int32_t width);
#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels a step where the processor has the wider instructions (`has_avx2`).
void avx2(int32_t* acc, uint8_t* out, int32_t width);
// `sweep_rows` in those steps, each row's last step masked.
void avx2_rows(int32_t* acc, size_t stride, uint8_t* out, int32_t width, int32_t rows);
// `sweep_padded_rows` in those steps.
void avx2_padded_rows(int32_t* acc, uint8_t* out, int32_t width, int32_t rows);
bool has_avx2();
#endif
#endif
}  // namespace row_sweep

}  // namespace ostrel::itype
