#include "itype/raster.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdlib>

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "itype/band_order.hpp"
#include "itype/cell_walk.hpp"
#include "itype/fixed.hpp"
#include "itype/curve_split.hpp"
#include "itype/flatten.hpp"
#include "itype/path_points.hpp"
#include "itype/row_sweep.hpp"

namespace ostrel::itype {

namespace {

constexpr int kPoolSize = 512;
constexpr int kRowHeads = 256;
constexpr int kOne = 65536;

int32_t floor_px(int32_t v) { return v >> 16; }
int32_t ceil_px(int32_t v) { return int32_t((int64_t(v) + 65535) >> 16); }

uint32_t raster_abs_diff(int32_t a, int32_t b) {
    int64_t d = int64_t(a) - b;
    return uint32_t(d < 0 ? -d : d);
}
int32_t raster_half(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); }

struct CellRaster {
    // Cells drawn in the band so far: the band overflows at the 513th, as a pool of
    // 512 cells would.
    int cells = 0;
    int32_t band_bottom = 0, band_top = 0, band_top_row = 0;
    // 0 for a line drawn upwards, -1 for one drawn downwards (its cells count negative).
    int32_t sign = 0;
    // The band's accumulators: its row offsets [k_begin, k_end) that land in the bitmap,
    // `stride` (`width` + 1 or more) columns from `left` each. A cell's pixel value is that of
    // the area right of its pieces plus the height of all pieces left of it in its row:
    // the area goes into the cell and the height less the area into the cell to its
    // right, so that the running sum along the row gives every pixel's value.
    int32_t k_begin = 0, k_end = 0;
    uint32_t drawn_rows = 0;  // k_end - k_begin, or 0
    int32_t left = 0, width = 0;
    size_t stride = 0;
    int32_t* sums = nullptr;
    // While lines are drawn with no row or column checks: the offset from `sums` of the
    // accumulator of pixel row 0 and column 0, which may lie outside them. A piece's
    // accumulator lies that far on, less its row times `stride`, plus its column.
    ptrdiff_t origin_at = 0;

    bool push_cell(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
        if (cells >= kPoolSize) return true;
        const uint32_t offset = uint32_t(band_top_row - int32_t((int64_t(ya) + yb) >> 17));
        // Rows [k_begin, k_end) lie within the 256 row heads, so a drawn piece is counted.
        const uint32_t r = offset - uint32_t(k_begin);
        if (r >= drawn_rows) {
            cells += offset <= 255;
            return false;
        }
        ++cells;
        const int32_t m = raster_half(xa, xb);
        const int32_t col = std::max<int32_t>(int32_t(int16_t(m >> 16)) - left, 0);
        if (col >= width) return false;
        add_cell(r, col, m & 0xFFFF, yb - ya, sign);
        return false;
    }

    // `push_cell` for a piece known to lie in a drawn row, and in a drawn column or on
    // the bitmap's right edge, whose cell past the last column takes what it adds there;
    // its accumulator is found from `origin_at`.
    bool push_inside_cell(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
        if (cells >= kPoolSize) return true;
        ++cells;
        const int32_t m = raster_half(xa, xb);
        const ptrdiff_t row = ptrdiff_t((int64_t(ya) + yb) >> 17);
        add_piece(sums + (origin_at - row * ptrdiff_t(stride) + (m >> 16)), m & 0xFFFF, yb - ya, sign);
        return false;
    }

    // Adds a piece of height `h` (at most one pixel) crossing row `r` of the band at the
    // fraction `f` of column `col`, with the line's `sign`.
    void add_cell(uint32_t r, int32_t col, int32_t f, int32_t h, int32_t sign) {
        add_piece(sums + size_t(r) * stride + size_t(col), f, h, sign);
    }
    static void add_piece(int32_t* cell, int32_t f, int32_t h, int32_t sign) {
        // The area right of the piece: (1 - f) h, rounded (a whole pixel's h at f = 0
        // needs the 64-bit product).
        const int32_t area = int32_t((uint64_t(uint32_t(kOne - f)) * uint32_t(h) + 32768) >> 16);
        const int32_t signed_area = (area ^ sign) - sign;
        cell[0] = wrap_add(cell[0], signed_area);
        cell[1] = wrap_add(cell[1], wrap_sub((h ^ sign) - sign, signed_area));
    }

    // Draws the lines [begin, end) of the path in turn; true when the band's pool
    // overflowed. With `kCut`, there are several bands and the lines are cut to this
    // one. With `kInside`, every row of the band lies in the bitmap and every line
    // within the bitmap's columns (on its edges included) and, once cut, the band's
    // rows, so that no piece needs a check but for the pool's room.
    template <bool kCut, bool kInside>
    [[gnu::noinline]] bool draw_lines(const Line* begin, const Line* end) {
        // The lines are drawn on a copy: the accumulators' stores cannot alias a local,
        // so its fields can stay in registers.
        CellRaster local = *this;
        if (kInside) local.origin_at = (ptrdiff_t(band_top_row) - k_begin) * ptrdiff_t(stride) - left;
        bool full = false;
        for (const Line* l = begin; l != end && !full; ++l)
            full = local.draw_line<kCut, kInside>(l->x0, l->y0, l->x1, l->y1);
        cells = local.cells;
        return full;
    }

    // The bands of a path drawn in several at once: `count` bands `height` (whole pixels,
    // more than 0) high from `bottom`, but for the last, which reaches up to `top`; the
    // pieces each has drawn so far.
    struct BandSet {
        int64_t bottom = 0, top = 0;
        int32_t height = 0, count = 0;
        int* pieces = nullptr;
    };

    // Draws the lines [begin, end) of a path in the bands of `bands` at once, each line
    // cut to every band it draws in, the piece counts and the pool's room kept per band,
    // into accumulators that hold all the rows of the bitmap (the raster's single band),
    // all of which the bands cover; true when a band's pool overflowed. The path lies
    // within the bitmap's columns (on its edges included), so no piece needs a check but
    // for the pool's room. A line lies in the band of its lowest end, the first where it
    // lies below them and the last where above, and draws nothing in those below it.
    [[gnu::noinline]] bool draw_bands(const Line* begin, const Line* end, const BandSet& bands) {
        CellRaster local = *this;
        local.origin_at = (ptrdiff_t(band_top_row) - k_begin) * ptrdiff_t(stride) - left;
        const uint32_t last = uint32_t(bands.count - 1);
        for (const Line* l = begin; l != end; ++l) {
            const int32_t low = std::min(l->y0, l->y1), high = std::max(l->y0, l->y1);
            const int64_t above_bottom = int64_t(low) - bands.bottom;
            uint32_t b = above_bottom <= 0 ? 0 : uint32_t(std::min<int64_t>(above_bottom / bands.height, last));
            for (;; ++b) {
                const int64_t bottom = bands.bottom + int64_t(bands.height) * b;
                const int64_t top = b == last ? bands.top : bottom + bands.height;
                local.cells = bands.pieces[b];
                bool full;
                if (low >= bottom && high <= top) {
                    full = local.draw_line<false, true>(l->x0, l->y0, l->x1, l->y1);
                } else {
                    local.band_bottom = int32_t(bottom);
                    local.band_top = int32_t(top);
                    full = local.draw_line<true, true>(l->x0, l->y0, l->x1, l->y1);
                }
                bands.pieces[b] = local.cells;
                if (full) return true;
                if (b == last || high <= top) break;
            }
        }
        return false;
    }

    template <bool kCut, bool kInside>
    [[gnu::always_inline]] bool draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        sign = y1 > y0 ? 0 : -1;
        int32_t xl = x0, yl = y0, xh = x1, yh = y1;
        if (y1 < y0) {
            xl = x1, yl = y1, xh = x0, yh = y0;
        }
        if (kCut) {
            // A line that ends below the band or starts above it draws nothing in it.
            if (yh <= band_bottom || yl >= band_top) return false;
            int64_t dx = int64_t(xh) - xl, dy = int64_t(yh) - yl;
            auto x_at = [&](int32_t y) {
                int64_t n64;
                if (!__builtin_mul_overflow(dx, int64_t(y) - yl, &n64) && n64 > INT64_MIN / 2 && n64 < INT64_MAX / 2) {
                    int64_t q = ((n64 < 0 ? -n64 : n64) + dy / 2) / dy;
                    return int32_t(xl + (n64 < 0 ? -q : q));
                }
                __int128 n = static_cast<__int128>(dx) * (int64_t(y) - yl);
                __int128 an = n < 0 ? -n : n;
                int64_t q = int64_t((an + dy / 2) / dy);
                return int32_t(xl + (n < 0 ? -q : q));
            };
            if (yl < band_bottom && yh > band_top) {
                int32_t nxl = x_at(band_bottom), nxh = x_at(band_top);
                xl = nxl, yl = band_bottom, xh = nxh, yh = band_top;
            } else if (yl < band_bottom) {
                xl = x_at(band_bottom), yl = band_bottom;
            } else if (yh > band_top) {
                xh = x_at(band_top), yh = band_top;
            }
            if (yl >= yh) return false;
        }
        const int64_t dx = int64_t(xh) - xl;
        // One pixel row and one column: a single cell.
        int32_t ca = dx <= 0 ? wrap_sub(xl, 1) : xl, cb = dx > 0 ? wrap_sub(xh, 1) : xh;
        auto piece = [&](int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
            return kInside ? push_inside_cell(xa, ya, xb, yb) : push_cell(xa, ya, xb, yb);
        };
        if (((yl ^ (yh - 1)) >> 16) == 0 && ((ca ^ cb) >> 16) == 0) return piece(xl, yl, xh, yh);

        // A vertical line crosses rows only, at its own x.
        if (dx == 0) {
            if (kInside) {
                const int64_t first_row = int64_t(yl) >> 16, last_row = (int64_t(yh) - 1) >> 16;
                if (cells + (last_row - first_row + 1) <= kPoolSize) {
                    draw_vertical_inside(xl, yl, yh, first_row, last_row);
                    return false;
                }
            }
            int64_t ya = yl;
            for (int64_t ry = (int64_t(yl) & ~int64_t(0xFFFF)) + kOne; ry < yh; ry += kOne) {
                if (piece(xl, int32_t(ya), xl, int32_t(ry))) return true;
                ya = ry;
            }
            return piece(xl, int32_t(ya), xl, yh);
        }
        return dx > 0 ? walk_line<true, kInside>(xl, yl, xh, yh) : walk_line<false, kInside>(xl, yl, xh, yh);
    }

    // Draws the vertical line at `x` from `yl` up to `yh`, in rows `first_row` to
    // `last_row` (all drawn, with room in the pool for a piece each), as the plain walk
    // does: a piece up to the first row's top, whole rows, and one from the last row's
    // bottom, or the one piece of a line within a row. Whole rows all add the same to
    // their cells.
    void draw_vertical_inside(int32_t x, int32_t yl, int32_t yh, int64_t first_row, int64_t last_row) {
        const int32_t f = x & 0xFFFF;
        const ptrdiff_t row_step = ptrdiff_t(stride);
        int32_t* cell = sums + (origin_at - ptrdiff_t(first_row) * row_step + (x >> 16));
        cells += int(last_row - first_row + 1);
        if (first_row == last_row) return add_piece(cell, f, yh - yl, sign);
        add_piece(cell, f, int32_t((first_row + 1) << 16) - yl, sign);
        const int32_t area = kOne - f;  // of a whole row: (1 - f) h, exactly
        const int32_t signed_area = (area ^ sign) - sign;
        const int32_t rest = wrap_sub((kOne ^ sign) - sign, signed_area);
        for (int64_t row = first_row + 1; row < last_row; ++row) {
            cell -= row_step;
            cell[0] = wrap_add(cell[0], signed_area);
            cell[1] = wrap_add(cell[1], rest);
        }
        cell -= row_step;
        add_piece(cell, f, yh - int32_t(last_row << 16), sign);
    }

    // Draws a sloped line from (xl, yl) up to (xh, yh), moving right or left, cell by
    // cell.
    template <bool kRight, bool kInside>
    [[gnu::always_inline]] bool walk_line(int32_t xl, int32_t yl, int32_t xh, int32_t yh) {
        const cell_walk::Start s = cell_walk::start<kRight>(xl, yl, xh, yh);
        // Every piece lies between the line's ends in y, and in x between its lower end
        // and the grid line at or past its upper end (on the side of travel), whatever
        // the rounding of the steps. When those rows and columns are all drawn and the
        // pool has room for a piece per boundary crossed, the pieces need no checks.
        const int64_t x_far = kRight ? ((int64_t(xh) + 0xFFFF) & ~int64_t(0xFFFF)) : int64_t(xh) & ~int64_t(0xFFFF);
        const int64_t col_low = (kRight ? int64_t(xl) : x_far) >> 16, col_high = (kRight ? x_far : int64_t(xl)) >> 16;
        const int64_t row_low = int64_t(yl) >> 16, row_high = int64_t(yh) >> 16;
        const int64_t max_pieces = (row_high - row_low + 1) + (col_high - col_low + 1) + 1;
        if (cells + max_pieces <= kPoolSize &&
            (kInside || (band_top_row - row_high >= k_begin && band_top_row - row_low < k_end && col_low >= left &&
                         col_high < int64_t(left) + width)))
            return sign == 0 ? walk_direct<kRight, 0, kInside>(s) : walk_direct<kRight, -1, kInside>(s);
        return cell_walk::by_rows<kRight>(s, CheckedPieces{*this});
    }

    template <bool kRight, int32_t kSign, bool kInside>
    [[gnu::always_inline]] bool walk_direct(const cell_walk::Start& s) {
        DirectPieces<kSign> pieces = kInside ? DirectPieces<kSign>(*this, int32_t(s.yl), origin_at)
                                             : DirectPieces<kSign>(*this, int32_t(s.yl));
        cell_walk::by_rows<kRight>(s, pieces);
        cells += pieces.count;
        return false;
    }

    // Pieces through `push_cell`.
    struct CheckedPieces {
        CellRaster& raster;
        bool operator()(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
            return raster.push_cell(int32_t(xa), int32_t(ya), int32_t(xb), int32_t(yb));
        }
        void next_row() {}
    };

    // Pieces of a walk known to stay within the drawn rows and columns and the pool,
    // straight into their cells with the line's sign `kSign`. They find their cell from
    // the accumulator of column 0 in the walk's row, an offset from `sums` that may lie
    // outside them. A piece lies in the row of its lower end, which only a row crossing
    // changes: a piece from ya up to yb within one row is in the row of (ya + yb) / 2
    // too, but for one of no height on the row's upper edge, which adds nothing
    // wherever it goes.
    template <int32_t kSign>
    struct DirectPieces {
        int count = 0;
        int32_t* cells_at;
        ptrdiff_t row_step, row_at;
        DirectPieces(const CellRaster& r, int32_t yl)
            : cells_at(r.sums), row_step(ptrdiff_t(r.stride)),
              row_at((ptrdiff_t(r.band_top_row) - r.k_begin - (yl >> 16)) * row_step - r.left) {}
        // The same where `r.origin_at` holds.
        DirectPieces(const CellRaster& r, int32_t yl, ptrdiff_t origin_at)
            : cells_at(r.sums), row_step(ptrdiff_t(r.stride)), row_at(origin_at - ptrdiff_t(yl >> 16) * row_step) {}
        bool operator()(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
            ++count;
            const int32_t m = int32_t((xa + xb) >> 1);
            add_piece(cells_at + (row_at + (m >> 16)), m & 0xFFFF, int32_t(yb - ya), kSign);
            return false;
        }
        void next_row() { row_at -= row_step; }
    };
};

// The points each tag takes: a move, a line, a conic or a cubic; none for other tags,
// which are ignored.
constexpr std::array<uint8_t, 256> kPointsOfTag = [] {
    std::array<uint8_t, 256> n{};
    n[0] = n[0x80] = n[1] = 1;
    n[2] = 2;
    n[3] = 3;
    return n;
}();

uint32_t leg_length(Point a, Point b) { return raster_abs_diff(a.x, b.x) + raster_abs_diff(a.y, b.y); }

// Hands the path's elements in order to `take`, from the end of the one before or the
// move before them: `take.move(a, p)`, `take.line(a, b)`, `take.conic(a, b, d)` and
// `take.cubic(a, b, c, d)`. Elements before the first move start at the origin. Gives
// the number of points the elements took.
template <class Take>
[[gnu::always_inline]] inline size_t for_each_element(const EdgeList& e, Take& take) {
    const size_t npts = std::min(e.xs.size(), e.ys.size());
    const int32_t* const xs = e.xs.data();
    const int32_t* const ys = e.ys.data();
    size_t i = 0;
    Point cur{0, 0};
    for (const uint8_t tag : e.tags) {
        const size_t need = kPointsOfTag[tag];
        if (need == 0) continue;
        OSTREL_CHECK(i + need <= npts, "path element needs {} points past the {} given", need, npts - i);
        const Point p{xs[i], ys[i]};
        if (tag == 1) {
            take.line(cur, p);
            cur = p;
        } else if (tag == 2) {
            const Point d{xs[i + 1], ys[i + 1]};
            take.conic(cur, p, d);
            cur = d;
        } else if (tag == 3) {
            const Point c{xs[i + 1], ys[i + 1]}, d{xs[i + 2], ys[i + 2]};
            take.cubic(cur, p, c, d);
            cur = d;
        } else {
            take.move(cur, p);
            cur = p;
        }
        i += need;
    }
    return i;
}

// Turns the whole path into lines. Its length, the sum of its elements' legs, is that of
// the legs between all the points it took less those into the moves' points.
struct PathLines {
    std::vector<Line>& lines;
    int32_t flatness;
    uint32_t move_legs = 0;

    void move(Point a, Point p) { move_legs += leg_length(a, p); }
    void line(Point a, Point b) {
        if (a.y != b.y) lines.push_back({a.x, a.y, b.x, b.y});
    }
    void conic(Point a, Point b, Point d) {
#if defined(__SSE2__)
        curve_split::conic(a, b, d, flatness, *this);
#else
        flatten_conic(a, b, d, flatness, {}, lines);
#endif
    }
    void cubic(Point a, Point b, Point c, Point d) {
#if defined(__SSE2__)
        curve_split::cubic(a, b, c, d, flatness, *this);
#else
        flatten_cubic(a, b, c, d, flatness, {}, lines);
#endif
    }
    // A curve's lines, level ones left out.
    void operator()(const Line& l) { lines.push_back(l); }
};

// The vertical extent of the path's elements, control points included.
struct ElementExtent {
    int32_t low = INT32_MAX, high = INT32_MIN;

    void move(Point, Point) {}
    void line(Point a, Point b) { conic(a, b, b); }
    void conic(Point a, Point b, Point d) { cubic(a, b, d, d); }
    void cubic(Point a, Point b, Point c, Point d) {
        low = std::min({low, a.y, b.y, c.y, d.y});
        high = std::max({high, a.y, b.y, c.y, d.y});
    }
};

// Whether the first element that takes points draws from the origin.
bool starts_at_origin(const EdgeList& e) {
    for (const uint8_t tag : e.tags)
        if (kPointsOfTag[tag] != 0) return tag != 0 && tag != 0x80;
    return false;
}

// Whether the path's elements, control points included, lie within [low, high] in y,
// `span` being that of the points they take. Every point the elements draw from lies
// among those and the origin where they start there (a move whose point no element
// draws from lies there too), so bounds of those that hold settle it, without a walk
// over the elements.
bool elements_within(const EdgeList& e, const PointSpan& span, int32_t low, int32_t high) {
    int32_t y_low = span.y_low, y_high = span.y_high;
    if (starts_at_origin(e)) y_low = std::min(y_low, 0), y_high = std::max(y_high, 0);
    if (y_low >= low && y_high <= high) return true;
    ElementExtent extent;
    for_each_element(e, extent);
    return extent.low >= low && extent.high <= high;
}

// Whether every point the path's elements may draw from lies in [low, high] across: all
// its points, and the origin where an element comes before the first move; `span` is
// that of the first `points`.
bool drawn_across_within(const EdgeList& e, const PointSpan& span, size_t points, int64_t low, int64_t high) {
    if (starts_at_origin(e) && (low > 0 || high < 0)) return false;
    int32_t x_low = span.x_low, x_high = span.x_high;
    if (e.xs.size() > points) {
        int32_t rest_low, rest_high;
        value_bounds(e.xs.data() + points, e.xs.size() - points, rest_low, rest_high);
        x_low = std::min(x_low, rest_low), x_high = std::max(x_high, rest_high);
    }
    return x_low >= low && x_high <= high;
}

// Turns the elements that reach into a band into lines, less the pieces of curves
// wholly outside it.
struct BandLines {
    std::vector<Line>& lines;
    int32_t flatness;
    FlattenBand band;

    bool reaches(std::initializer_list<int32_t> ys) const {
        return std::min(ys) <= band.top && std::max(ys) >= band.bottom;
    }
    void move(Point, Point) {}
    void line(Point a, Point b) {
        if (reaches({a.y, b.y}) && a.y != b.y) lines.push_back({a.x, a.y, b.x, b.y});
    }
    void conic(Point a, Point b, Point d) {
        if (reaches({a.y, b.y, d.y})) flatten_conic(a, b, d, flatness, band, lines);
    }
    void cubic(Point a, Point b, Point c, Point d) {
        if (reaches({a.y, b.y, c.y, d.y})) flatten_cubic(a, b, c, d, flatness, band, lines);
    }
};

// The converter's working lists, kept per thread from glyph to glyph so that drawing
// one does not allocate them again; a path or a bitmap far larger than any glyph's
// lets its lists go at the next draw.
struct RasterScratch {
    std::vector<Line> lines;       // the whole path's
    BandOrder order;               // those in the order of the bands, where there are several
    std::vector<Line> band_lines;  // those that may reach into the band being drawn
    std::vector<int> band_pieces;  // the pieces of each band, where they are drawn at once
    std::vector<int32_t> sums;
};
constexpr size_t kKeptLines = 1 << 16;
constexpr size_t kKeptCells = 1 << 18;

RasterScratch& raster_scratch() {
    thread_local RasterScratch scratch;
    if (scratch.lines.capacity() > kKeptLines) scratch.lines = {};
    if (scratch.band_lines.capacity() > kKeptLines) scratch.band_lines = {};
    if (scratch.order.lines.capacity() > kKeptLines) scratch.order = {};
    if (scratch.sums.capacity() > kKeptCells) scratch.sums = {};
    return scratch;
}

// The number of bands a path of `length` (16.16, wrapped) starts with; 0 or less draws
// nothing.
int32_t first_band_count(uint32_t length) {
    const int16_t length_px = int16_t(length >> 16);
    return int16_t(length_px / 512 + 1);
}

int32_t line_high(const Line& l) { return std::max(l.y0, l.y1); }

}  // namespace

void bound_points(EdgeList& e) {
    e.x_min = e.x_max = e.y_min = e.y_max = 0;
    if (e.xs.empty() || e.ys.empty()) return;
    value_bounds(e.xs.data(), e.xs.size(), e.x_min, e.x_max);
    value_bounds(e.ys.data(), e.ys.size(), e.y_min, e.y_max);
}

std::optional<GlyphBitmap> rasterize_edge_list(const EdgeList& e, uint16_t pixel_size, RasterReport* report) {
    GlyphBitmap bmp;
    const int32_t left = floor_px(e.x_min), right = ceil_px(e.x_max);
    const int32_t bottom_px = floor_px(e.y_min), top_px = ceil_px(e.y_max);
    const int32_t width = right - left, height = top_px - bottom_px;
    // Bounds the 16-bit fields cannot hold, or a bitmap beyond any glyph, are no glyph.
    if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        int64_t(width) * height > kMaxBitmapArea)
        return std::nullopt;
    bmp.left = int16_t(left);
    bmp.top = int16_t(top_px - 1);
    bmp.width = int16_t(width);
    bmp.height = int16_t(height);
    bmp.coverage.assign(size_t(width) * height, 0);
    if (e.tags.empty()) return bmp;

    RasterScratch& scratch = raster_scratch();
    int32_t flatness = pixel_size < 16 ? 2048 : pixel_size > 64 ? 8192 : int32_t(pixel_size) * 128;
    // The whole path's lines at the flatness, its length and the points its elements
    // take.
    std::vector<Line>& lines = scratch.lines;
    uint32_t length = 0;
    size_t points_taken = 0;
    PointSpan span;
    auto flatten_path = [&] {
        lines.clear();
        PathLines path{lines, flatness};
        points_taken = for_each_element(e, path);
        span = span_of_points(e.xs.data(), e.ys.data(), points_taken);
        length = span.legs - path.move_legs;
    };
    flatten_path();
    int32_t band_count = first_band_count(length);

    // The accumulators of the rows of one band (at most 254, and no more than the
    // bitmap's), and one past them for a piece on the right edge of the last row, each
    // row padded for the sweep's whole steps. They hold zeros whenever no band is being
    // drawn: the sweep clears the rows it reads (and such a piece adds nothing past the
    // row's extra accumulator), so they are only ever grown here, never filled.
    const size_t band_rows = size_t(std::min(height, kRowHeads - 2));
    const size_t stride = padded_stride(width);
    if (scratch.sums.size() < band_rows * stride + 1) scratch.sums.resize(band_rows * stride + 1, 0);
    CellRaster raster;
    raster.left = left;
    raster.width = width;
    raster.stride = stride;
    raster.sums = scratch.sums.data();
    bool overflowed_before = false;
    int report_attempts = 0;
    const bool within_columns = drawn_across_within(e, span, points_taken, int64_t(left) * kOne, int64_t(right) * kOne);
    // Several bands whose rows all lie in the bitmap, of a path within its columns, are
    // drawn at once where the accumulators hold all its rows, which no band then
    // outgrows.
    const bool draw_at_once = within_columns && height <= kRowHeads - 2 && int64_t(top_px) * kOne <= INT32_MAX;

    // With several bands, each draws the whole path's lines cut to it; the pieces of
    // curves wholly outside a band give only lines the cut drops. Coverage sums and the
    // pool's fill do not depend on the order cells arrive in, so where the accumulators
    // hold all the bitmap's rows, the bands are drawn at once, each line cut to every
    // band it crosses, and the rows swept once. Otherwise the lines are taken in order
    // of the first band they may draw in, each band adding those whose first band it is
    // and dropping those that end below its bottom. Either way this draws exactly what
    // every line drawn in every band would, without the cost of bands times lines on
    // tall glyphs. A single band draws its lines uncut, so where elements reach past it,
    // it draws the lines of those that reach into it, less the pieces of curves wholly
    // outside it.
    std::vector<Line>& band_lines = scratch.band_lines;
    BandOrder& order = scratch.order;
    for (;;) {
        if (report) *report = RasterReport{report->attempts + 1, band_count, flatness};
        // Only a redraw finds ink from the attempt before.
        if (report_attempts > 0) std::fill(bmp.coverage.begin(), bmp.coverage.end(), 0);
        ++report_attempts;
        if (band_count <= 0) return bmp;
        const int32_t band_h = int32_t(
            uint32_t(int32_t((int64_t(e.y_max) - e.y_min) / band_count) + 32768) & 0xFFFF0000u);
        const int64_t first_bottom = int64_t(e.y_min) & ~int64_t(0xFFFF);
        bool overflow = false;
        if (band_count > 1 && draw_at_once && band_h > 0 &&
            first_bottom + int64_t(band_h) * (band_count - 1) <= int64_t(top_px) * kOne) {
            std::vector<int>& pieces = scratch.band_pieces;
            pieces.assign(size_t(band_count), 0);
            raster.band_top_row = top_px;
            raster.k_begin = 1;
            raster.k_end = height + 1;
            raster.drawn_rows = uint32_t(height);
            const CellRaster::BandSet bands{first_bottom, int64_t(top_px) * kOne, band_h, band_count, pieces.data()};
            if (raster.draw_bands(lines.data(), lines.data() + lines.size(), bands)) {
                std::fill_n(raster.sums, size_t(height) * stride, 0);
                overflow = true;
            } else {
                sweep_padded_rows(raster.sums, bmp.coverage.data(), width, height);
                return bmp;
            }
        } else if (band_count > 1) {
            order_by_first_band(lines, first_bottom, band_h, band_count, order);
        }
        size_t next_line = 0;
        band_lines.clear();
        for (int32_t i = 0; i < band_count && !overflow; ++i) {
            int64_t bottom = first_bottom + int64_t(band_h) * i;
            int64_t top = i == band_count - 1 ? int64_t(top_px) * kOne : bottom + band_h;
            int64_t rows = (top >> 16) - (bottom >> 16);
            // A band holds at most 254 output rows; a taller one is drawn with more bands.
            if (rows > kRowHeads - 2) {
                overflow = true;
                break;
            }
            // Bands past the 16.16 range hold no point of the path.
            if (top < INT32_MIN || top > INT32_MAX || bottom < INT32_MIN || bottom > INT32_MAX) continue;
            raster.band_bottom = int32_t(bottom);
            raster.band_top = int32_t(top);
            raster.band_top_row = int32_t(top >> 16);
            raster.cells = 0;
            // Row offsets 1..rows of the band, as far as they land in the bitmap.
            const int32_t to_row = top_px - raster.band_top_row - 1;  // row = to_row + k
            raster.k_begin = std::max<int32_t>(1, -to_row);
            raster.k_end = int32_t(std::min<int64_t>(rows, int64_t(height) - 1 - to_row)) + 1;
            raster.drawn_rows = uint32_t(std::max(raster.k_end - raster.k_begin, 0));
            const Line* drawn = lines.data();
            size_t drawn_count = lines.size();
            const bool path_within =
                band_count == 1 && elements_within(e, span, raster.band_bottom, raster.band_top);
            if (band_count > 1) {
                const size_t band_end = order.starts[size_t(i) + 1];
                band_lines.insert(band_lines.end(), order.lines.begin() + ptrdiff_t(next_line),
                                  order.lines.begin() + ptrdiff_t(band_end));
                next_line = band_end;
                std::erase_if(band_lines, [&](const Line& l) { return line_high(l) < raster.band_bottom; });
                drawn = band_lines.data();
                drawn_count = band_lines.size();
            } else if (!path_within) {
                band_lines.clear();
                BandLines band{band_lines, flatness, {true, raster.band_bottom, raster.band_top}};
                for_each_element(e, band);
                drawn = band_lines.data();
                drawn_count = band_lines.size();
            }
            // A band whose rows all lie in the bitmap, of a path within the bitmap's
            // columns, needs no checks of its pieces' rows and columns, once its lines are
            // cut to it, or when they lie within it.
            const bool inside = raster.k_begin == 1 && raster.k_end == rows + 1 && within_columns &&
                                (band_count > 1 || path_within);
            const Line* const drawn_end = drawn + drawn_count;
            if (band_count > 1)
                overflow = inside ? raster.draw_lines<true, true>(drawn, drawn_end)
                                  : raster.draw_lines<true, false>(drawn, drawn_end);
            else
                overflow = inside ? raster.draw_lines<false, true>(drawn, drawn_end)
                                  : raster.draw_lines<false, false>(drawn, drawn_end);
            if (overflow) {
                // Clears what the band added.
                std::fill_n(raster.sums, size_t(std::max(raster.k_end - raster.k_begin, 0)) * stride, 0);
                continue;
            }
            if (raster.k_end > raster.k_begin)
                sweep_padded_rows(raster.sums, bmp.coverage.data() + size_t(to_row + raster.k_begin) * width, width,
                                  raster.k_end - raster.k_begin);
        }
        if (!overflow) return bmp;
        if (!overflowed_before) {
            overflowed_before = true;
            band_count *= 2;
        } else if (band_count > height) {
            if (flatness > 32768) return std::nullopt;
            flatness += 8192;
            flatten_path();
        } else {
            band_count *= 2;
        }
    }
}

}  // namespace ostrel::itype
