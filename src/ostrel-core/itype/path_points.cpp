#include "itype/path_points.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::itype {

namespace {

// |b - a| in 32 bits, where it always fits.
uint32_t gap(int32_t a, int32_t b) { return b >= a ? uint32_t(b) - uint32_t(a) : uint32_t(a) - uint32_t(b); }

#if defined(__SSE2__)

// The same in each lane: the wrapped difference, negated where a > b.
__m128i gaps(__m128i a, __m128i b) {
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_sub_epi32(_mm_xor_si128(_mm_sub_epi32(b, a), greater), greater);
}

__m128i load4(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Lane by lane, the lesser and the greater of `u` and `v` (the processor's own
// instructions for these come later than these ones).
__m128i lesser(__m128i u, __m128i v) {
    const __m128i greater = _mm_cmpgt_epi32(u, v);
    return _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, u));
}
__m128i greater_of(__m128i u, __m128i v) {
    const __m128i greater = _mm_cmpgt_epi32(u, v);
    return _mm_or_si128(_mm_and_si128(greater, u), _mm_andnot_si128(greater, v));
}

// `op` of the four lanes, in every lane.
template <class Op>
__m128i across(__m128i v, Op op) {
    v = op(v, _mm_shuffle_epi32(v, 0x4E));
    return op(v, _mm_shuffle_epi32(v, 0xB1));
}

int32_t lane(__m128i v, int k) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[k];
}

#endif

}  // namespace

namespace point_passes {

void plain_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high) {
    int32_t lo = v[0], hi = v[0];
    for (size_t i = 1; i < n; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    low = lo, high = hi;
}

PointSpan plain_span(const int32_t* xs, const int32_t* ys, size_t n) {
    PointSpan span;
    if (n == 0) return span;
    plain_bounds(xs, n, span.x_low, span.x_high);
    plain_bounds(ys, n, span.y_low, span.y_high);
    span.legs = gap(0, xs[0]) + gap(0, ys[0]);
    for (size_t i = 1; i < n; ++i) span.legs += gap(xs[i - 1], xs[i]) + gap(ys[i - 1], ys[i]);
    return span;
}

#if defined(__SSE2__)

// Four values a step, the last step over the last four (which may take some again).
void sse2_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high) {
    if (n < 4) return plain_bounds(v, n, low, high);
    __m128i lo = load4(v), hi = lo;
    for (size_t i = 4; i < n; i += 4) {
        const __m128i x = load4(v + std::min(i, n - 4));
        lo = lesser(lo, x);
        hi = greater_of(hi, x);
    }
    low = lane(across(lo, lesser), 0), high = lane(across(hi, greater_of), 0);
}

// The legs into points 1 to n - 1 four a step, the points before each step's taking the
// bounds, then the points left: the bounds of the last four (which may take some
// again), the legs one by one.
PointSpan sse2_span(const int32_t* xs, const int32_t* ys, size_t n) {
    if (n < 4) return plain_span(xs, ys, n);
    __m128i sums = _mm_setzero_si128();
    __m128i x_low = load4(xs), x_high = x_low, y_low = load4(ys), y_high = y_low;
    size_t i = 1;
    for (; i + 4 <= n; i += 4) {
        const __m128i x_before = load4(xs + i - 1), y_before = load4(ys + i - 1);
        sums = _mm_add_epi32(sums, gaps(x_before, load4(xs + i)));
        sums = _mm_add_epi32(sums, gaps(y_before, load4(ys + i)));
        x_low = lesser(x_low, x_before), x_high = greater_of(x_high, x_before);
        y_low = lesser(y_low, y_before), y_high = greater_of(y_high, y_before);
    }
    const __m128i x_last = load4(xs + n - 4), y_last = load4(ys + n - 4);
    x_low = lesser(x_low, x_last), x_high = greater_of(x_high, x_last);
    y_low = lesser(y_low, y_last), y_high = greater_of(y_high, y_last);
    PointSpan span;
    span.x_low = lane(across(x_low, lesser), 0), span.x_high = lane(across(x_high, greater_of), 0);
    span.y_low = lane(across(y_low, lesser), 0), span.y_high = lane(across(y_high, greater_of), 0);
    span.legs = gap(0, xs[0]) + gap(0, ys[0]) + uint32_t(lane(across(sums, [](__m128i u, __m128i v) { return _mm_add_epi32(u, v); }), 0));
    for (; i < n; ++i) span.legs += gap(xs[i - 1], xs[i]) + gap(ys[i - 1], ys[i]);
    return span;
}

#endif

}  // namespace point_passes

void value_bounds(const int32_t* v, size_t n, int32_t& low, int32_t& high) {
#if defined(__SSE2__)
    point_passes::sse2_bounds(v, n, low, high);
#else
    point_passes::plain_bounds(v, n, low, high);
#endif
}

PointSpan span_of_points(const int32_t* xs, const int32_t* ys, size_t n) {
#if defined(__SSE2__)
    return point_passes::sse2_span(xs, ys, n);
#else
    return point_passes::plain_span(xs, ys, n);
#endif
}

}  // namespace ostrel::itype
