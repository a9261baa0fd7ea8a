// Scans of the automatic hinter over a contour's or an outline's points. Which point
// wins a comparison follows the shape of the outline and changes from point to point,
// so the loops select with conditional moves instead of branches on the coordinates.

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "itype/autohint.hpp"

namespace ostrel::itype {

// The scans over an outline first find the extreme values in a pass the compiler turns
// into vector code, then the points that hold them by `first_equal`; a contour's
// extremes, over fewer points, are carried along with their points in one pass.

size_t first_equal(std::span<const int32_t> v, int32_t value) {
    const int32_t* const p = v.data();
    size_t i = 0;
#if defined(__SSE2__)
    // Eight positions a step, their two compares folded into one mask of two bits a position.
    const __m128i want = _mm_set1_epi32(value);
    for (; i + 8 <= v.size(); i += 8) {
        const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), want);
        const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4)), want);
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi32(low, high)));
        if (mask != 0) return i + size_t(std::countr_zero(mask)) / 2;
    }
#endif
    while (p[i] != value) ++i;
    return i;
}

FirstExtremes first_extremes(std::span<const int32_t> v) {
    // One pass that carries both extremes and their positions along.
    FirstExtremes r{0, 0};
    int32_t hi = v[0], lo = v[0];
    for (size_t i = 1; i < v.size(); ++i) {
        const int32_t x = v[i];
        const bool up = x > hi, down = x < lo;
        r.largest = up ? i : r.largest;
        hi = up ? x : hi;
        r.smallest = down ? i : r.smallest;
        lo = down ? x : lo;
    }
    return r;
}

size_t topmost_point(std::span<const int32_t> x, std::span<const int32_t> y, size_t s, size_t e) {
    const std::span<const int32_t> ys = y.subspan(s, e - s + 1);
    int32_t top = ys[0];
    for (const int32_t v : ys) top = v > top ? v : top;
    size_t b = SIZE_MAX;
    for (size_t i = s; i <= e; ++i)
        if (y[i] == top && (b == SIZE_MAX || x[i] < x[b])) b = i;
    return b;
}

ContourExtremes contour_extremes(std::span<const int32_t> x, std::span<const int32_t> y, size_t s, size_t e) {
    // Contours are short: one pass that carries the four extremes and their points along,
    // each taken by conditional moves.
    ContourExtremes r{s, s, s, s};
    int32_t x_max = x[s], x_min = x[s], y_max = y[s], y_min = y[s];
    for (size_t i = s + 1; i <= e; ++i) {
        const int32_t xi = x[i], yi = y[i];
        const bool right = xi > x_max, left = xi < x_min, up = yi > y_max, down = yi < y_min;
        r.x_max = right ? i : r.x_max;
        x_max = right ? xi : x_max;
        r.x_min = left ? i : r.x_min;
        x_min = left ? xi : x_min;
        r.y_max = up ? i : r.y_max;
        y_max = up ? yi : y_max;
        r.y_min = down ? i : r.y_min;
        y_min = down ? yi : y_min;
    }
    return r;
}

namespace {

// The last of the points first + 1 .. last at `at` and touched on `bit`, else `first`:
// eight points a step down while they all lie above `first`, then one at a time.
size_t last_touched_at(std::span<const int32_t> p, std::span<const uint8_t> touch, uint8_t bit, int32_t at,
                       size_t first, size_t last) {
    size_t i = last;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32(at);
    const __m128i bits = _mm_set1_epi8(char(bit));
    while (i >= first + 8) {
        const size_t b = i - 7;
        const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.data() + b)), want);
        const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.data() + b + 4)), want);
        const __m128i flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(touch.data() + b));
        const __m128i untouched = _mm_cmpeq_epi8(_mm_and_si128(flags, bits), _mm_setzero_si128());
        // Two mask bits a point, as the compares folded to 16 bits give.
        const __m128i found = _mm_andnot_si128(_mm_unpacklo_epi8(untouched, untouched), _mm_packs_epi32(low, high));
        const unsigned mask = unsigned(_mm_movemask_epi8(found));
        if (mask != 0) return b + size_t(31 - std::countl_zero(mask)) / 2;
        i -= 8;
    }
#endif
    while (i > first && !(p[i] == at && (touch[i] & bit) != 0)) --i;
    return i;
}

}  // namespace

AxisExtent axis_extent(std::span<const int32_t> p, std::span<const int32_t> o, std::span<const uint8_t> touch,
                       uint8_t bit, size_t last) {
    int32_t pl = p[0], ph = p[0], ol = o[0], oh = o[0];
    for (size_t i = 0; i <= last; ++i) {
        const int32_t v = p[i], w = o[i];
        pl = v < pl ? v : pl;
        ph = v > ph ? v : ph;
        ol = w < ol ? w : ol;
        oh = w > oh ? w : oh;
    }
    // At each end the last point touched there, else the first point there: scans that
    // stop at the point they look for.
    auto end_point = [&](int32_t at) {
        return last_touched_at(p, touch, bit, at, first_equal(p.first(last + 1), at), last);
    };
    const size_t lowest = end_point(pl), highest = end_point(ph);
    return {lowest, highest, ol, oh};
}

namespace {

// The positions of the set bits of each 8-bit mask, lowest first, one byte each, and how
// many are set.
struct SetBits {
    uint64_t positions;
    uint8_t count;
};
constexpr std::array<SetBits, 256> kSetBits = [] {
    std::array<SetBits, 256> t{};
    for (unsigned m = 0; m < 256; ++m)
        for (unsigned k = 0; k < 8; ++k)
            if (m & (1u << k)) t[m].positions |= uint64_t(k) << (8 * t[m].count++);
    return t;
}();

#if defined(__SSE2__)
// The bytes (all ones or zeros) of points j .. j + 7, each between its neighbours in the list.
inline __attribute__((always_inline)) __m128i untouched_extremes8(const int32_t* p, const uint8_t* touch, uint8_t bit, size_t j) {
    auto half = [&](size_t i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        // (v >= a and v > b) or (v <= a and v < b)
        return _mm_or_si128(_mm_andnot_si128(_mm_cmpgt_epi32(a, v), _mm_cmpgt_epi32(v, b)),
                            _mm_andnot_si128(_mm_cmpgt_epi32(v, a), _mm_cmpgt_epi32(b, v)));
    };
    const __m128i extreme = _mm_packs_epi32(half(j), half(j + 4));
    const __m128i flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(touch + j));
    const __m128i untouched = _mm_cmpeq_epi8(_mm_and_si128(flags, _mm_set1_epi8(char(bit))), _mm_setzero_si128());
    const __m128i found = _mm_and_si128(extreme, _mm_unpacklo_epi8(untouched, untouched));
    return _mm_packs_epi16(found, _mm_setzero_si128());
}
#endif

}  // namespace

size_t untouched_local_extremes(std::span<const int32_t> p, std::span<const uint8_t> touch, uint8_t bit,
                                std::span<const uint16_t> starts, std::span<const uint16_t> ends,
                                std::vector<uint16_t>& out) {
    const size_t contours = std::min(starts.size(), ends.size());
    size_t n = 0, room = 0;
    for (size_t c = 0; c < contours; ++c)
        if (starts[c] < ends[c]) {
            n = std::max<size_t>(n, size_t(ends[c]) + 1);
            room += size_t(ends[c]) - starts[c] + 1;
        }
    if (room == 0) return 0;
    // Eight more than the points, for the whole steps' stores past the last point found. The
    // lists only grow: filling them anew for every glyph would cost as much as the scan.
    if (out.size() < room + 8) out.resize(room + 8);
    auto flag = [&](size_t before, size_t j, size_t after) {
        const int32_t v = p[j], a = p[before], b = p[after];
        const bool extreme = ((v >= a) & (b < v)) | ((a >= v) & (v < b));
        return uint8_t(extreme & ((touch[j] & bit) == 0));
    };
    // The flag of every point between its neighbours in the list, as a byte of all ones or
    // zeros, eight points a step, the last step ending on the last point that has two
    // neighbours; a contour's ends take their neighbours across the contour below.
    thread_local std::vector<uint8_t> flags;
    if (flags.size() < n + 8) flags.resize(n + 8);
    uint8_t* const f = flags.data();
    size_t j = 1;
#if defined(__SSE2__)
    if (n >= 10) {
        for (; j + 8 < n; j += 8)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(f + j), untouched_extremes8(p.data(), touch.data(), bit, j));
        j = n - 9;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(f + j), untouched_extremes8(p.data(), touch.data(), bit, j));
        j = n - 1;
    }
#endif
    for (; j + 1 < n; ++j) f[j] = uint8_t(-flag(j - 1, j, j + 1));
    uint16_t* const o = out.data();
    size_t count = 0;
    for (size_t c = 0; c < contours; ++c) {
        const size_t s = starts[c], e = ends[c];
        if (s >= e) continue;
        o[count] = uint16_t(s);
        count += flag(e, s, s + 1);
        size_t k = s + 1;
#if defined(__SSE2__)
        // The points between the ends eight a step: the mask of their flags, cut at the
        // contour's end, the positions of its bits from a table stored whole, the count
        // grown by how many are set.
        for (; k < e; k += 8) {
            const unsigned left = unsigned(std::min<size_t>(e - k, 8));
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + k)))) &
                                  (0xFFu >> (8 - left));
            const SetBits& bits = kSetBits[mask];
            const __m128i at =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bits.positions)), _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + count), _mm_add_epi16(at, _mm_set1_epi16(int16_t(k))));
            count += bits.count;
        }
#endif
        for (; k < e; ++k) {
            o[count] = uint16_t(k);
            count += f[k] & 1;
        }
        o[count] = uint16_t(e);
        count += flag(e - 1, e, s);
    }
    return count;
}

}  // namespace ostrel::itype
