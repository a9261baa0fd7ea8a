#pragma once
// The vector forms of the curve splits behind `flatten_conic` and `flatten_cubic`, as
// templates on where their lines go, so that the scan converter can take them in line
// with its walk over the path. Each gives its lines in order to `add(line)`, level ones
// left out.

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "itype/flatten.hpp"

namespace ostrel::itype::curve_split {

// The lesser and the greater of `a` and `b`, picked by a mask rather than a branch: which
// offset is the greater is a toss-up from one split to the next.
struct Ordered {
    uint32_t low, high;
};
inline Ordered ordered(uint32_t a, uint32_t b) {
    const uint32_t a_less = uint32_t(0) - uint32_t((uint64_t(a) - uint64_t(b)) >> 63);
    const uint32_t low = b ^ ((a ^ b) & a_less);
    return {low, a ^ b ^ low};
}

// How far a conic's control lies from its midpoint, by the control's offsets from it.
inline uint32_t conic_deviation(uint32_t ex, uint32_t ey) {
    const Ordered e = ordered(ex, ey);
    return e.high + ((3 * e.low) >> 3);
}

// A conic piece splits while at most this many are held (second halves on the stack
// and the piece in hand).
inline constexpr int kConicHeld = 8;

// How far a cubic's controls lie from the points of its halves' ends they track, by the
// offsets of one of them.
inline uint32_t cubic_deviation(uint32_t ex, uint32_t ey) {
    const Ordered e = ordered(ex, ey);
    return e.high + e.low / 3;
}

// A cubic piece splits while at most this many are held.
inline constexpr int kCubicHeld = 6;

#if defined(__SSE2__)

// The halves of four pairs of coordinates: the common bits plus half the differing ones
// (an arithmetic shift), which is the floor of the mean without a wider sum.
inline __m128i halves(__m128i u, __m128i v) {
    return _mm_add_epi32(_mm_and_si128(u, v), _mm_srai_epi32(_mm_xor_si128(u, v), 1));
}

// |u - v| in each lane, as the 32-bit unsigned value it always fits.
inline __m128i distances(__m128i u, __m128i v) {
    const __m128i greater = _mm_cmpgt_epi32(u, v);
    return _mm_or_si128(_mm_and_si128(greater, _mm_sub_epi32(u, v)), _mm_andnot_si128(greater, _mm_sub_epi32(v, u)));
}

inline __m128i load_pair(Point p, Point q) { return _mm_setr_epi32(p.x, p.y, q.x, q.y); }

// Gives the line (a, d) held as one register to `add`, unless level.
template <class Add>
[[gnu::always_inline]] inline void add_line(__m128i ad, Add& add) {
    alignas(16) Line line;
    _mm_store_si128(reinterpret_cast<__m128i*>(&line), ad);
    if (line.y0 != line.y1) add(line);
}

// The conic from `a` to `d` with control `b`, split until the control lies within
// `flatness` of the curve's midpoint (or eight levels deep).
//
// The piece in hand is held as (a, b) and (b, d), one point per half register, whose
// halves are (m0, m1) at once; its second half waits as (m1, d), one register.
//
// A split piece whose halves are sure to be flat gives their lines at once. In each
// coordinate, a half's control lies from its own midpoint by a quarter of the piece's
// offset, give or take the floors of the means: from a quarter of a unit less to one
// unit more, so by at most a quarter of the piece's offset plus one unit. Where those
// bounds give a deviation under the flatness, the half's own does too (the deviation
// grows with either offset while they stay far from the 32-bit range).
template <class Add>
[[gnu::always_inline]] inline void conic(Point a, Point b, Point d, int32_t flatness, Add& add) {
    constexpr uint32_t kBoundedDeviation = uint32_t(1) << 30;
    __m128i stack[kConicHeld];  // second halves (control, end), read only where pushed
    __m128i ab = load_pair(a, b), bd = load_pair(b, d);
    int held = 1;
    for (;;) {
        const __m128i m = halves(ab, bd);                       // (m0, m1)
        const __m128i q = halves(m, _mm_unpackhi_epi64(m, m));  // (q, q)
        const __m128i e = distances(bd, q);                     // (|b - q|, ...)
        const uint32_t ex = uint32_t(_mm_cvtsi128_si32(e)), ey = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(e, 4)));
        if (held <= kConicHeld && conic_deviation(ex, ey) >= uint32_t(flatness)) {
            if (ex < kBoundedDeviation && ey < kBoundedDeviation &&
                conic_deviation((ex >> 2) + 1, (ey >> 2) + 1) < uint32_t(flatness)) {
                add_line(_mm_unpacklo_epi64(ab, q), add);                          // (a, q)
                add_line(_mm_unpacklo_epi64(q, _mm_unpackhi_epi64(bd, bd)), add);  // (q, d)
            } else {
                stack[size_t(held - 1)] = _mm_unpackhi_epi64(m, bd);  // (m1, d)
                ++held;
                ab = _mm_unpacklo_epi64(ab, m);  // (a, m0)
                bd = _mm_unpacklo_epi64(m, q);   // (m0, q)
                continue;
            }
        } else {
            add_line(_mm_unpacklo_epi64(ab, _mm_unpackhi_epi64(bd, bd)), add);  // (a, d)
        }
        if (--held == 0) return;
        const __m128i next = stack[size_t(held - 1)];
        ab = _mm_unpacklo_epi64(_mm_unpackhi_epi64(bd, bd), next);  // (old d, control)
        bd = next;
    }
}

// Whether both halves of a split cubic piece are sure to be flat, by the offsets
// `e` = (|b - r0|, |c - r1|) of its controls from the points of its halves' ends they
// track. In each coordinate, a half's offset at the control beside its end of the piece
// lies within a quarter of the piece's offset there, and its other within an eighth of
// the sum of the piece's two, each give or take the floors of the means: from half a
// unit less to a unit and a quarter more, so by at most two units more in whole units.
// Where those bounds give deviations under the flatness, the halves' own are too (the
// deviation grows with either offset while they stay far from the 32-bit range).
inline bool cubic_halves_flat(__m128i e, int32_t flatness) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi32(2);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(e, 30), zero)) != 0xFFFF) return false;
    alignas(16) uint32_t ends[4], middle[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ends), _mm_add_epi32(_mm_srli_epi32(e, 2), two));
    const __m128i sums = _mm_add_epi32(e, _mm_shuffle_epi32(e, 0x4E));
    _mm_store_si128(reinterpret_cast<__m128i*>(middle), _mm_add_epi32(_mm_srli_epi32(sums, 3), two));
    return std::max({cubic_deviation(ends[0], ends[1]), cubic_deviation(ends[2], ends[3]),
                     cubic_deviation(middle[0], middle[1])}) < uint32_t(flatness);
}

// The same for the cubic from `a` to `d` with controls `b` and `c` (six levels).
//
// The piece in hand is held as (a, b), (b, c) and (c, d), one point per half register,
// whose halves are (m0, m1) and (m1, m2) at once, and theirs (r0, r1); its second half
// (q, r1, m2, d) waits as (r1, m2) and (m2, d), its start being the end of the pieces
// drawn before it. A split piece whose halves are sure to be flat gives their lines at
// once.
template <class Add>
[[gnu::always_inline]] inline void cubic(Point a, Point b, Point c, Point d, int32_t flatness, Add& add) {
    __m128i stack[2 * kCubicHeld];  // second halves, read only where pushed
    __m128i ab = load_pair(a, b), bc = load_pair(b, c), cd = load_pair(c, d);
    int held = 1;
    for (;;) {
        const __m128i m01 = halves(ab, bc), m12 = halves(bc, cd);
        const __m128i r = halves(m01, m12);                     // (r0, r1)
        const __m128i q = halves(r, _mm_unpackhi_epi64(r, r));  // (q, q)
        const __m128i e = distances(bc, r);                     // (|b - r0|, |c - r1|)
        const uint32_t est = std::max(cubic_deviation(uint32_t(_mm_cvtsi128_si32(e)),
                                                      uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(e, 4)))),
                                      cubic_deviation(uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(e, 8))),
                                                      uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(e, 12)))));
        if (held <= kCubicHeld && est >= uint32_t(flatness)) {
            if (cubic_halves_flat(e, flatness)) {
                add_line(_mm_unpacklo_epi64(ab, q), add);                          // (a, q)
                add_line(_mm_unpacklo_epi64(q, _mm_unpackhi_epi64(cd, cd)), add);  // (q, d)
                if (--held == 0) return;
                bc = stack[size_t(2 * held - 2)];
                ab = _mm_unpacklo_epi64(_mm_unpackhi_epi64(cd, cd), bc);  // (old d, control)
                cd = stack[size_t(2 * held - 1)];
                continue;
            }
            stack[size_t(2 * held - 2)] = _mm_unpackhi_epi64(r, m12);   // (r1, m2)
            stack[size_t(2 * held - 1)] = _mm_unpackhi_epi64(m12, cd);  // (m2, d)
            ++held;
            ab = _mm_unpacklo_epi64(ab, m01);  // (a, m0)
            bc = _mm_unpacklo_epi64(m01, r);   // (m0, r0)
            cd = _mm_unpacklo_epi64(r, q);     // (r0, q)
            continue;
        }
        add_line(_mm_unpacklo_epi64(ab, _mm_unpackhi_epi64(cd, cd)), add);  // (a, d)
        if (--held == 0) return;
        bc = stack[size_t(2 * held - 2)];
        ab = _mm_unpacklo_epi64(_mm_unpackhi_epi64(cd, cd), bc);  // (old d, control)
        cd = stack[size_t(2 * held - 1)];
    }
}

#endif

}  // namespace ostrel::itype::curve_split
