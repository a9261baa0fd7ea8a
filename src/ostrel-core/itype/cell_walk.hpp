#pragma once
// The cell walk of the scan converter: a sloped line, from its lower end up to its
// upper one, cut into the pieces that each lie in one pixel cell. The crossings with
// row and column boundaries come from a step per row and per column, each rounded
// once; the pieces are taken in the order met.
//
// A walk hands each piece (xa, ya) to (xb, yb) to `sink(xa, ya, xb, yb)`, which
// returns true to stop the walk, and calls `sink.next_row()` after each piece that ends
// on a row boundary, from where the walk goes on in the row above.

#include <algorithm>
#include <cstdint>

#include "itype/fixed.hpp"

namespace ostrel::itype::cell_walk {

inline constexpr int64_t kOne = 65536;

// A walk's ends and its first crossings: the next row boundary above the lower end and
// the x there, the next column boundary in the direction of travel and the y there,
// and the steps from one crossing to the next (0 where the line crosses no such
// boundary, whose divisions are then not made).
struct Start {
    int64_t xl, yl, xh, yh;
    int64_t ry, rx, cx, cy;
    int32_t x_step, y_step;
};

template <bool kRight>
[[gnu::always_inline]] inline Start start(int32_t xl, int32_t yl, int32_t xh, int32_t yh) {
    const int64_t dy = int64_t(yh) - yl;
    const uint64_t adx = uint64_t(kRight ? int64_t(xh) - xl : int64_t(xl) - xh);
    auto capped_quotient = [](uint64_t num, uint64_t den) {
        uint64_t q = (num * 65536 + den / 2) / den;
        return int32_t(std::min<uint64_t>(q, uint64_t(kFixedMax)));
    };
    // The rounded product of a step of `magnitude` >= 0 and a distance in (0, 1]
    // pixel, capped.
    auto times_distance = [](int32_t magnitude, int64_t dist) {
        return int64_t(std::min<uint64_t>((uint64_t(magnitude) * uint64_t(dist) + 32768) >> 16, uint64_t(kFixedMax)));
    };
    Start s{xl, yl, xh, yh, (int64_t(yl) & ~int64_t(0xFFFF)) + kOne, xl, 0, yl, 0, 0};
    if (s.ry < yh) {
        s.x_step = capped_quotient(adx, uint64_t(dy));
        const int64_t run = times_distance(s.x_step, s.ry - yl);
        if (!kRight) s.x_step = -s.x_step;
        s.rx = kRight ? int64_t(xl) + run : int64_t(xl) - run;
    }
    s.cx = kRight ? (int64_t(xl) & ~int64_t(0xFFFF)) + kOne : (int64_t(xl) - 1) & ~int64_t(0xFFFF);
    if (kRight ? s.cx < xh : s.cx > xh) {
        s.y_step = capped_quotient(uint64_t(dy), adx);
        s.cy = int64_t(yl) + times_distance(s.y_step, kRight ? s.cx - xl : xl - s.cx);
    }
    return s;
}

// The plain form: one loop that takes the nearer crossing at each step, or both at once
// on a tie.
template <bool kRight, class Sink>
bool by_steps(const Start& s, Sink&& sink) {
    int64_t xa = s.xl, ya = s.yl, ry = s.ry, rx = s.rx, cx = s.cx, cy = s.cy;
    for (;;) {
        const bool row_next = ry < s.yh;
        const bool col_next = kRight ? cx < s.xh : cx > s.xh;
        if (!row_next && !col_next) break;
        // The column crossing's y never lies below the walk (steps are not negative),
        // so only the upper end bounds it.
        const int64_t cyc = std::min<int64_t>(cy, s.yh);
        const bool take_row = row_next && (!col_next || ry <= cyc);
        const bool take_col = col_next && (!row_next || cyc <= ry);
        // Rounding must not carry a row crossing past a column boundary not yet taken.
        const int64_t row_x = kRight ? std::min(rx, cx) : std::max(rx, cx);
        const int64_t nx = take_col ? cx : row_x;
        const int64_t ny = take_row ? ry : cyc;
        if (sink(xa, ya, nx, ny)) return true;
        if (take_row) sink.next_row();
        xa = nx, ya = ny;
        ry += take_row ? kOne : 0;
        rx += take_row ? s.x_step : 0;
        cx += take_col ? (kRight ? kOne : -kOne) : 0;
        cy += take_col ? s.y_step : 0;
    }
    return sink(xa, ya, s.xh, s.yh);
}

// The same pieces row by row: in each row the column crossings below its upper edge,
// then the row crossing (at the column crossing on a tie); past the last row crossing,
// the column crossings left, capped at the upper end.
template <bool kRight, class Sink>
[[gnu::always_inline]] inline bool by_rows(const Start& s, Sink&& sink) {
    constexpr int64_t kColumn = kRight ? kOne : -kOne;
    const int64_t xh = s.xh, yh = s.yh;
    const int32_t x_step = s.x_step, y_step = s.y_step;
    auto column_before_end = [xh](int64_t cx) { return kRight ? cx < xh : cx > xh; };
    int64_t xa = s.xl, ya = s.yl, ry = s.ry, rx = s.rx, cx = s.cx, cy = s.cy;
    for (; ry < yh; ry += kOne, rx += x_step) {
        bool column = column_before_end(cx);
        while (column && cy < ry) {
            if (sink(xa, ya, cx, cy)) return true;
            xa = cx, ya = cy;
            cx += kColumn, cy += y_step;
            column = column_before_end(cx);
        }
        const bool tie = column && cy == ry;
        const int64_t nx = tie ? cx : kRight ? std::min(rx, cx) : std::max(rx, cx);
        if (sink(xa, ya, nx, ry)) return true;
        sink.next_row();
        xa = nx, ya = ry;
        cx += tie ? kColumn : 0;
        cy += tie ? y_step : 0;
    }
    for (; column_before_end(cx); cx += kColumn, cy += y_step) {
        const int64_t ny = std::min(cy, yh);
        if (sink(xa, ya, cx, ny)) return true;
        xa = cx, ya = ny;
    }
    return sink(xa, ya, xh, yh);
}

}  // namespace ostrel::itype::cell_walk
