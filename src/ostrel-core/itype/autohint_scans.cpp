// Scans of the automatic hinter over a contour's or an outline's points. Which point
// wins a comparison follows the shape of the outline and changes from point to point,
// so the loops select with conditional moves instead of branches on the coordinates.

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "itype/autohint.hpp"

namespace ostrel::itype {

// Each scan first finds the extreme values in a pass the compiler turns into vector
// code, then the points that hold them in a pass whose test rarely passes.

FirstExtremes first_extremes(std::span<const int32_t> v) {
    int32_t lo = v[0], hi = v[0];
    for (const int32_t x : v) {
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    size_t largest = 0, smallest = 0;
    while (v[largest] != hi) ++largest;
    while (v[smallest] != lo) ++smallest;
    return {largest, smallest};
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
    const FirstExtremes fx = first_extremes(x.subspan(s, e - s + 1)), fy = first_extremes(y.subspan(s, e - s + 1));
    return {s + fx.largest, s + fx.smallest, s + fy.largest, s + fy.smallest};
}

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
    // The first point at each end, then the last touched one there.
    size_t lowest = SIZE_MAX, highest = SIZE_MAX;
    for (size_t i = 0; i <= last; ++i) {
        const int32_t v = p[i];
        if (v != pl && v != ph) continue;
        const bool t = (touch[i] & bit) != 0;
        if (v == pl && (lowest == SIZE_MAX || t)) lowest = i;
        if (v == ph && (highest == SIZE_MAX || t)) highest = i;
    }
    return {lowest, highest, ol, oh};
}

size_t untouched_local_extremes(std::span<const int32_t> p, std::span<const uint8_t> touch, uint8_t bit, size_t s,
                                size_t e, uint16_t* out) {
    // A flag per point, in a loop the compiler turns into vector code, then the flagged
    // points eight flags at a time: few points are extremes.
    thread_local std::vector<uint8_t> flags;
    const size_t n = e - s + 1;
    flags.resize(n + 8);
    uint8_t* f = flags.data();
    auto flag = [&](size_t before, size_t j, size_t after) {
        const int32_t v = p[j], a = p[before], b = p[after];
        const bool extreme = ((v >= a) & (b < v)) | ((a >= v) & (v < b));
        return uint8_t(extreme & ((touch[j] & bit) == 0));
    };
    f[0] = flag(e, s, s + 1);
    for (size_t j = s + 1; j < e; ++j) f[j - s] = flag(j - 1, j, j + 1);
    f[n - 1] = flag(e - 1, e, s);
    std::fill_n(f + n, 8, uint8_t(0));
    size_t count = 0;
    for (size_t w = 0; w < n; w += 8) {
        uint64_t word;
        std::memcpy(&word, f + w, 8);
        if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);  // the first flag lowest
        for (; word != 0; word &= word - 1) out[count++] = uint16_t(s + w + size_t(std::countr_zero(word) / 8));
    }
    return count;
}

}  // namespace ostrel::itype
