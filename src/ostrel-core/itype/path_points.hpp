#pragma once
// What the scan converter reads off a glyph path's points in vector passes: their
// bounds, and the length of the legs between them that it sizes its first bands by.

#include <cstddef>
#include <climits>
#include <cstdint>

namespace ostrel::itype {

// The least and greatest of the `n` (at least one) values at `v`.
void value_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high);

// The bounds of points and the sum, wrapping, of the legs (|dx| + |dy|) from the origin
// to the first of them and on from each to the next; bounds that hold nothing, from
// INT32_MAX to INT32_MIN, without points.
struct PointSpan {
    int32_t x_low = INT32_MAX, x_high = INT32_MIN, y_low = INT32_MAX, y_high = INT32_MIN;
    uint32_t legs = 0;
    bool operator==(const PointSpan&) const = default;
};

// The span of the `n` points at `xs` and `ys`.
PointSpan span_of_points(const int32_t* xs, const int32_t* ys, size_t n);

// The forms behind those, each complete on its own, so that tests can hold them against
// one another: the vector form where the processor has the instructions, else the plain
// one.
namespace point_passes {
void plain_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high);
PointSpan plain_span(const int32_t* xs, const int32_t* ys, size_t n);
#if defined(__SSE2__)
void sse2_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high);
PointSpan sse2_span(const int32_t* xs, const int32_t* ys, size_t n);
#endif
}  // namespace point_passes

}  // namespace ostrel::itype
