// Flattening curves into lines: the split depth, level pieces, the band's cull, and the
// vector forms of the conic and cubic splits against the plain ones.

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "itype/curve_split.hpp"
#include "itype/flatten.hpp"

namespace ostrel::itype {

// Lines compare by their ends (found by argument lookup from the standard algorithms).
bool operator==(const Line& a, const Line& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

namespace {

constexpr int32_t kPx = 65536;

// The lines of a conic, flattened by the plain form.
std::vector<Line> plain_conic(Point a, Point b, Point d, int32_t flatness, FlattenBand band = {}) {
    std::vector<Line> lines;
    conic_split::plain(a, b, d, flatness, band, lines);
    return lines;
}

// Consecutive lines meet, from `a` on to `d` (level pieces left out would break this,
// so the curves used rise all the way).
void expect_chain(const std::vector<Line>& lines, Point a, Point d) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().x0, a.x);
    EXPECT_EQ(lines.front().y0, a.y);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].x0, lines[i - 1].x1) << i;
        EXPECT_EQ(lines[i].y0, lines[i - 1].y1) << i;
    }
    EXPECT_EQ(lines.back().x1, d.x);
    EXPECT_EQ(lines.back().y1, d.y);
}

TEST(CurveDeviation, MaskedPicksMatchTheLesserAndGreater) {
    // The deviations pick the lesser and the greater offset by a mask: the same as
    // std::min and std::max on random offsets of every size, equal ones and the
    // extremes, where the conic's three times the lesser wraps as 32-bit values do.
    std::mt19937 rng(3);
    std::uniform_int_distribution<uint32_t> any(0, UINT32_MAX), small(0, 70000), pick(0, 3);
    const uint32_t edges[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xAAAAAAAB, UINT32_MAX - 1, UINT32_MAX};
    auto offset = [&](int k) {
        const uint32_t p = pick(rng);
        return p == 0 ? edges[size_t(k) % 8] : p == 1 ? small(rng) : any(rng);
    };
    for (int round = 0; round < 100000; ++round) {
        const uint32_t ex = offset(round), ey = round % 7 == 0 ? ex : offset(round / 8);
        const uint32_t low = std::min(ex, ey), high = std::max(ex, ey);
        const curve_split::Ordered o = curve_split::ordered(ex, ey);
        ASSERT_EQ(o.low, low) << ex << " " << ey;
        ASSERT_EQ(o.high, high) << ex << " " << ey;
        ASSERT_EQ(curve_split::conic_deviation(ex, ey), high + ((3 * low) >> 3)) << ex << " " << ey;
        ASSERT_EQ(curve_split::cubic_deviation(ex, ey), high + low / 3) << ex << " " << ey;
    }
}

TEST(FlattenConic, SplitsUntilFlat) {
    struct Case {
        const char* name;
        Point a, b, d;
        int32_t flatness;
        size_t lines;
    };
    const Case cases[] = {
        // The control on the chord's midpoint: already flat.
        {"straight", {0, 0}, {5 * kPx, 5 * kPx}, {10 * kPx, 10 * kPx}, 2048, 1},
        // The control 2.5 px off the curve's midpoint across and along (an estimate of
        // 3.44 px): each split quarters that, so 1/32 px takes four levels (3.44 / 4^3 is
        // still above it), 1/8 px three and 1/1024 px six.
        {"curved", {0, 0}, {10 * kPx, 0}, {10 * kPx, 10 * kPx}, 2048, 16},
        {"coarse", {0, 0}, {10 * kPx, 0}, {10 * kPx, 10 * kPx}, 8192, 8},
        {"fine", {0, 0}, {10 * kPx, 0}, {10 * kPx, 10 * kPx}, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Line> lines = plain_conic(c.a, c.b, c.d, c.flatness);
        EXPECT_EQ(lines.size(), c.lines);
        expect_chain(lines, c.a, c.d);
    }
}

TEST(FlattenConic, LevelPiecesAndPiecesOutsideTheBandGiveNoLines) {
    // A conic that stays on one y gives pieces of no height only.
    EXPECT_TRUE(plain_conic({0, kPx}, {5 * kPx, kPx}, {9 * kPx, kPx}, 2048).empty());
    // Wholly above or below the band: nothing with the cull, the whole curve without.
    const Point a{0, 20 * kPx}, b{10 * kPx, 20 * kPx}, d{10 * kPx, 30 * kPx};
    EXPECT_TRUE(plain_conic(a, b, d, 2048, {true, 0, 10 * kPx}).empty());
    EXPECT_TRUE(plain_conic(a, b, d, 2048, {true, 31 * kPx, 40 * kPx}).empty());
    EXPECT_EQ(plain_conic(a, b, d, 2048, {false, 0, 10 * kPx}).size(), 16u);
    // Reaching into the band: the pieces wholly outside it are left out, the others
    // are those of the whole curve.
    const std::vector<Line> whole = plain_conic(a, b, d, 2048);
    const std::vector<Line> cut = plain_conic(a, b, d, 2048, {true, 0, 25 * kPx});
    ASSERT_FALSE(cut.empty());
    EXPECT_LT(cut.size(), whole.size());
    for (const Line& l : cut) {
        EXPECT_LE(std::min(l.y0, l.y1), 25 * kPx);
        EXPECT_NE(std::find(whole.begin(), whole.end(), l), whole.end());
    }
}

#if defined(__SSE2__)
// Glyph-sized curves at the converter's flatnesses and at others, short curves, and
// coordinates anywhere in the 32-bit range (whose means and deviations need the full
// width, and whose splits meet the limit of pieces held), each flattened by `vector`
// and by `plain` from the same points.
template <class Plain, class Vector>
void expect_vector_form_matches_plain_on_random_curves(Plain plain_form, Vector vector_form) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> glyph(-200 * kPx, 200 * kPx), any(INT_MIN, INT_MAX), pick(0, 5);
    std::uniform_int_distribution<int32_t> small(-3 * kPx, 3 * kPx), flat_any(1024, 40000);
    const int32_t flatnesses[] = {2048, 4096, 5120, 8192, 16384};
    std::vector<Line> plain, vector;
    for (int round = 0; round < 20000; ++round) {
        const int kind = pick(rng);
        auto coordinate = [&] { return kind == 0 ? any(rng) : kind == 1 ? small(rng) : glyph(rng); };
        const Point a{coordinate(), coordinate()}, b{coordinate(), coordinate()}, c{coordinate(), coordinate()};
        Point d{coordinate(), coordinate()};
        if (kind == 2) d = {a.x + small(rng), a.y + small(rng)};
        const int32_t flatness = kind == 3 ? flat_any(rng) : flatnesses[size_t(round) % 5];
        plain.clear();
        vector.clear();
        plain_form(a, b, c, d, flatness, plain);
        vector_form(a, b, c, d, flatness, vector);
        ASSERT_EQ(vector, plain) << "round " << round << " a " << a.x << "," << a.y << " b " << b.x << "," << b.y << " c "
                                 << c.x << "," << c.y << " d " << d.x << "," << d.y << " flatness " << flatness;
    }
}

TEST(ConicSplit, VectorFormMatchesThePlainOneOnRandomConics) {
    // The conics' second control is left unused.
    expect_vector_form_matches_plain_on_random_curves(
        [](Point a, Point b, Point, Point d, int32_t f, std::vector<Line>& l) { conic_split::plain(a, b, d, f, {}, l); },
        [](Point a, Point b, Point, Point d, int32_t f, std::vector<Line>& l) { conic_split::sse2(a, b, d, f, l); });
}

TEST(CubicSplit, VectorFormMatchesThePlainOneOnRandomCubics) {
    expect_vector_form_matches_plain_on_random_curves(
        [](Point a, Point b, Point c, Point d, int32_t f, std::vector<Line>& l) { cubic_split::plain(a, b, c, d, f, {}, l); },
        [](Point a, Point b, Point c, Point d, int32_t f, std::vector<Line>& l) { cubic_split::sse2(a, b, c, d, f, l); });
}

// The largest deviation of a cubic piece's controls, as the split measures it, and the
// offsets it is measured from.
uint32_t cubic_piece_deviation(__m128i ab, __m128i bc, __m128i cd, __m128i& offsets) {
    using namespace curve_split;
    const __m128i r = halves(halves(ab, bc), halves(bc, cd));
    offsets = distances(bc, r);
    alignas(16) uint32_t e[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(e), offsets);
    return std::max(cubic_deviation(e[0], e[1]), cubic_deviation(e[2], e[3]));
}

// The split draws a piece's two halves as lines at once where its offsets say both are
// flat; split in fact, each must then measure under the flatness, at every scale of
// curve and flatness (the bound's margin for the floors of the means matters most for
// small ones).
TEST(CubicSplit, HalvesTakenAsFlatMeasureFlatWhenSplit) {
    using namespace curve_split;
    std::mt19937_64 rng(5);
    int taken = 0;
    for (int round = 0; round < 400000; ++round) {
        const int32_t range = int32_t(1) << (rng() % 20 + 1);
        std::uniform_int_distribution<int32_t> offset(-range, range), origin(-1000000, 1000000);
        const int32_t ox = origin(rng), oy = origin(rng);
        auto point = [&] { return Point{ox + offset(rng), oy + offset(rng)}; };
        const Point a = point(), b = point(), c = point(), d = point();
        const int32_t flatness = int32_t(rng() % uint64_t(2 * range + 2)) + 1;
        const __m128i ab = load_pair(a, b), bc = load_pair(b, c), cd = load_pair(c, d);
        __m128i e;
        if (cubic_piece_deviation(ab, bc, cd, e) < uint32_t(flatness) || !cubic_halves_flat(e, flatness)) continue;
        ++taken;
        const __m128i m01 = halves(ab, bc), m12 = halves(bc, cd), r = halves(m01, m12);
        const __m128i q = halves(r, _mm_unpackhi_epi64(r, r));
        __m128i unused;
        const uint32_t first = cubic_piece_deviation(_mm_unpacklo_epi64(ab, m01), _mm_unpacklo_epi64(m01, r),
                                                     _mm_unpacklo_epi64(r, q), unused);
        const uint32_t second = cubic_piece_deviation(_mm_unpacklo_epi64(q, _mm_unpackhi_epi64(r, r)),
                                                      _mm_unpackhi_epi64(r, m12), _mm_unpackhi_epi64(m12, cd), unused);
        ASSERT_LT(first, uint32_t(flatness)) << "round " << round;
        ASSERT_LT(second, uint32_t(flatness)) << "round " << round;
    }
    EXPECT_GT(taken, 50000);
}
#endif

}  // namespace
}  // namespace ostrel::itype
