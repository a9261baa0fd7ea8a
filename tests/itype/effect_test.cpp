// Bitmap effects: cropping to the ink and growing a border.

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "itype/effect.hpp"
#include "itype/row_sweep.hpp"

namespace ostrel::itype {
namespace {

GlyphBitmap pixel(uint8_t v) {
    GlyphBitmap g;
    g.coverage = {v};
    g.width = g.height = 1;
    g.left = 10;
    g.top = 20;
    return g;
}

TEST(GrowBorder, CrossSquareAndHollow) {
    GlyphBitmap r1 = crop_to_ink(grow_border(pixel(100), 1, 0x10000, false));
    EXPECT_EQ(r1.width, 3);
    EXPECT_EQ(r1.left, 9);
    EXPECT_EQ(r1.top, 21);
    EXPECT_EQ(r1.coverage, (std::vector<uint8_t>{0, 100, 0, 100, 255, 100, 0, 100, 0}));

    GlyphBitmap r2 = crop_to_ink(grow_border(pixel(255), 2, 0x10000, false));
    ASSERT_EQ(r2.width, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);
            EXPECT_EQ(r2.coverage[y * 5 + x], corner ? 0 : 255) << x << "," << y;
        }

    GlyphBitmap hollow = crop_to_ink(grow_border(pixel(100), 1, 0x10000, true));
    EXPECT_EQ(hollow.coverage, (std::vector<uint8_t>{0, 100, 0, 100, 155, 100, 0, 100, 0}));
}

TEST(GrowBorder, SizeFrameAndCoverageScale) {
    GlyphBitmap g;
    g.width = 3;
    g.height = 2;
    g.coverage = {255, 255, 255, 255, 255, 255};
    GlyphBitmap r = grow_border(g, 3, 0x8000, false);
    EXPECT_EQ(r.width, 3 + 8);
    EXPECT_EQ(r.height, 2 + 8);
    EXPECT_EQ(r.left, -4);
    EXPECT_EQ(r.top, 4);
    for (int x = 0; x < r.width; ++x) {
        EXPECT_EQ(r.coverage[x], 0);
        EXPECT_EQ(r.coverage[(r.height - 1) * r.width + x], 0);
    }
    for (int y = 0; y < r.height; ++y) {
        EXPECT_EQ(r.coverage[y * r.width], 0);
        EXPECT_EQ(r.coverage[y * r.width + r.width - 1], 0);
    }
    EXPECT_EQ(r.coverage[4 * r.width + 4], 127);  // 255 scaled by one half

    GlyphBitmap zero;
    zero.width = 0;
    zero.height = 4;
    zero.left = 3;
    zero.top = 9;
    GlyphBitmap z = grow_border(zero, 2, 0x10000, false);
    EXPECT_EQ(z.width, 0);
    EXPECT_EQ(z.height, 4);
    EXPECT_EQ(z.left, 3);
    EXPECT_EQ(z.top, 9);
}

TEST(CropToInk, TrimsReturnsUnchangedOrEmpties) {
    GlyphBitmap g;
    g.width = 4;
    g.height = 3;
    g.left = 1;
    g.top = 5;
    g.coverage = {0, 0, 0, 0, 0, 7, 0, 9, 0, 0, 0, 0};
    GlyphBitmap c = crop_to_ink(g);
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 1);
    EXPECT_EQ(c.left, 2);
    EXPECT_EQ(c.top, 4);
    EXPECT_EQ(c.coverage, (std::vector<uint8_t>{7, 0, 9}));

    GlyphBitmap tight;
    tight.width = 2;
    tight.height = 2;
    tight.coverage = {1, 0, 0, 1};
    const uint8_t* data = tight.coverage.data();
    GlyphBitmap same = crop_to_ink(std::move(tight));
    EXPECT_EQ(same.coverage.data(), data);  // the argument itself, no copy

    GlyphBitmap blank;
    blank.width = 3;
    blank.height = 2;
    blank.left = 4;
    blank.top = 6;
    blank.coverage.assign(6, 0);
    GlyphBitmap e = crop_to_ink(blank);
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(e.height, 0);
    EXPECT_EQ(e.left, 7);
    EXPECT_EQ(e.top, 4);
}

// Bitmaps without pixels (a zero or negative side) have no buffer at all; cropping
// them gives an empty bitmap and touches no memory.
TEST(CropToInk, BitmapsWithoutPixels) {
    struct Case {
        int16_t width, height;
    };
    for (const Case c : {Case{0, 3}, Case{-2, 4}, Case{5, 0}, Case{0, 0}}) {
        GlyphBitmap g;
        g.width = c.width;
        g.height = c.height;
        GlyphBitmap e = crop_to_ink(std::move(g));
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(e.width * e.height, 0);
        EXPECT_TRUE(e.coverage.empty());
    }
}

// The ink is searched eight bytes at a time: two inked pixels on every side of the word
// boundaries of rows up to 70 wide give the bounds and pixels of a plain search. So do
// they at both ends of a row wider than 4,096, whose search needs more room.
TEST(CropToInk, FindsInkOnEitherSideOfWordBoundaries) {
    for (int width : {7, 8, 9, 16, 17, 63, 64, 70, 4103}) {
        for (int a = 0; a < width; ++a) {
            if (width > 70 && a % 4096 > 8 && a < width - 9) continue;
            for (int b : {0, a / 2, a, width - 1}) {
                GlyphBitmap g;
                g.width = int16_t(width);
                g.height = 4;
                g.left = 2;
                g.top = 10;
                g.coverage.assign(size_t(width) * 4, 0);
                g.coverage[size_t(width) + size_t(a)] = 5;
                g.coverage[size_t(width) * 2 + size_t(b)] = 9;
                const int l = std::min(a, b), w = std::abs(a - b) + 1;
                std::vector<uint8_t> want(size_t(w) * 2, 0);
                want[size_t(a - l)] = 5;
                want[size_t(w + b - l)] = 9;
                GlyphBitmap c = crop_to_ink(std::move(g));
                SCOPED_TRACE(::testing::Message() << "width " << width << ", ink at " << a << " and " << b);
                EXPECT_EQ(c.left, 2 + l);
                EXPECT_EQ(c.top, 9);
                EXPECT_EQ(c.width, w);
                EXPECT_EQ(c.height, 2);
                EXPECT_EQ(c.coverage, want);
            }
        }
    }
}

// The vector pass of the trim and the plain one against a walk a byte at a time, on
// random bitmaps 32 to 300 bytes wide, some without ink, some with a few pixels (at
// the edges now and then), some dense: the same rows and every column's OR.
TEST(CropToInk, VectorScanMatchesThePlainOneOnRandomBitmaps) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (!row_sweep::has_avx2()) GTEST_SKIP() << "no AVX2";
    std::mt19937 rng(41);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    for (int k = 0; k < 3000; ++k) {
        const int width = 32 + pick(k % 3 == 0 ? 300 - 32 : 40), height = pick(30);
        std::vector<uint8_t> px(size_t(width) * size_t(height), 0);
        const int kind = pick(3);
        if (kind == 1 && height > 0) {
            for (int n = 1 + pick(4); n > 0; --n) {
                const int x = pick(4) == 0 ? (pick(2) ? 0 : width - 1) : pick(width);
                const int y = pick(4) == 0 ? (pick(2) ? 0 : height - 1) : pick(height);
                px[size_t(y) * size_t(width) + size_t(x)] = uint8_t(1 + pick(255));
            }
        } else if (kind == 2) {
            for (uint8_t& v : px) v = pick(3) == 0 ? uint8_t(rng()) : 0;
        }
        alignas(32) uint8_t plain_columns[320], vector_columns[320];
        std::fill_n(vector_columns, 320, uint8_t(0xA5));  // what the pass must write over
        const InkRows plain = ink_scan::plain(px.data(), width, height, plain_columns);
        const InkRows vector = ink_scan::avx2(px.data(), width, height, vector_columns);
        // A byte at a time.
        int top = height, bottom = height;
        std::vector<uint8_t> columns(size_t(width), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (const uint8_t v = px[size_t(y) * size_t(width) + size_t(x)]) {
                    columns[size_t(x)] |= v;
                    if (top == height) top = y;
                    bottom = y + 1;
                }
        SCOPED_TRACE(::testing::Message() << "bitmap " << k << ", " << width << " x " << height);
        EXPECT_EQ(plain.top, top);
        EXPECT_EQ(plain.bottom, bottom);
        EXPECT_TRUE(std::equal(columns.begin(), columns.end(), plain_columns));
        EXPECT_EQ(vector.top, top);
        EXPECT_EQ(vector.bottom, bottom);
        EXPECT_TRUE(std::equal(columns.begin(), columns.end(), vector_columns));
        if (::testing::Test::HasFailure()) return;
    }
#else
    GTEST_SKIP() << "no vector form";
#endif
}

TEST(CropToInk, ShortCoverageIsAnInvariantFailure) {
    GlyphBitmap g;
    g.width = 4;
    g.height = 4;
    g.coverage.assign(10, 1);
    EXPECT_THROW(crop_to_ink(g), InternalError);
    EXPECT_THROW(grow_border(g, 1, 0x10000, false), InternalError);
}

}  // namespace
}  // namespace ostrel::itype
