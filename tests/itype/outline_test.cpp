// TrueType glyph outlines: simple and composite glyf entries, phantom points,
// fitting, unscaling and the interpolation of untouched points.

#include <gtest/gtest.h>

#include <random>

#include "font_builder.hpp"
#include "itype/glyph.hpp"
#include "itype/fixed.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype {
namespace {

using namespace testfont;

// Builds a TrueType font from raw glyf entries and parses it; the index in the vector is the glyph
// number. A metrics pair is the advance width and the left side bearing.
std::optional<OutlineFace> face_of(std::vector<Buf> glyphs, std::vector<std::pair<uint16_t, int16_t>> metrics = {}) {
    TrueTypeParams s;
    s.glyphs = std::move(glyphs);
    s.metrics = std::move(metrics);
    return parse_kept(truetype(s));
}

TEST(SimpleGlyph, ShortEntriesHaveOnlyPhantomPoints) {
    // An empty entry and one of five bytes: both are shorter than the 10-byte glyph header, so
    // both count as a glyph without contours.
    auto f = face_of({Buf{}, Buf{0, 1, 0, 0, 0}}, {{500, 0}, {600, 7}});
    ASSERT_TRUE(f);
    for (uint16_t g : {0, 1}) {
        auto sg = f->load_simple_glyph(g);
        ASSERT_TRUE(sg) << g;
        EXPECT_EQ(sg->outline.point_count(), 8u);
        EXPECT_EQ(sg->outline.contour_count(), 0u);
        EXPECT_TRUE(sg->instructions.empty());
    }
    // With the origin at 0 - 7 = -7, the advance point lies at -7 + 600 = 593 and the points in
    // the middle at -7 + 300 = 293.
    auto sg = f->load_simple_glyph(1);
    // xMin = yMax = 0: origin at -lsb, advance 600.
    EXPECT_EQ(sg->outline.orus_x, (std::vector<int32_t>{-7, 593, 293, 293, -7, 0, 293, 293}));
    EXPECT_EQ(sg->outline.orus_y, (std::vector<int32_t>{0, 0, 1000, 2000, 0, 0, 1000, 0}));
    EXPECT_EQ(sg->outline.on_curve, std::vector<uint8_t>(8, 0));
}

TEST(SimpleGlyph, NoContoursReadNoInstructions) {
    W g;
    // No contours, a box with yMax 9, then a length of 3 and three bytes that would be
    // instructions if the glyph had contours.
    g.i16(0).i16(5).i16(0).i16(0).i16(9).u16(3).u8(1).u8(2).u8(3);
    auto f = face_of({g.b}, {{500, 5}});
    auto sg = f->load_simple_glyph(0);
    ASSERT_TRUE(sg);
    EXPECT_EQ(sg->outline.point_count(), 8u);
    EXPECT_TRUE(sg->instructions.empty());
    EXPECT_EQ(sg->outline.orus_y[7], 9);  // yMax taken from the header
}

TEST(SimpleGlyph, RepeatedFlagsAndShortDeltas) {
    // Three points from one flag byte 0x39 repeated twice (x and y unchanged), then
    // flags with one-byte deltas; the repeat count runs past the point count.
    W g;
    // One contour that ends at point 4, so five points, followed by two instruction bytes.
    g.i16(1).i16(0).i16(0).i16(0).i16(0).u16(4).u16(2).u8(0xAA).u8(0xBB);
    // 0x39 sets on-curve, repeat, and the two bits that without the byte bits mean an unchanged
    // coordinate. The byte after it counts the further points, so 2 covers three points.
    g.u8(0x39).u8(2);        // points 0..2: on-curve, no deltas
    g.u8(0x3F).u8(9);        // points 3..: x +byte, y +byte, repeat 9 (cut to 2)
    g.u8(10).u8(20);         // x deltas of points 3, 4
    g.u8(30).u8(40);         // y deltas
    auto f = face_of({g.b});
    auto sg = f->load_simple_glyph(0);
    ASSERT_TRUE(sg);
    const auto& o = sg->outline;
    // Five real points and eight phantom points.
    ASSERT_EQ(o.point_count(), 13u);
    // The deltas add up from point to point: 10 and then 10 + 20 = 30 in x, 30 and then 30 + 40 =
    // 70 in y.
    EXPECT_EQ(std::vector<int32_t>(o.orus_x.begin(), o.orus_x.begin() + 5), (std::vector<int32_t>{0, 0, 0, 10, 30}));
    EXPECT_EQ(std::vector<int32_t>(o.orus_y.begin(), o.orus_y.begin() + 5), (std::vector<int32_t>{0, 0, 0, 30, 70}));
    EXPECT_EQ(std::vector<uint8_t>(o.on_curve.begin(), o.on_curve.begin() + 5), (std::vector<uint8_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(o.contour_starts, (std::vector<uint16_t>{0}));
    EXPECT_EQ(o.contour_ends, (std::vector<uint16_t>{4}));
    EXPECT_EQ(sg->instructions.size(), 2u);
    EXPECT_EQ(sg->instructions[0], 0xAA);
    // Negative one-byte deltas: bit 4 clear.
    W neg;
    // Flag 0x07 is on-curve with one byte for each axis. The sign bits 0x10 and 0x20 are clear, so
    // 5 and 6 are subtracted.
    neg.i16(1).i16(0).i16(0).i16(0).i16(0).u16(0).u16(0).u8(0x07).u8(5).u8(6);
    auto f2 = face_of({neg.b});
    auto s2 = f2->load_simple_glyph(0);
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->outline.orus_x[0], -5);
    EXPECT_EQ(s2->outline.orus_y[0], -6);
}

TEST(SimpleGlyph, MalformedEntriesAreAbsent) {
    Buf good = simple_glyph({{{0, 0}, {0, 10}, {10, 0}}});
    auto truncated = good;
    // The last coordinate now runs past the end of the entry.
    truncated.pop_back();
    W decreasing;
    // End points 3 and then 2: they must ascend.
    decreasing.i16(2).i16(0).i16(0).i16(0).i16(0).u16(3).u16(2).u16(0).u8(1).u8(1).u8(1).u8(1).zeros(8);
    W equal_ends;
    // End points 2 and 2 would leave the second contour without points.
    equal_ends.i16(2).i16(0).i16(0).i16(0).i16(0).u16(2).u16(2).u16(0).u8(1).u8(1).u8(1).zeros(6);
    W eleven;
    // Eleven bytes: the header and half of the first end point.
    eleven.i16(1).i16(0).i16(0).i16(0).i16(0).u8(0);
    W no_flags;
    // One point is announced, but the entry ends before its flag.
    no_flags.i16(1).i16(0).i16(0).i16(0).i16(0).u16(0).u16(0);
    auto f = face_of({good, truncated, decreasing.b, equal_ends.b, eleven.b, no_flags.b, composite_glyph({comp(0)})});
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->load_simple_glyph(0).has_value());
    for (uint16_t g = 1; g <= 6; ++g) EXPECT_FALSE(f->load_simple_glyph(g).has_value()) << g;
}

// Random glyf entries in every coordinate form (16-bit, negative and positive bytes,
// no delta), with repeated flags, against the deltas they were written from.
TEST(SimpleGlyph, EveryCoordinateFormOnRandomGlyphs) {
    // A fixed seed gives the same sequence in each run, so a failing glyph number can be looked up
    // again.
    std::mt19937 rng(23);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    std::vector<Buf> glyphs;
    std::vector<std::vector<int32_t>> want_x, want_y;
    std::vector<std::vector<uint8_t>> want_on;
    for (int k = 0; k < 300; ++k) {
        const size_t n = size_t(1 + pick(70));
        std::vector<uint8_t> flags(n);
        std::vector<int32_t> dx(n), dy(n);
        // One axis's form: 0 a 16-bit delta, 1 a negative byte, 2 none, 3 a positive byte.
        auto form = [&](int kind, int short_bit, int same_bit, int32_t& d) {
            // Bit 0 of kind says that the delta is one byte, and bit 1 is the same-or-positive
            // flag. A byte form stays within 255, and the sign lives in the flag, not in the byte.
            d = kind == 0 ? int32_t(int16_t(rng())) : kind == 1 ? -pick(256) : kind == 2 ? 0 : pick(256);
            return uint8_t((kind & 1 ? short_bit : 0) | (kind & 2 ? same_bit : 0));
        };
        for (size_t i = 0; i < n; ++i) {
            // Runs of one flag now and then, for the repeat count.
            if (i > 0 && pick(4) == 0) {
                flags[i] = flags[i - 1];
                // Works the form back out of the copied flag, so that the fresh delta fits it. The
                // flag bits that form() returns are already set, so its result is not used.
                const int kx = (flags[i] & 2 ? 1 : 0) | (flags[i] & 0x10 ? 2 : 0);
                const int ky = (flags[i] & 4 ? 1 : 0) | (flags[i] & 0x20 ? 2 : 0);
                form(kx, 2, 0x10, dx[i]);
                form(ky, 4, 0x20, dy[i]);
                continue;
            }
            flags[i] = uint8_t(pick(2) | form(pick(4), 2, 0x10, dx[i]) | form(pick(4), 4, 0x20, dy[i]));
        }
        W g;
        // The end point of the only contour is n - 1, and there are no instructions.
        g.i16(1).i16(0).i16(0).i16(0).i16(0).u16(uint32_t(n - 1)).u16(0);
        for (size_t i = 0; i < n;) {
            // A repeat byte holds at most 255 further points, which limits a run to 256 points.
            size_t run = 1;
            while (i + run < n && flags[i + run] == flags[i] && run < 256) ++run;
            if (run > 1) {
                // The first point is not counted: a run of three writes the flag with bit 0x08 and
                // then 2.
                g.u8(flags[i] | 0x08u).u8(uint32_t(run - 1));
            } else {
                g.u8(flags[i]);
            }
            i += run;
        }
        // The format stores the x deltas of all points before the y deltas, so this is called once
        // per axis. A point of the unchanged form writes nothing.
        auto write_axis = [&](const std::vector<int32_t>& d, uint8_t short_bit, uint8_t same_bit) {
            for (size_t i = 0; i < n; ++i) {
                const uint8_t f = flags[i];
                if (f & short_bit) g.u8(uint32_t(d[i] < 0 ? -d[i] : d[i]));
                else if (!(f & same_bit)) g.i16(d[i]);
            }
        };
        write_axis(dx, 2, 0x10);
        write_axis(dy, 4, 0x20);
        glyphs.push_back(g.b);
        std::vector<int32_t> xs(n), ys(n);
        int32_t x = 0, y = 0;
        for (size_t i = 0; i < n; ++i) {
            // The file holds deltas while the loader returns positions, so the expected values are
            // running sums.
            xs[i] = x += dx[i];
            ys[i] = y += dy[i];
            // Only the on-curve bit survives loading. The flags are cut down here, after both axes
            // have been written with the full ones.
            flags[i] &= 1;
        }
        want_x.push_back(xs);
        want_y.push_back(ys);
        want_on.push_back(flags);
    }
    auto f = face_of(glyphs);
    ASSERT_TRUE(f);
    for (size_t k = 0; k < glyphs.size(); ++k) {
        auto sg = f->load_simple_glyph(uint16_t(k));
        ASSERT_TRUE(sg) << k;
        const auto& o = sg->outline;
        const size_t points = want_x[k].size();
        ASSERT_EQ(o.point_count(), points + kPhantomCount) << k;
        EXPECT_EQ(std::vector<int32_t>(o.orus_x.begin(), o.orus_x.begin() + ptrdiff_t(points)), want_x[k]) << k;
        EXPECT_EQ(std::vector<int32_t>(o.orus_y.begin(), o.orus_y.begin() + ptrdiff_t(points)), want_y[k]) << k;
        EXPECT_EQ(std::vector<uint8_t>(o.on_curve.begin(), o.on_curve.begin() + ptrdiff_t(points)), want_on[k]) << k;
    }
    // The same glyphs and an empty one loaded in a random order into one outline, which
    // keeps its lists from glyph to glyph: nothing an earlier glyph left is read back.
    const uint16_t empty = uint16_t(glyphs.size());
    glyphs.push_back(Buf{});
    f = face_of(glyphs);
    ASSERT_TRUE(f);
    GlyphOutline kept;
    for (int k = 0; k < 1000; ++k) {
        // One glyph in four is the empty one, so long lists have to shrink to the phantom points
        // and grow again.
        const uint16_t g = k % 4 == 0 ? empty : uint16_t(pick(int(empty)));
        ostrel::Bytes instructions;
        ASSERT_TRUE(f->load_simple_glyph(g, kept, instructions)) << g;
        const auto fresh = f->load_simple_glyph(g);
        ASSERT_TRUE(fresh) << g;
        EXPECT_EQ(kept.orus_x, fresh->outline.orus_x) << g;
        EXPECT_EQ(kept.orus_y, fresh->outline.orus_y) << g;
        EXPECT_EQ(kept.on_curve, fresh->outline.on_curve) << g;
        EXPECT_EQ(kept.touch, fresh->outline.touch) << g;
        EXPECT_EQ(kept.contour_starts, fresh->outline.contour_starts) << g;
        EXPECT_EQ(kept.contour_ends, fresh->outline.contour_ends) << g;
        // The EXPECT lines above do not stop the test; this ends it at the first glyph that
        // differs.
        ASSERT_FALSE(::testing::Test::HasFailure()) << g;
    }
}

TEST(CompositeRecord, ArgumentsTransformsAndInstructions) {
    Buf ins = {0xB0, 1};
    W raw;
    // A contour count of -1 marks a composite; the box follows, with xMin -3 and yMax 77.
    raw.i16(-1).i16(-3).i16(0).i16(0).i16(77);
    // 0x0020 announces another record, 0x0002 makes the arguments signed offsets and 0x0008 adds
    // one scale. The scale is 2.14, so 0x2000 is 0.5 and reads back as 0x8000 in 16.16.
    raw.u16(0x0020 | 0x0002 | 0x0008).u16(1).u8(0xFF).u8(0x80).i16(0x2000);            // signed bytes, one scale 0.5
    // 0x0001 makes the arguments 16-bit words and 0x0040 adds separate scales. Without 0x0002 they
    // are point numbers, so 0xFFFF is 65535 and not -1.
    raw.u16(0x0020 | 0x0001 | 0x0040).u16(2).u16(0xFFFF).u16(3).i16(-0x4000).i16(0x4000);  // unsigned words, x/y scale
    // 0x0080 adds four matrix values in the order x scale, 01, 10, y scale, here 0, 1, 1, 0. No
    // 0x0020, so it is the last record, and 0x0100 says that instructions follow.
    raw.u16(0x0100 | 0x0080).u16(3).u8(200).u8(4).i16(0).i16(0x4000).i16(0x4000).i16(0);  // 2x2, instructions
    raw.u16(2).raw(ins);
    auto f = face_of({raw.b});
    auto c = f->read_composite_glyph(0);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->components.size(), 3u);
    EXPECT_EQ(c->x_min, -3);
    EXPECT_EQ(c->y_max, 77);
    const auto& a = c->components[0];
    EXPECT_EQ(a.arg1, -1);
    EXPECT_EQ(a.arg2, -128);
    EXPECT_TRUE(a.has_transform);
    EXPECT_EQ(a.x_scale, 0x8000);
    EXPECT_EQ(a.y_scale, 0x8000);
    const auto& b = c->components[1];
    EXPECT_EQ(b.arg1, 0xFFFF);  // a point number: zero-extended
    EXPECT_EQ(b.arg2, 3);
    EXPECT_EQ(b.x_scale, -0x10000);
    EXPECT_EQ(b.y_scale, 0x10000);
    const auto& d = c->components[2];
    // The byte form of a point number is unsigned as well, so 200 does not turn negative.
    EXPECT_EQ(d.arg1, 200);
    EXPECT_EQ(d.scale_01, 0x10000);
    EXPECT_EQ(d.scale_10, 0x10000);
    EXPECT_EQ(d.x_scale, 0);
    EXPECT_TRUE(c->has_instructions);
    EXPECT_EQ(std::vector<uint8_t>(c->instructions.begin(), c->instructions.end()), ins);

    // Instructions announced but no length: absent. Records running past the data: absent.
    W no_len;
    no_len.i16(-1).i16(0).i16(0).i16(0).i16(0).u16(0x0100).u16(1).u8(0).u8(0);
    W cut;
    cut.i16(-1).i16(0).i16(0).i16(0).i16(0).u16(0x0020).u16(1).u8(0).u8(0).u16(0);
    W minus_two;
    // Only a count of -1 is read as a composite; -2 is refused by both loaders.
    minus_two.i16(-2).i16(0).i16(0).i16(0).i16(0).u16(0).u16(1).u8(0).u8(0);
    auto g = face_of({no_len.b, cut.b, minus_two.b, simple_glyph({{{0, 0}, {1, 1}, {2, 0}}})});
    for (uint16_t i = 0; i < 4; ++i) EXPECT_FALSE(g->read_composite_glyph(i).has_value()) << i;
    EXPECT_FALSE(g->load_simple_glyph(2).has_value());  // negative contour count
}

// Makes an outline from font-unit positions. The flag lists get the same length as the coordinates
// before scale_outline() works out the pixel positions.
GlyphOutline scaled_outline(std::vector<int32_t> xs, std::vector<int32_t> ys, const FUnitScale& s) {
    GlyphOutline o;
    o.orus_x = std::move(xs);
    o.orus_y = std::move(ys);
    o.on_curve.assign(o.orus_x.size(), 1);
    o.touch.assign(o.orus_x.size(), 0);
    scale_outline(o, s);
    return o;
}

TEST(PhantomPoints, FittingRoundsTheAdvanceAndMovesTheOrigin) {
    // 1000 units per em at 10 px: 1 unit = 0.64 units of 26.6. Origin at -10 units
    // (-6.4 -> -6), advance 1040 units = 10.4 pixels.
    auto s = *FUnitScale::make(10, 1000);
    // Two outline points and then the eight phantom points, so index 2 is the origin and index 3
    // the advance point.
    std::vector<int32_t> xs = {100, 200, -10, 1030, 515, 515, -10, 0, 515, 515};
    std::vector<int32_t> ys = {0, 500, 0, 0, 900, 1800, 0, 0, 900, 500};
    auto o = scaled_outline(xs, ys, s);
    fit_phantom_points(o, s, 1000, true);
    EXPECT_EQ(o.cur_x[2], 0);
    // 10.4 pixels round to 10, which is 640 units of 26.6.
    EXPECT_EQ(o.cur_x[3] - o.cur_x[2], 640);
    EXPECT_EQ(o.cur_x[0], 64 + 6);  // moved by the origin's 6 units
    // The original position does not take part in the move.
    EXPECT_EQ(o.org_x[0], 64);
    EXPECT_EQ(o.cur_y[4], round_pixel(o.org_y[4]));
    EXPECT_EQ(o.cur_y[5] - o.cur_y[4], 576);  // 9 pixels, rounded
    EXPECT_EQ(o.cur_x[4], o.cur_x[5]);

    auto u = scaled_outline(xs, ys, s);
    fit_phantom_points(u, s, 1000, false);
    // The width is scaled as one value, 1040 * 0.64 = 665.6, which rounds to 666. The difference
    // of the two points rounded separately, 659 and -6, would be 665.
    EXPECT_EQ(u.cur_x[3] - u.cur_x[2], 666);  // 10.4 pixels unrounded
    EXPECT_EQ(u.cur_x[2], 0);
}

TEST(Unscale, RecoversFontUnits) {
    auto s = *FUnitScale::make(40, 2048);
    // Three outline points and eight phantom points, so the origin is index 3.
    std::vector<int32_t> xs = {0, 1024, -2048, 0, 0, 0, 0, 0, 0, 0, 0};
    auto o = scaled_outline(xs, xs, s);
    // Clears the font units, so that the expected values can only come from the scaled positions.
    // At 40 pixels 1024 units are 20 pixels, or 1280, and must come back as 1024.
    o.orus_x.assign(o.orus_x.size(), 0);
    unscale_outline(o, 2048, s.pixel_size_16_16);
    EXPECT_EQ(o.orus_x[1], 1024);
    EXPECT_EQ(o.orus_x[2], -2048);
    EXPECT_EQ(o.orus_x[10], 0);  // beyond P0: untouched
}

TEST(Unscale, MatchesTheFixedPointProductOnRandomPoints) {
    std::mt19937 rng(9);
    for (int k = 0; k < 200; ++k) {
        GlyphOutline o;
        const size_t n = kPhantomCount + rng() % 40;
        for (size_t i = 0; i < n; ++i) {
            // Zeros, small positions and the extremes.
            const uint32_t kind = rng() % 8;
            auto value = [&] { return kind == 0 ? 0 : kind == 1 ? int32_t(rng()) : int32_t(rng() % 20001) - 10000; };
            o.cur_x.push_back(value());
            o.cur_y.push_back(value());
        }
        // A marker value, which shows afterwards which points were left alone.
        o.orus_x.assign(n, 7);
        o.orus_y.assign(n, 7);
        const uint16_t units_per_em = uint16_t(1 + rng() % 4096);
        // Every fourth round uses a size that is negative or zero.
        const int32_t p16 = k % 4 == 0 ? -int32_t(rng() % 0x1000000) : int32_t(rng() % 0x1000000);
        unscale_outline(o, units_per_em, p16);
        // A size of 0 has no quotient, so the largest factor stands in for it.
        int32_t factor = kFixedMax;
        // Positions are 26.6 and the size is 16.16, so the 16.16 factor is units * 2^26 / size,
        // rounded to nearest. For 2048 units at 40 pixels it is 52429, which takes 1280 back to
        // 1024.
        if (p16 != 0) factor = with_sign_capped(((uint64_t(units_per_em) << 26) + abs_u32(p16) / 2) / abs_u32(p16), p16 < 0);
        for (size_t i = 0; i < n; ++i) {
            // The origin, at n - 8, is still converted; the seven phantom points after it keep
            // their values.
            const bool kept = i > n - kPhantomCount;
            EXPECT_EQ(o.orus_x[i], kept ? 7 : mul16(o.cur_x[i], factor)) << k << " " << i;
            EXPECT_EQ(o.orus_y[i], kept ? 7 : mul16(o.cur_y[i], factor)) << k << " " << i;
        }
    }
}

TEST(Interpolate, UntouchedPointsFollowTheirNeighbours) {
    GlyphOutline o;
    o.orus_x = {0, 50, 100, 150, 200, 250};
    o.org_x = {0, 50, 100, 150, 200, 250};
    o.cur_x = o.org_x;
    // Bit 0 marks a point as touched in x, so points 0 and 2 are fixed and the others follow them.
    o.touch = {1, 0, 1, 0, 0, 0};
    o.contour_starts = {0};
    o.contour_ends = {5};
    o.cur_x[0] = 10;
    o.cur_x[2] = 130;
    interpolate_untouched_points(o, true);
    // 10 + 50 * 120 / 100 = 70, where 120 is the distance between the moved neighbours and 100 the
    // one in font units.
    EXPECT_EQ(o.cur_x[1], 70);  // halfway between 10 and 130
    // Points 3..5 lie beyond the higher touched point (org >= org[hi]): shifted by its move.
    EXPECT_EQ(o.cur_x[3], 180);
    // Point 2 moved by 130 - 100 = 30, so 250 becomes 280.
    EXPECT_EQ(o.cur_x[5], 280);
    // Points that were interpolated do not become touched.
    EXPECT_EQ(o.touch, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0}));

    // One touched point: the whole contour moves with it.
    GlyphOutline one = o;
    one.cur_x = one.org_x;
    // Both axis bits are set; only the x bit matters in this call. The point moves from 150 to
    // 100, which shifts the contour by -50.
    one.touch = {0, 0, 0, 2 | 1, 0, 0};
    one.cur_x[3] = 100;
    interpolate_untouched_points(one, true);
    EXPECT_EQ(one.cur_x, (std::vector<int32_t>{-50, 0, 50, 100, 150, 200}));

    // Equal font-unit coordinates: the points between move by lo's shift.
    GlyphOutline eq = o;
    eq.orus_x = {0, 5, 0, 7, 9, 11};
    eq.cur_x = eq.org_x;
    eq.touch = {1, 0, 1, 0, 0, 0};
    eq.cur_x[0] = 3;
    eq.cur_x[2] = 120;
    interpolate_untouched_points(eq, true);
    EXPECT_EQ(eq.cur_x[1], 50 + 20);  // lo is point 2 on the tie

    // The y axis uses bit 1 only.
    GlyphOutline y;
    y.orus_y = {0, 10, 20};
    y.org_y = {0, 640, 1280};
    y.cur_y = {64, 640, 1280 + 64};
    // Point 1 is touched in x only, so for y it is untouched and lies between two points that both
    // moved by 64.
    y.touch = {2, 1, 2};
    y.contour_starts = {0};
    y.contour_ends = {2};
    interpolate_untouched_points(y, false);
    EXPECT_EQ(y.cur_y[1], 640 + 64);
    // Large distances use the 16.16 ratio.
    GlyphOutline big;
    // The font-unit span of 40000 is above 0x7FFF. The ratio 400000 / 40000 is 10, and 20000 * 10
    // gives 200000.
    big.orus_x = {0, 20000, 40000};
    big.org_x = {0, 100000, 200000};
    big.cur_x = {0, 0, 400000};
    big.touch = {1, 0, 1};
    big.contour_starts = {0};
    big.contour_ends = {2};
    interpolate_untouched_points(big, true);
    EXPECT_EQ(big.cur_x[1], 200000);
}

TEST(Interpolate, ContoursOutsideThePointsAreSkipped) {
    GlyphOutline o;
    o.orus_x = {0, 1};
    o.org_x = {0, 1};
    o.cur_x = {5, 1};
    o.touch = {1, 0};
    // The first contour ends at 9, beyond the two points, and the second starts after it ends.
    // Neither is walked, so point 1 keeps its value.
    o.contour_starts = {0, 1};
    o.contour_ends = {9, 0};
    interpolate_untouched_points(o, true);
    EXPECT_EQ(o.cur_x[1], 1);
}

// The interpolation of untouched points written plainly: each pair of touched points
// and the points between them walked round the contour one at a time.
void plain_interpolate(GlyphOutline& o, bool x_axis) {
    std::vector<int32_t>& cur = x_axis ? o.cur_x : o.cur_y;
    const std::vector<int32_t>& org = x_axis ? o.org_x : o.org_y;
    const std::vector<int32_t>& orus = x_axis ? o.orus_x : o.orus_y;
    const uint8_t mask = x_axis ? 1 : 2;
    // The shortest list sets the limit, so a contour that passes the check below can be indexed in
    // each of the four.
    const size_t n = std::min({cur.size(), org.size(), orus.size(), o.touch.size()});
    auto touched = [&](size_t i) { return (o.touch[i] & mask) != 0; };
    auto interpolate = [&](size_t p, size_t q, size_t start, size_t end) {
        // The neighbours are ordered by font units, not by their place in the contour; on a tie
        // the second one is lo.
        const size_t lo = orus[p] < orus[q] ? p : q, hi = lo == p ? q : p;
        const int32_t shift_lo = wrap_sub(cur[lo], org[lo]), shift_hi = wrap_sub(cur[hi], org[hi]);
        const int32_t du = wrap_sub(orus[hi], orus[lo]), dc = wrap_sub(cur[hi], cur[lo]);
        // For short spans the quotient is taken directly, with half the span added for rounding.
        // Longer ones go through a 16.16 ratio first, which rounds differently, so the choice of
        // path is part of the result.
        const bool small = du > 0 && du < 0x8000 && dc < 0x8000;
        // Starts at the point after p and steps round from the end of the contour to its start
        // until it meets q. Neither p nor q is changed.
        for (size_t k = p == end ? start : p + 1; k != q; k = k == end ? start : k + 1) {
            // With equal font units there is no ratio to use. The move is added to the current
            // position here, while the other cases start from the original position or from lo.
            if (orus[lo] == orus[hi]) cur[k] = wrap_add(cur[k], shift_lo);
            else if (org[k] <= org[lo]) cur[k] = wrap_add(org[k], shift_lo);
            else if (org[k] >= org[hi]) cur[k] = wrap_add(org[k], shift_hi);
            else if (small) cur[k] = wrap_add(cur[lo], wrap_add(wrap_mul(wrap_sub(orus[k], orus[lo]), dc), du / 2) / du);
            else cur[k] = wrap_add(cur[lo], mul16(wrap_sub(orus[k], orus[lo]), dc == 0 ? 0 : div_shift(dc, du, 16)));
        }
    };
    for (size_t c = 0; c < o.contour_count(); ++c) {
        const size_t start = o.contour_starts[c], end = o.contour_ends[c];
        if (start > end || end >= n) continue;
        size_t first = start;
        while (first <= end && !touched(first)) ++first;
        // Nothing is touched on this axis, so the contour stays as it is.
        if (first > end) continue;
        size_t p = first;
        do {
            size_t q = p == end ? start : p + 1;
            while (!touched(q)) q = q == end ? start : q + 1;
            // Touched points next to each other have nothing between them. When q comes back to p
            // there is a single touched point, and the call moves the rest of the contour by its
            // shift.
            if (q != (p == end ? start : p + 1) || q == p) interpolate(p, q, start, end);
            p = q;
        } while (p != first);
    }
}

TEST(Interpolate, MatchesThePlainWalkOnRandomOutlines) {
    std::mt19937 rng(5);
    // Both limits are included. The span is worked out in 64 bits, since from -0x40000000 to
    // 0x40000000 it does not fit in 32 bits.
    auto pick = [&](int32_t lo, int32_t hi) { return int32_t(lo + int64_t(rng() % uint64_t(int64_t(hi) - lo + 1))); };
    for (int k = 0; k < 2000; ++k) {
        GlyphOutline o;
        const int contours = pick(1, 4);
        size_t n = 0;
        for (int c = 0; c < contours; ++c) {
            // Long contours now and then: the touch flags are scanned eight at a time.
            const size_t length = size_t(pick(1, k % 4 == 1 ? 60 : 24));
            o.contour_starts.push_back(uint16_t(n));
            o.contour_ends.push_back(uint16_t(n + length - 1));
            n += length;
        }
        // Small coordinates mostly, wide ones (the ratio path, wrapped spans) now and then.
        const int32_t range = k % 5 == 0 ? 0x40000000 : k % 2 ? 4000 : 40;
        for (size_t i = 0; i < n; ++i) {
            o.orus_x.push_back(pick(-range, range));
            o.orus_y.push_back(pick(-range, range));
            o.org_x.push_back(pick(-range, range));
            o.org_y.push_back(pick(-range, range));
            // Moves of any size now and then: wide quotients of either sign.
            const int32_t move = k % 7 == 3 ? 0x7FFFFFF0 - range : 200;
            o.cur_x.push_back(o.org_x.back() + pick(-move, move));
            o.cur_y.push_back(o.org_y.back() + pick(-move, move));
            // Few, half or most of the points touched: runs of either kind, long and short.
            const bool touched = k % 3 == 0 ? pick(0, 5) == 0 : k % 3 == 1 ? pick(0, 1) == 0 : pick(0, 5) != 0;
            // A value from 1 to 3 touches the point in x, in y or in both, so the two axes see
            // different patterns.
            o.touch.push_back(uint8_t(touched ? pick(1, 3) : 0));
        }
        // Both versions start from the same outline and handle the axes in the same order; the
        // coordinates are compared after both passes.
        GlyphOutline plain = o;
        for (bool x_axis : {true, false}) {
            interpolate_untouched_points(o, x_axis);
            plain_interpolate(plain, x_axis);
        }
        EXPECT_EQ(o.cur_x, plain.cur_x) << k;
        EXPECT_EQ(o.cur_y, plain.cur_y) << k;
    }
}

}  // namespace
}  // namespace ostrel::itype
