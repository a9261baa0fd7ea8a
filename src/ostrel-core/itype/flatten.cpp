/*
 * Halves each curve at its midpoint until a piece is flat enough, then appends that piece's chord
 * to the caller's `lines`, which is never cleared here. The loops need no recursion: they go on
 * with the first half and park the second on a fixed stack, so lines come out in order from `a` to
 * `d`. Calls that cull always run the plain loops; in SSE2 builds the others go to the shared
 * `curve_split` code.
 */
#include "itype/flatten.hpp"

#include <algorithm>
#include <array>

#include "itype/curve_split.hpp"

namespace ostrel::itype {

namespace {

using curve_split::conic_deviation;
using curve_split::cubic_deviation;
using curve_split::kConicHeld;
using curve_split::kCubicHeld;

// The difference is taken in 64 bits because it can reach 2^32 - 1, which still fits the unsigned
// result.
uint32_t abs_diff(int32_t a, int32_t b) {
    int64_t d = int64_t(a) - b;
    return uint32_t(d < 0 ? -d : d);
}
// The 64-bit sum cannot overflow, and the shift rounds down for negatives too: -3 and 0 give -2,
// not -1.
int32_t half(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); }

void add_line(Point a, Point d, std::vector<Line>& lines) {
    if (a.y != d.y) lines.push_back({a.x, a.y, d.x, d.y});
}

}  // namespace

namespace conic_split {

// The piece in hand stays in locals and only second halves wait on the stack. `held`
// counts the pieces waiting there and in hand, which bounds the split depth.
void plain(Point a, Point b, Point d, int32_t flatness, const FlattenBand& band, std::vector<Line>& lines) {
    // A push at `held` = 1 fills slots 0 and 1; the last one allowed, at `held` = kConicHeld,
    // fills the final pair.
    std::array<Point, 2 * kConicHeld> stack;  // second halves: (control, end) pairs, read only where pushed
    int held = 1;
    for (;;) {
        // A curve stays within the hull of its points, so their extremes suffice to drop a piece;
        // one that just touches an edge is kept.
        if (!band.cull || (std::min({a.y, b.y, d.y}) <= band.top && std::max({a.y, b.y, d.y}) >= band.bottom)) {
            Point m0{half(a.x, b.x), half(a.y, b.y)}, m1{half(b.x, d.x), half(b.y, d.y)};
            Point q{half(m0.x, m1.x), half(m0.y, m1.y)};
            // With y values 0, 64, 0 the midpoint q is at 32, so the control deviates by 32 in y.
            if (held <= kConicHeld && conic_deviation(abs_diff(b.x, q.x), abs_diff(b.y, q.y)) >= uint32_t(flatness)) {
                stack[size_t(2 * held - 2)] = m1;
                stack[size_t(2 * held - 1)] = d;
                ++held;
                b = m0, d = q;
                continue;
            }
            add_line(a, d, lines);
        }
        if (--held == 0) return;
        // `d` still holds the end of the piece just finished or dropped, which is where the
        // waiting half starts, so it must be read before being reloaded.
        a = d;
        b = stack[size_t(2 * held - 2)];
        d = stack[size_t(2 * held - 1)];
    }
}

#if defined(__SSE2__)

void sse2(Point a, Point b, Point d, int32_t flatness, std::vector<Line>& lines) {
    auto add = [&](const Line& line) { lines.push_back(line); };
    curve_split::conic(a, b, d, flatness, add);
}

#endif

}  // namespace conic_split

void flatten_conic(Point a, Point b, Point d, int32_t flatness, const FlattenBand& band, std::vector<Line>& lines) {
#if defined(__SSE2__)
    // The vector form takes no band, so it can serve only calls that keep every piece.
    if (!band.cull) return conic_split::sse2(a, b, d, flatness, lines);
#endif
    conic_split::plain(a, b, d, flatness, band, lines);
}

namespace cubic_split {

// As for conics, the piece in hand stays in locals and only second halves wait.
void plain(Point a, Point b, Point c, Point d, int32_t flatness, const FlattenBand& band, std::vector<Line>& lines) {
    // Each waiting piece takes three slots, so kCubicHeld may not exceed 16.
    std::array<Point, 48> stack;  // second halves: (control, control, end), read only where pushed
    int held = 1;
    for (;;) {
        const bool above = a.y > band.top && b.y > band.top && c.y > band.top && d.y > band.top;
        const bool below = a.y < band.bottom && b.y < band.bottom && c.y < band.bottom && d.y < band.bottom;
        if (!band.cull || !(above || below)) {
            Point m0{half(a.x, b.x), half(a.y, b.y)}, m1{half(b.x, c.x), half(b.y, c.y)}, m2{half(c.x, d.x), half(c.y, d.y)};
            Point r0{half(m0.x, m1.x), half(m0.y, m1.y)}, r1{half(m1.x, m2.x), half(m1.y, m2.y)};
            Point q{half(r0.x, r1.x), half(r0.y, r1.y)};
            // Both controls are measured against r0 and r1, and the worse one decides: y values 0,
            // 64, 64, 0 put both at 48, a deviation of 16 each.
            uint32_t est = std::max(cubic_deviation(abs_diff(b.x, r0.x), abs_diff(b.y, r0.y)),
                                    cubic_deviation(abs_diff(c.x, r1.x), abs_diff(c.y, r1.y)));
            if (held <= kCubicHeld && est >= uint32_t(flatness)) {
                stack[size_t(3 * held - 3)] = r1;
                stack[size_t(3 * held - 2)] = m2;
                stack[size_t(3 * held - 1)] = d;
                ++held;
                // The first half keeps `a`; `d` may be overwritten only because the second half
                // has already saved it.
                b = m0, c = r0, d = q;
                continue;
            }
            add_line(a, d, lines);
        }
        if (--held == 0) return;
        a = d;
        b = stack[size_t(3 * held - 3)];
        c = stack[size_t(3 * held - 2)];
        d = stack[size_t(3 * held - 1)];
    }
}

#if defined(__SSE2__)

void sse2(Point a, Point b, Point c, Point d, int32_t flatness, std::vector<Line>& lines) {
    auto add = [&](const Line& line) { lines.push_back(line); };
    curve_split::cubic(a, b, c, d, flatness, add);
}

#endif

}  // namespace cubic_split

void flatten_cubic(Point a, Point b, Point c, Point d, int32_t flatness, const FlattenBand& band,
                   std::vector<Line>& lines) {
#if defined(__SSE2__)
    if (!band.cull) return cubic_split::sse2(a, b, c, d, flatness, lines);
#endif
    cubic_split::plain(a, b, c, d, flatness, band, lines);
}

}  // namespace ostrel::itype
