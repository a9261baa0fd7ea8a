// Scan conversion: exact area coverage, bands, flattening and the overflow retry.

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "itype/flatten.hpp"
#include "itype/path_points.hpp"
#include "itype/raster.hpp"
#include "real_fonts.hpp"

namespace ostrel::itype {
namespace {

constexpr int32_t kPx = 65536;

struct Path {
    EdgeList e;
    bool any = false;
    void point(int32_t x, int32_t y) {
        e.xs.push_back(x);
        e.ys.push_back(y);
        if (!any) {
            e.x_min = e.x_max = x, e.y_min = e.y_max = y;
            any = true;
        }
        e.x_min = std::min(e.x_min, x), e.x_max = std::max(e.x_max, x);
        e.y_min = std::min(e.y_min, y), e.y_max = std::max(e.y_max, y);
    }
    Path& move(int32_t x, int32_t y) { e.tags.push_back(e.tags.empty() ? 0x80 : 0); point(x, y); return *this; }
    Path& line(int32_t x, int32_t y) { e.tags.push_back(1); point(x, y); return *this; }
    Path& conic(int32_t cx, int32_t cy, int32_t x, int32_t y) { e.tags.push_back(2); point(cx, cy); point(x, y); return *this; }
    // A closed rectangle, counter-clockwise unless reversed.
    Path& rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool reversed = false) {
        move(x0, y0);
        if (!reversed) line(x1, y0).line(x1, y1).line(x0, y1).line(x0, y0);
        else line(x0, y1).line(x1, y1).line(x1, y0).line(x0, y0);
        return *this;
    }
};

GlyphBitmap draw(const Path& p, uint16_t size = 40) {
    auto b = rasterize_edge_list(p.e, size);
    EXPECT_TRUE(b.has_value());
    return b.value_or(GlyphBitmap{});
}

TEST(Rasterize, SquaresOnAndOffThePixelGrid) {
    GlyphBitmap b = draw(Path().rect(1 * kPx, 1 * kPx, 3 * kPx, 3 * kPx));
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.coverage, std::vector<uint8_t>(4, 255));

    GlyphBitmap h = draw(Path().rect(kPx + kPx / 2, 1 * kPx, 3 * kPx + kPx / 2, 3 * kPx));
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.left, 1);
    EXPECT_EQ(h.coverage, (std::vector<uint8_t>{128, 255, 128, 128, 255, 128}));

    // A contour and the same contour reversed give the same bitmap.
    EXPECT_EQ(draw(Path().rect(kPx / 3, kPx / 5, 2 * kPx, 3 * kPx, true)).coverage,
              draw(Path().rect(kPx / 3, kPx / 5, 2 * kPx, 3 * kPx)).coverage);
}

TEST(Rasterize, EdgesInEveryColumnOfAWideRow) {
    // A rectangle from x = k + 1/4 to k + 5.5 in a bitmap 24 pixels wide (a move at each
    // side widens it): the row sums carry across every column, whichever pixel of a
    // group the edges fall in.
    for (int32_t k = 0; k <= 18; ++k) {
        Path p;
        p.move(0, 0).move(24 * kPx, 0);
        p.rect(k * kPx + kPx / 4, 0, k * kPx + 11 * kPx / 2, 2 * kPx);
        GlyphBitmap b = draw(p);
        ASSERT_EQ(b.width, 24);
        std::vector<uint8_t> row(24, 0);
        row[size_t(k)] = 192;
        for (int32_t x = k + 1; x < k + 5; ++x) row[size_t(x)] = 255;
        row[size_t(k + 5)] = 128;
        std::vector<uint8_t> rows = row;
        rows.insert(rows.end(), row.begin(), row.end());
        EXPECT_EQ(b.coverage, rows) << "left edge in column " << k;
    }
}

TEST(Rasterize, WindingSaturatesAndCancels) {
    Path same = Path().rect(0, 0, 2 * kPx, 2 * kPx);
    same.rect(0, 0, 2 * kPx, 2 * kPx);
    EXPECT_EQ(draw(same).coverage, std::vector<uint8_t>(4, 255));
    Path opposite = Path().rect(0, 0, 2 * kPx, 2 * kPx);
    opposite.rect(0, 0, 2 * kPx, 2 * kPx, true);
    EXPECT_EQ(draw(opposite).coverage, std::vector<uint8_t>(4, 0));
}

TEST(Rasterize, PathsThatDrawNothing) {
    Path moves;
    moves.move(0, 0).move(3 * kPx, 2 * kPx);
    GlyphBitmap m = draw(moves);
    EXPECT_EQ(m.width, 3);
    EXPECT_EQ(m.coverage, std::vector<uint8_t>(6, 0));
    Path flat;
    flat.move(0, kPx).line(4 * kPx, kPx).move(0, 0);
    EXPECT_EQ(draw(flat).coverage, std::vector<uint8_t>(4, 0));
    EdgeList empty;
    auto e = rasterize_edge_list(empty, 12);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->width, 0);
    EXPECT_EQ(e->height, 0);
}

TEST(Rasterize, TinyCoverageAndCellsOutsideTheBitmap) {
    // A sliver of 1/512 pixel area is below one level.
    Path sliver = Path().rect(0, 0, kPx / 512, kPx);
    EXPECT_EQ(draw(sliver).coverage, std::vector<uint8_t>{0});
    // A vertical edge on the right bound lies in a column outside the bitmap.
    GlyphBitmap b = draw(Path().rect(0, 0, 2 * kPx, kPx));
    EXPECT_EQ(b.coverage, (std::vector<uint8_t>{255, 255}));
}

TEST(Rasterize, ElementsPastThePointsAreAnInvariantFailure) {
    EdgeList e;
    e.tags = {0x80, 1, 2};
    e.xs = {0, kPx, 0};
    e.ys = {0, kPx, 0};
    e.x_max = e.y_max = kPx;
    EXPECT_THROW(rasterize_edge_list(e, 12), InternalError);
}

TEST(Rasterize, BitmapsBeyondTheLimitAreNoGlyph) {
    EXPECT_FALSE(rasterize_edge_list(Path().rect(0, 0, (kMaxBitmapSide + 1) * kPx, kPx).e, 12).has_value());
    EXPECT_TRUE(rasterize_edge_list(Path().rect(0, 0, kMaxBitmapSide * kPx, kPx).e, 12).has_value());
    EXPECT_FALSE(rasterize_edge_list(Path().rect(0, 0, 3000 * kPx, 3000 * kPx).e, 12).has_value());
}

// The same path drawn by FreeType's anti-aliasing rasteriser, on the same pixels.
GlyphBitmap freetype_draw(const EdgeList& e, const GlyphBitmap& like) {
    FT_Library lib;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    std::vector<FT_Vector> pts;
    std::vector<char> tags;
    std::vector<short> contours;
    for (size_t i = 0; i < e.tags.size(); ++i) {
        if ((e.tags[i] & 0x7F) == 0 && !pts.empty()) contours.push_back(short(pts.size() - 1));
        pts.push_back({FT_Pos(e.xs[i] >> 10) - like.left * 64, FT_Pos(e.ys[i] >> 10) - (like.top + 1 - like.height) * 64});
        tags.push_back(FT_CURVE_TAG_ON);
    }
    contours.push_back(short(pts.size() - 1));
    FT_Outline o{};
    o.n_points = short(pts.size());
    o.n_contours = short(contours.size());
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = contours.data();
    GlyphBitmap out = like;
    std::fill(out.coverage.begin(), out.coverage.end(), 0);
    FT_Bitmap bm{};
    bm.rows = unsigned(like.height);
    bm.width = unsigned(like.width);
    bm.pitch = like.width;
    bm.buffer = out.coverage.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(lib, &o, &bm), 0);
    FT_Done_FreeType(lib);
    return out;
}

int max_difference(const GlyphBitmap& a, const GlyphBitmap& b) {
    int d = 0;
    for (size_t i = 0; i < a.coverage.size(); ++i) d = std::max(d, std::abs(int(a.coverage[i]) - int(b.coverage[i])));
    return d;
}

TEST(Rasterize, OverflowingBandsAreRedrawnWithMoreBands) {
    // A 60 pixel tall shape whose right side zigzags 600 times across three columns:
    // about 2000 cells, more than the bands its outline length asks for can hold, so
    // the first attempt overflows and the glyph is drawn again with twice the bands.
    Path saw;
    saw.move(0, 0);
    const int teeth = 600;
    for (int i = 0; i <= teeth; ++i) saw.line(((i % 2) ? 13 : 10) * kPx + 1024 * (i % 7), i * (60 * kPx / teeth));
    saw.line(0, 60 * kPx).line(0, 0);
    RasterReport report;
    auto ours = rasterize_edge_list(saw.e, 40, &report);
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->height, 60);
    EXPECT_EQ(report.attempts, 2);
    EXPECT_EQ(report.band_count % 2, 0);  // doubled once
    // Clipping at band edges rounds the crossing points: one more level than on one band.
    EXPECT_LE(max_difference(*ours, freetype_draw(saw.e, *ours)), 3);
}

TEST(Rasterize, TallThinGlyphsUseBandsTheRowHeadsCanHold) {
    // 255 rows with an outline under 512 pixels long would be one band of 255 rows.
    RasterReport report;
    auto b = rasterize_edge_list(Path().rect(0, 0, kPx / 4, 255 * kPx).e, 40, &report);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->height, 255);
    EXPECT_EQ(b->coverage, std::vector<uint8_t>(255, 64));
    EXPECT_EQ(report.attempts, 2);
    EXPECT_EQ(report.band_count, 2);
}

TEST(Rasterize, UnrenderableOverflowGivesNoGlyph) {
    // Over a thousand crossings inside one pixel row: no band can hold them and the
    // flattening cannot help straight lines.
    Path zig;
    zig.move(0, 0);
    for (int i = 1; i <= 1200; ++i) zig.line(i * 100, (i % 2) ? kPx - 1 : 1);
    zig.line(0, 0);
    RasterReport report;
    EXPECT_FALSE(rasterize_edge_list(zig.e, 20, &report).has_value());
    EXPECT_GT(report.band_count, 1);
    EXPECT_GT(report.flatness, 32768);
}

TEST(PointPasses, VectorFormsMatchThePlainOnesOnRandomPoints) {
    // Coordinates anywhere in the 32-bit range (whose differences need 33 bits), on a
    // glyph's scale, and equal neighbours, for point counts across the vector steps;
    // the legs also against their sum in 64-bit differences, and the bounds against the
    // standard algorithms'.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX), glyph(-200 * kPx, 200 * kPx), pick(0, 2);
    for (int round = 0; round < 2000; ++round) {
        const size_t n = size_t(round % 40);
        std::vector<int32_t> xs(n), ys(n);
        for (size_t i = 0; i < n; ++i) {
            const int kind = pick(rng);
            xs[i] = kind == 0 ? any(rng) : kind == 1 ? glyph(rng) : i > 0 ? xs[i - 1] : 0;
            ys[i] = kind == 0 ? any(rng) : glyph(rng);
        }
        uint32_t wide = 0;
        int64_t x = 0, y = 0;
        for (size_t i = 0; i < n; ++i) {
            wide += uint32_t(std::abs(xs[i] - x)) + uint32_t(std::abs(ys[i] - y));
            x = xs[i], y = ys[i];
        }
        const PointSpan plain = point_passes::plain_span(xs.data(), ys.data(), n);
        ASSERT_EQ(plain.legs, wide) << "round " << round;
        if (n > 0) {
            ASSERT_EQ(plain.x_low, *std::min_element(xs.begin(), xs.end())) << "round " << round;
            ASSERT_EQ(plain.y_high, *std::max_element(ys.begin(), ys.end())) << "round " << round;
        }
#if defined(__SSE2__)
        ASSERT_EQ(point_passes::sse2_span(xs.data(), ys.data(), n), plain) << "round " << round;
        if (n == 0) continue;
        int32_t vector_low = 1, vector_high = -1;
        point_passes::sse2_bounds(xs.data(), n, vector_low, vector_high);
        ASSERT_EQ(vector_low, plain.x_low) << "round " << round;
        ASSERT_EQ(vector_high, plain.x_high) << "round " << round;
#endif
    }
}

TEST(Rasterize, FirstBandsFollowTheLengthOfTheElements) {
    // Paths of level elements only, which draw no cell and so never overflow: the bands
    // drawn are those the path's length asks for, the sum of its elements' legs from the
    // end of the element before (or the origin, before the first move), with no legs into
    // moves, none for tags that take no points, and wrapping past 65536 pixels (where a
    // length read as negative draws nothing).
    std::mt19937 rng(31);
    std::uniform_int_distribution<int32_t> across(0, 4000 * kPx), row(0, 200), pick(0, 9), count(1, 60);
    int several = 0, none = 0;
    for (int n = 0; n < 300; ++n) {
        EdgeList e;
        uint32_t length = 0;
        Point cur{0, 0};
        int32_t y = 0;  // elements before the first move stay on the origin's row
        auto leg = [](Point a, Point b) {
            return uint32_t(std::abs(int64_t(a.x) - b.x)) + uint32_t(std::abs(int64_t(a.y) - b.y));
        };
        auto take = [&](int points, bool move) {
            for (int k = 0; k < points; ++k) {
                const Point p{across(rng), y};
                e.xs.push_back(p.x);
                e.ys.push_back(p.y);
                if (!move) length += leg(cur, p);
                cur = p;
            }
        };
        const int elements = count(rng);
        for (int k = 0; k < elements; ++k) {
            const int kind = pick(rng);
            if (kind < 2 && k > 0) {
                y = row(rng) * kPx;
                e.tags.push_back(k == 1 ? 0x80 : 0);
                take(1, true);
            } else if (kind < 3) {
                e.tags.push_back(uint8_t(kind == 2 ? 0x41 : 7));  // takes no points
            } else {
                const int points = kind < 6 ? 1 : kind < 8 ? 2 : 3;
                e.tags.push_back(uint8_t(points));
                take(points, false);
            }
        }
        if (e.xs.empty()) continue;
        bound_points(e);
        RasterReport report;
        ASSERT_TRUE(rasterize_edge_list(e, 40, &report)) << "path " << n;
        const int32_t length_px = int16_t(length >> 16);
        EXPECT_EQ(report.band_count, int16_t(length_px / 512 + 1)) << "path " << n;
        EXPECT_EQ(report.attempts, 1) << "path " << n;
        several += report.band_count > 1;
        none += report.band_count <= 0;
    }
    EXPECT_GT(several, 100);
    EXPECT_GT(none, 10);
}

TEST(Rasterize, FlatnessFollowsThePixelSize) {
    // A shallow arch whose control point deviates by 3/64 px from its chord: drawn as
    // one straight line below the flatness (2048 = 1/32 px at 16 px and below, 5120 at
    // 40 px), but as a curve when the flatness allows smaller errors.
    Path arch;
    arch.move(0, 0).conic(50 * kPx, 3 * kPx / 64 * 2, 100 * kPx, 0).line(0, 0);
    GlyphBitmap at15 = draw(arch, 15), at16 = draw(arch, 16), at40 = draw(arch, 40), at80 = draw(arch, 80);
    EXPECT_EQ(at15.coverage, at16.coverage);
    EXPECT_NE(at16.coverage, at80.coverage);
    EXPECT_EQ(at40.coverage, at80.coverage);
}

TEST(Rasterize, EmptyColumnsBesideAShapeChangeNoPixelOfIt) {
    // The same lines drawn three ways: alone, where lines reach the bitmap's edges; with
    // empty columns beside them (a move far to the left and right, at the shape's own
    // heights); and with every cell checked, as for a path that may reach past its
    // bounds (here by a point no element takes, far to the right). All must give the
    // same pixels and the same report, for lines and curves of every slope, including
    // shapes whose cells come close to what one band holds and shapes drawn in bands,
    // and shapes of vertical and level lines only (every fourth), some within a row.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int32_t> coord(0, 12 * kPx), pick(0, 9);
    int several_bands = 0;
    for (int n = 0; n < 400; ++n) {
        Path shape;
        const bool upright = n % 4 == 1;
        const int corners = 3 + int(rng() % (n % 3 == 0 ? 120 : 8));
        int32_t last_x = 0, last_y = 0;
        int turn = 0;
        auto point = [&] {
            // Some corners on whole pixels, so that lines end on the bitmap's edges.
            int32_t x = coord(rng), y = coord(rng);
            if (pick(rng) < 3) x &= ~(kPx - 1);
            if (pick(rng) < 3) y &= ~(kPx - 1);
            if (upright && turn > 0) {
                // Every other line vertical, some short enough to stay in their row.
                if (turn % 2 == 0) x = last_x;
                else y = last_y;
                if (turn % 2 == 0 && pick(rng) < 2) y = (last_y & ~(kPx - 1)) + int32_t(rng() % kPx);
            }
            ++turn;
            last_x = x, last_y = y;
            return std::pair{x, y};
        };
        auto [x0, y0] = point();
        shape.move(x0, y0);
        for (int k = 0; k < corners; ++k) {
            auto [x, y] = point();
            if (!upright && pick(rng) < 3) {
                auto [cx, cy] = point();
                shape.conic(cx, cy, x, y);
            } else {
                shape.line(x, y);
            }
        }
        shape.line(x0, y0);
        Path wide = shape;
        wide.move(shape.e.x_min - 40 * kPx, shape.e.y_min).move(shape.e.x_max + 40 * kPx, shape.e.y_max);
        RasterReport alone_report, wide_report;
        auto alone = rasterize_edge_list(shape.e, 40, &alone_report);
        auto beside = rasterize_edge_list(wide.e, 40, &wide_report);
        ASSERT_TRUE(alone && beside) << "shape " << n;
        EdgeList stray = shape.e;
        stray.xs.push_back(shape.e.x_max + 40 * kPx);
        stray.ys.push_back(shape.e.y_max);
        RasterReport checked_report;
        auto checked = rasterize_edge_list(stray, 40, &checked_report);
        ASSERT_TRUE(checked) << "shape " << n;
        EXPECT_EQ(checked->coverage, alone->coverage) << "shape " << n;
        EXPECT_EQ(checked_report.attempts, alone_report.attempts) << "shape " << n;
        EXPECT_EQ(checked_report.band_count, alone_report.band_count) << "shape " << n;
        several_bands += alone_report.band_count > 1;
        ASSERT_EQ(beside->height, alone->height);
        ASSERT_EQ(beside->top, alone->top);
        EXPECT_EQ(wide_report.attempts, alone_report.attempts) << "shape " << n;
        EXPECT_EQ(wide_report.band_count, alone_report.band_count) << "shape " << n;
        const size_t offset = size_t(alone->left - beside->left);
        for (size_t row = 0; row < size_t(alone->height); ++row) {
            const auto* from = beside->coverage.data() + row * size_t(beside->width) + offset;
            ASSERT_EQ(std::vector<uint8_t>(from, from + alone->width),
                      std::vector<uint8_t>(alone->coverage.begin() + ptrdiff_t(row * size_t(alone->width)),
                                           alone->coverage.begin() + ptrdiff_t((row + 1) * size_t(alone->width))))
                << "shape " << n << " row " << row;
        }
    }
    EXPECT_GT(several_bands, 30);
}

TEST(Rasterize, BandsDrawnAtOnceMatchTheBandByBandDrawing) {
    // Long outlines drawn in several bands, each line cut to every band it crosses: all
    // at once where the path lies within its bounds, and band by band with every cell
    // checked where a point no element takes lies far to the right. Tall shapes of
    // lines and curves criss-crossing the bands, some dense enough for a band's pool to
    // overflow so that the glyph is drawn again with more bands, give the same pixels
    // and the same report both ways.
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int32_t> pick(0, 9);
    int several_bands = 0, redrawn = 0;
    for (int n = 0; n < 120; ++n) {
        const int32_t height = (20 + int32_t(rng() % 180)) * kPx, width = (4 + int32_t(rng() % 40)) * kPx;
        std::uniform_int_distribution<int32_t> across(0, width), up(0, height);
        Path shape;
        shape.move(across(rng), up(rng));
        const int corners = 20 + int(rng() % (n % 4 == 0 ? 400 : 60));
        for (int k = 0; k < corners; ++k) {
            int32_t x = across(rng), y = up(rng);
            if (pick(rng) < 2) y &= ~(kPx - 1);  // some ends on a band's edge
            if (pick(rng) < 3)
                shape.conic(across(rng), up(rng), x, y);
            else
                shape.line(x, y);
        }
        shape.line(shape.e.xs[0], shape.e.ys[0]);
        RasterReport at_once_report, by_band_report;
        auto at_once = rasterize_edge_list(shape.e, 40, &at_once_report);
        EdgeList stray = shape.e;
        stray.xs.push_back(shape.e.x_max + 40 * kPx);
        stray.ys.push_back(shape.e.y_max);
        auto by_band = rasterize_edge_list(stray, 40, &by_band_report);
        ASSERT_EQ(at_once.has_value(), by_band.has_value()) << "shape " << n;
        if (!at_once) continue;
        EXPECT_EQ(at_once->coverage, by_band->coverage) << "shape " << n;
        EXPECT_EQ(at_once_report.attempts, by_band_report.attempts) << "shape " << n;
        EXPECT_EQ(at_once_report.band_count, by_band_report.band_count) << "shape " << n;
        EXPECT_EQ(at_once_report.flatness, by_band_report.flatness) << "shape " << n;
        several_bands += at_once_report.band_count > 1;
        redrawn += at_once_report.attempts > 1 && at_once_report.band_count > 2;
    }
    EXPECT_GT(several_bands, 80);
    EXPECT_GT(redrawn, 10);
}

TEST(Rasterize, PathsReachingPastTheirBoundsDrawTheRowsWithinThem) {
    // Bounds that cut through a path (its lines cross them, some of its curves lie
    // wholly outside) give the rows of the whole path's bitmap that lie within them.
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> coord(0, 16 * kPx), cut(1, 4);
    int compared = 0;
    for (int n = 0; n < 200; ++n) {
        Path shape;
        auto point = [&] { return std::pair{coord(rng), coord(rng)}; };
        auto [x0, y0] = point();
        shape.move(x0, y0);
        for (int k = 0; k < 6; ++k) {
            auto [cx, cy] = point();
            auto [x, y] = point();
            if (k % 2 == 0) shape.conic(cx, cy, x, y);
            else shape.line(x, y);
        }
        shape.line(x0, y0);
        auto whole = rasterize_edge_list(shape.e, 40);
        ASSERT_TRUE(whole);
        if (whole->height < 10) continue;
        // Whole pixels off the top and the bottom.
        const int32_t off_top = cut(rng), off_bottom = cut(rng);
        EdgeList cut_edges = shape.e;
        cut_edges.y_max = (int32_t(whole->top) + 1 - off_top) * kPx;
        cut_edges.y_min = (int32_t(whole->top) + 1 - whole->height + off_bottom) * kPx;
        auto part = rasterize_edge_list(cut_edges, 40);
        ASSERT_TRUE(part) << "shape " << n;
        ASSERT_EQ(part->width, whole->width);
        ASSERT_EQ(part->height, whole->height - off_top - off_bottom) << "shape " << n;
        const auto rows_from = whole->coverage.begin() + ptrdiff_t(size_t(off_top) * size_t(whole->width));
        EXPECT_EQ(part->coverage, std::vector<uint8_t>(rows_from, rows_from + ptrdiff_t(part->coverage.size())))
            << "shape " << n;
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

}  // namespace
}  // namespace ostrel::itype
