#pragma once
// What the scan converter reads off a glyph path's points in vector passes: their
// bounds, and the length of the legs between them that it sizes its first bands by.

#include <cstddef>
#include <cstdint>

namespace ostrel::itype {

// The least and greatest of the `n` (at least one) values at `v`.
void value_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high);

// The sum, wrapping, of the legs (|dx| + |dy|) from the origin to the first of the `n`
// points and on from each to the next.
uint32_t legs_along(const int32_t* xs, const int32_t* ys, size_t n);

// The forms behind those, each complete on its own, so that tests can hold them against
// one another: the vector form where the processor has the instructions, else the plain
// one.
namespace point_passes {
void plain_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high);
uint32_t plain_legs(const int32_t* xs, const int32_t* ys, size_t n);
#if defined(__SSE2__)
void sse2_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high);
uint32_t sse2_legs(const int32_t* xs, const int32_t* ys, size_t n);
#endif
}  // namespace point_passes

}  // namespace ostrel::itype
