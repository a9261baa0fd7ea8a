// The automatic hinter's fitting on hand-made outlines: the preparation, the x pass
// with its bearings, the placement of stems, the CFF closing points, the script
// lines, accents and dots, and the CJK and Hangul steps.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "itype/autohint.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {
namespace {

using testfont::outline_of;
using testfont::P;
using testfont::rect;

AutoHintState latin_state(uint16_t pixel_size) {
    AutoHintState s;
    s.cap_height = 700;
    s.cap_overshoot = 710;
    s.x_height = 500;
    s.x_overshoot = 512;
    s.baseline = 0;
    s.baseline_undershoot = -10;
    s.left_bearing = 100;
    s.right_bearing = 100;  // the sum keeps the side bearings out of these runs
    s.pixel_size = pixel_size;
    s.status = 1;
    return s;
}

std::pair<int32_t, int32_t> y_range(const GlyphOutline& o, size_t first, size_t last) {
    auto [lo, hi] = std::minmax_element(o.cur_y.begin() + first, o.cur_y.begin() + last + 1);
    return {*lo, *hi};
}

TEST(AutoHintPlacement, AStemIsSnappedAndItsSidesPlaced) {
    auto o = outline_of({rect(80, 0, 120, 300)});
    PointListPool pool;
    auto xs = build_stems(HintAxis::x, 1, o, 100, pool);
    ASSERT_EQ(xs.size(), 1u);
    apply_stems(HintAxis::x, 1, xs, o, pool, 0);
    EXPECT_EQ(o.cur_x[0], 88);
    EXPECT_EQ(o.cur_x[1], 88);
    EXPECT_EQ(o.cur_x[2], 128);
    EXPECT_EQ(o.cur_x[3], 128);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.touch[i] & 1, 1);
}

TEST(AutoHintPlacement, AStemWithATouchedEndIsNotPlaced) {
    auto o = outline_of({rect(80, 0, 120, 300)});
    PointListPool pool;
    auto xs = build_stems(HintAxis::x, 1, o, 100, pool);
    o.touch[2] = 1;
    apply_stems(HintAxis::x, 1, xs, o, pool, 0);
    EXPECT_EQ(o.cur_x[0], 80);
    EXPECT_EQ(o.cur_x[2], 120);
}

TEST(AutoHintPlacement, LocalExtremesFollowTheirNearestAnchors) {
    // A bump on the right side of a stem: its tip lies between the stem's right side
    // and the glyph's rightmost point, and moves with the stem.
    auto o = outline_of({{{80, 0}, {80, 300}, {120, 300}, {120, 200}, {160, 150}, {120, 100}, {120, 0}}});
    PointListPool pool;
    auto xs = build_stems(HintAxis::x, 1, o, 100, pool);
    ASSERT_EQ(xs.size(), 1u);
    apply_stems(HintAxis::x, 1, xs, o, pool, 0);
    EXPECT_EQ(o.cur_x[0], 88);
    EXPECT_EQ(o.cur_x[2], 128);
    EXPECT_EQ(o.cur_x[4], 160) << "the rightmost point is an extreme anchor of its own and stays";
    EXPECT_EQ(o.touch[4] & 1, 1);
}

// The search of every lower stem from the top down, and for each of every upper stem past it.
void place_between_stems_plainly(HintAxis axis, const StemList& stems, GlyphOutline& g, size_t pt) {
    const auto& A = axis == HintAxis::x ? g.cur_x : g.cur_y;
    const auto& P = axis == HintAxis::x ? g.org_x : g.org_y;
    const auto& O = axis == HintAxis::x ? g.org_y : g.org_x;
    const uint8_t bit = axis == HintAxis::x ? 1 : 2;
    if (g.touch[pt] & bit) return;
    const int64_t E = P[pt], K = O[pt];
    for (size_t qi = stems.size(); qi-- > 0;) {
        const HintStem& q = stems[qi];
        if (K < q.cross_min || K > q.cross_max || P[q.low_first] > E) continue;
        for (size_t si = qi + 1; si < stems.size(); ++si) {
            const HintStem& s = stems[si];
            if (K < s.cross_min || K > s.cross_max || P[s.high_first] < E) continue;
            const int64_t F = P[q.low_first], G = P[s.high_first], M = A[q.low_first], H = A[s.high_first];
            int64_t v = M;
            if (F != G && E != F && M != H) {
                const int64_t q64 = (std::abs(E - F) * std::abs(H - M) + std::abs(G - F) / 2) / std::abs(G - F);
                v = M + (((E - F) < 0) != ((H - M) < 0) ? -q64 : q64);
            }
            (axis == HintAxis::x ? g.cur_x : g.cur_y)[pt] = int32_t(v);
            g.touch[pt] |= bit;
            return;
        }
    }
}

TEST(AutoHintPlacement, PlacementBetweenStemsMatchesThePlainSearchOnRandomStems) {
    // Coordinates and stem extents from small ranges, so that points lie on sides and on
    // the ends of the extents across, and stem lists from none to many.
    std::mt19937 rng(41);
    size_t placed = 0;
    for (int round = 0; round < 3000; ++round) {
        const size_t points = 1 + rng() % 24, count = rng() % 20;
        const int32_t range = round % 3 == 0 ? 4 : 200;
        std::uniform_int_distribution<int32_t> value(-range, range);
        GlyphOutline g;
        for (size_t i = 0; i < points; ++i) {
            g.org_x.push_back(value(rng));
            g.org_y.push_back(value(rng));
            g.cur_x.push_back(value(rng));
            g.cur_y.push_back(value(rng));
            g.touch.push_back(uint8_t(rng() % 4 == 0 ? rng() % 4 : 0));
        }
        StemList stems(count);
        for (HintStem& st : stems) {
            st.low_first = uint16_t(rng() % points);
            st.high_first = uint16_t(rng() % points);
            const int32_t a = value(rng), b = value(rng);
            st.cross_min = std::min(a, b);
            st.cross_max = std::max(a, b);
        }
        for (const HintAxis axis : {HintAxis::x, HintAxis::y}) {
            for (size_t pt = 0; pt < points; ++pt) {
                GlyphOutline fast = g, plain = g;
                place_between_stems(axis, stems, fast, pt);
                place_between_stems_plainly(axis, stems, plain, pt);
                ASSERT_EQ(fast.cur_x, plain.cur_x) << "round " << round << " point " << pt;
                ASSERT_EQ(fast.cur_y, plain.cur_y) << "round " << round << " point " << pt;
                ASSERT_EQ(fast.touch, plain.touch) << "round " << round << " point " << pt;
                placed += (plain.touch[pt] & ~g.touch[pt]) != 0;
            }
        }
    }
    EXPECT_GT(placed, 10000u) << "most rounds place points";
}

TEST(AutoHintRun, AFirstReferenceGlyphWithThreeStemsAndFiftyOnePointsIsRejected) {
    for (auto [extra, status] : {std::pair{39, 0}, std::pair{38, 1}}) {
        std::vector<std::vector<P>> contours = {rect(0, 0, 40, 500), rect(1000, 0, 1040, 500), rect(2000, 0, 2040, 500)};
        std::vector<P> zigzag;
        for (int i = 0; i < extra; ++i) zigzag.push_back({3000 + 10 * i, (i % 2) * 100 + 10 * i});
        contours.push_back(zigzag);
        auto o = outline_of(contours, 2500);
        AutoHintState s = latin_state(40);
        s.right_bearing = 0;
        s.left_bearing = 0;
        run_auto_hinter(o, 1, 'l', s);
        EXPECT_EQ(s.status, status) << extra;
        EXPECT_GE(s.right_bearing, 64) << "the bearings are learnt either way";
        if (status == 0) {
            EXPECT_EQ(o.touch[0], 0) << "a rejected glyph gets no stem placed";
        }
    }
}

TEST(AutoHintRun, BearingsAreLearntFromTheNarrowestStem) {
    auto o = outline_of({rect(100, 0, 140, 500), rect(300, 0, 360, 500)}, 500);
    AutoHintState s = latin_state(40);
    s.right_bearing = 0;
    s.left_bearing = 0;
    run_auto_hinter(o, 1, 'l', s);
    // v = 32 - 2 * (40 / 2) + 500 - 0 = 492
    EXPECT_EQ(s.left_bearing, 192);
    EXPECT_EQ(s.right_bearing, 448 - 192);
}

TEST(AutoHintSideBearings, AppliedOnlyWhileTheBearingsSumToTwoPixels) {
    auto run = [](int32_t lb, int32_t rb, int32_t cap) {
        auto o = outline_of({rect(90, 0, 130, 500), rect(300, 0, 340, 500)}, 420);
        AutoHintState s = latin_state(40);
        s.cap_height = cap;
        s.left_bearing = lb;
        s.right_bearing = rb;
        run_auto_hinter(o, 1, 'n', s);
        return std::vector<int32_t>(o.cur_x.begin(), o.cur_x.begin() + 8);
    };
    EXPECT_EQ(run(64, 65, 700), run(64, 65, 0)) << "a sum of 129 leaves the glyph";
    EXPECT_NE(run(64, 64, 700), run(64, 64, 0)) << "a sum of 128 moves it";
    auto fitted = run(64, 64, 700);
    EXPECT_EQ(fitted[0], 64) << "the left stem edge lands on the learnt bearing";
}

TEST(AutoHintSideBearings, ALoneStemMovesToTheBearingWhenItsInkIsNear) {
    for (auto [left_ink, moved] : {std::pair{63, true}, std::pair{64, false}}) {
        auto o = outline_of({rect(200, 0, 260, 500), {{200 - left_ink, 0}, {360, 0}, {300, -50}}}, 600);
        StemList xs(1);
        xs[0].low_first = 0;
        xs[0].high_first = 2;
        xs[0].centre = xs[0].fitted = 230;
        xs[0].width = 60;
        fit_side_bearings(o, xs, 192, 500);
        EXPECT_EQ(o.cur_x[0], moved ? 192 : 200) << left_ink;
        EXPECT_EQ(o.org_x[0], o.cur_x[0]);
        EXPECT_EQ(xs[0].centre, moved ? 222 : 230);
    }
}

TEST(AutoHintIDot, TheDotAndTheStemBelowShareOnePosition) {
    for (auto [dot_centre, aligned] : {std::pair{125, true}, std::pair{126, false}}) {
        StemList xs(2);
        xs[0].centre = xs[0].fitted = 110;
        xs[0].width = 50;
        xs[0].cross_max = 500;
        xs[1].centre = xs[1].fitted = dot_centre;
        xs[1].width = 60;
        xs[1].cross_max = 900;
        align_i_dot(xs);
        if (aligned) {
            EXPECT_EQ(xs[0].fitted, snap_stem(110, 50));
            EXPECT_EQ(xs[1].fitted, xs[0].fitted);
        } else {
            EXPECT_EQ(xs[1].fitted, dot_centre) << "16 units apart is too far";
        }
    }
}

TEST(AutoHintCff, ClosingPointsTakeTheStartOrTheLastPair) {
    auto o = outline_of({{{0, 10}, {0, 100}, {50, 100}, {50, 5}}, {{100, 10}, {100, 100}, {150, 40}, {160, 40}}});
    close_cff_contours(o);
    EXPECT_EQ(o.cur_y[3], 10) << "the last point takes the start's y";
    EXPECT_EQ(o.cur_y[4], 40) << "the last two share a y: the start takes it";
    EXPECT_EQ(o.cur_y[7], 40);
}

TEST(AutoHintPreparation, SmallLatinGlyphsAreEnlargedBelowNineteenPixels) {
    for (uint16_t px : {18, 19}) {
        auto o = outline_of({rect(100, -100, 300, 400)}, 500);
        AutoHintState s = latin_state(px);
        run_auto_hinter(o, 1, 'n', s);
        size_t advance = o.point_count() - kPhantomCount + 1;
        // r = (512 + 8) / 512 = 66560 in 16.16
        EXPECT_EQ(o.org_x[advance], px == 18 ? 508 : 500) << px;
        EXPECT_EQ(o.org_y[1], px == 18 ? 406 : 400) << px;
        EXPECT_EQ(o.org_y[0], -100) << "points below the baseline keep their y";
        EXPECT_EQ(s.cap_height, 700) << "the heights are restored after the run";
        EXPECT_EQ(s.x_height, 500);
    }
    // Without a curved small letter there is no ratio: nothing is enlarged.
    auto o = outline_of({rect(100, -100, 300, 400)}, 500);
    AutoHintState s = latin_state(12);
    s.x_overshoot = 0;
    s.x_height = 0;
    run_auto_hinter(o, 1, 'n', s);
    EXPECT_EQ(o.org_x[o.point_count() - kPhantomCount + 1], 500);
}

TEST(AutoHintPreparation, NearFlatNeighboursOfACurveExtremeAreFlattened) {
    for (auto [dx, flattened] : {std::pair{22, false}, std::pair{23, true}}) {
        auto o = outline_of({{{0, 0, true}, {100 - dx, 499, false}, {100, 500, false}, {200, 400, false}, {200, 0, true}}});
        flatten_extremes(o);
        EXPECT_EQ(o.cur_y[1], flattened ? 500 : 499) << dx;
        EXPECT_EQ(o.org_y[1], o.cur_y[1]) << dx;
        EXPECT_EQ(o.cur_y[3], 400);
    }
}

TEST(AutoHintLatin, ReferenceLineRules) {
    struct Case {
        const char* name;
        int32_t cap_overshoot, baseline_undershoot, centre, fitted;
    };
    // Cap height 700, x-height 500, x overshoot 560, baseline 0; stems 40 units wide.
    const Case cases[] = {
        {"top 31 units from the cap height: cap line", 760, -60, 711, 704 - 20},
        {"top 32 units away: the overshoot rule", 760, -60, 712, 768 - 20},
        {"overshoots of 44: the overshoot line", 744, -44, 724, 768 - 20},
        {"overshoots of 44: x-height tops on round(x height)", 744, -44, 480, 512 - 20},
        {"overshoot of 43: the cap line instead", 743, -44, 723, 704 - 20},
        {"overshoot of 43: x-height tops on round(x overshoot)", 743, -44, 480, 576 - 20},
        {"bottom on the baseline", 760, -60, 30, 0 + 20},
    };
    for (const auto& c : cases) {
        auto o = outline_of({rect(0, 200, 100, 300)});
        AutoHintState s = latin_state(40);
        s.cap_overshoot = c.cap_overshoot;
        s.baseline_undershoot = c.baseline_undershoot;
        s.x_overshoot = 560;
        StemList ys(1);
        ys[0].centre = ys[0].fitted = c.centre;
        ys[0].width = 40;
        PointListPool pool;
        fit_latin_lines(o, ys, pool, s);
        EXPECT_EQ(ys[0].fitted, c.fitted) << c.name;
    }
}

TEST(AutoHintLatin, ExtremePointsInsideAStemGetNoStemOfTheirOwn) {
    for (auto [top, stems] : {std::pair{299, 2u}, std::pair{298, 3u}}) {
        auto o = outline_of({rect(0, 0, 100, 300)});
        AutoHintState s = latin_state(40);
        s.x_height = 1000;
        s.baseline = -1000;
        StemList ys(1);
        ys[0].centre = ys[0].fitted = top - 10;
        ys[0].width = 20;
        PointListPool pool;
        fit_latin_lines(o, ys, pool, s);
        EXPECT_EQ(ys.size(), stems) << top;
    }
}

TEST(AutoHintLatin, AccentsAreStretchedOrLifted) {
    struct Case {
        const char* name;
        int32_t bottom, height, new_bottom, new_top;
    };
    // The body's x-height stem lands on 512; accents start above it.
    const Case cases[] = {
        {"100 units tall: stretched to two pixels", 600, 100, 640, 768},
        {"64 units tall: kept", 600, 64, 640, 704},
        {"129 units tall: kept", 600, 129, 640, 769},
        {"resting on the body: lifted a pixel", 520, 64, 576, 640},
    };
    for (const auto& c : cases) {
        auto o = outline_of({rect(0, 0, 200, 500), rect(50, c.bottom, 150, c.bottom + c.height)});
        AutoHintState s = latin_state(40);
        s.x_overshoot = 500;
        StemList ys;
        PointListPool pool;
        fit_latin_lines(o, ys, pool, s);
        EXPECT_EQ(y_range(o, 4, 7), std::make_pair(c.new_bottom, c.new_top)) << c.name;
        EXPECT_EQ(o.org_y[5], o.cur_y[5]) << c.name;
        EXPECT_EQ(o.touch[4] & 2, 2) << c.name;
        EXPECT_EQ(y_range(o, 0, 3), std::make_pair(0, 500)) << c.name << ": the body is left to the stems";
    }
}

TEST(AutoHintScriptLines, MalayalamFourLineRule) {
    AutoHintState s;
    s.script_values[kMalayalamTop] = 700;
    s.script_values[kMalayalamTop2] = 760;
    s.script_values[kMalayalamBottom] = 0;
    s.script_values[kMalayalamBottom2] = -100;
    StemList ys(3);
    ys[0].centre = ys[0].fitted = -60;  // bottom 20 units above the second bottom line
    ys[1].centre = ys[1].fitted = 730;  // top 10 units below the second top line
    ys[2].centre = ys[2].fitted = 300;  // near no line
    for (auto& st : ys) st.width = 40;
    fit_script_lines(13, ys, s);
    EXPECT_EQ(ys[0].fitted, 0 - 128 + 20);
    EXPECT_EQ(ys[1].fitted, 704 + 64 - 20);
    EXPECT_EQ(ys[2].fitted, 300);
    // Kannada has no lines.
    StemList k(1);
    k[0].centre = k[0].fitted = -60;
    k[0].width = 40;
    fit_script_lines(12, k, s);
    EXPECT_EQ(k[0].fitted, -60);
}

TEST(AutoHintScriptLines, ArabicBaseline) {
    AutoHintState s;
    s.script_values[kArabicBottom] = -20;
    for (auto [centre, fitted] : {std::pair{31, 20}, std::pair{32, 32}}) {
        StemList ys(1);
        ys[0].centre = ys[0].fitted = centre;
        ys[0].width = 40;
        fit_script_lines(5, ys, s);
        EXPECT_EQ(ys[0].fitted, fitted) << centre;
    }
}

TEST(AutoHintDots, TwoDotsShareAPixelCentreThenMoveApart) {
    auto o = outline_of({rect(100, 300, 110, 310), rect(120, 300, 130, 310)});
    fit_dots(o);
    EXPECT_EQ(o.cur_x[0], 91);
    EXPECT_EQ(o.cur_x[4], 155) << "the second dot touched the first and moved a pixel right";
    EXPECT_EQ(o.cur_y[0], 283);
    EXPECT_EQ(o.cur_y[4], 283);
    EXPECT_EQ(o.touch[5], 3);
}

TEST(AutoHintDots, AMiddleDotOffTheMeanMovesAPixel) {
    auto o = outline_of({rect(0, 300, 20, 320), rect(170, 300, 190, 320), rect(390, 300, 410, 320)});
    fit_dots(o);
    EXPECT_EQ(o.cur_x[0], 22);
    EXPECT_EQ(o.cur_x[4], 150 + 64);
    EXPECT_EQ(o.cur_x[8], 406);
}

TEST(AutoHintDots, FourDotsAreLeftAlone) {
    auto o = outline_of({rect(0, 0, 20, 20), rect(100, 0, 120, 20), rect(200, 0, 220, 20), rect(300, 0, 320, 20)});
    auto before = o.cur_x;
    fit_dots(o);
    EXPECT_EQ(o.cur_x, before);
    EXPECT_EQ(o.touch[0], 0);
}

// ---------------------------------------------------------------- CJK and Hangul

TEST(AutoHintCjk, HangulStemLineKeepsAPixelAboveFourteenPixels) {
    // Glyph top reference 700, stem top 690: k = round(10) = 0, at least 64 above 14 px.
    for (auto [px, top] : {std::pair{14, 704}, std::pair{15, 640}}) {
        auto o = outline_of({rect(0, 650, 500, 690), rect(0, 0, 500, 40)});
        PointListPool pool;
        auto ys = build_stems(HintAxis::y, 6, o, 100, pool);
        ASSERT_EQ(ys.size(), 2u);
        fit_cjk_heights({700, 690, 300, 0}, ys, o, px * 64);
        EXPECT_EQ(y_range(o, 0, 7), std::make_pair(0, top)) << px;
        EXPECT_EQ(o.org_y[1], o.cur_y[1]);
        EXPECT_EQ(ys[1].centre, (o.cur_y[3] + o.cur_y[1]) / 2);
    }
}

TEST(AutoHintCjk, WithoutTheBoxGlyphNothingIsMapped) {
    // Short strokes: only the glyph top and bottom rules can match.
    auto o = outline_of({rect(0, 650, 100, 690), rect(0, 0, 100, 40)});
    PointListPool pool;
    auto ys = build_stems(HintAxis::y, 7, o, 100, pool);
    fit_cjk_heights({kUnmeasured, 690, 10, kUnmeasured}, ys, o, 40 * 64);
    EXPECT_EQ(y_range(o, 0, 7), std::make_pair(0, 690));
    // Unmeasured stem lines with a measured box: the glyph lines still apply.
    fit_cjk_heights({700, kUnmeasured, kUnmeasured, 0}, ys, o, 40 * 64);
    EXPECT_EQ(y_range(o, 0, 7), std::make_pair(0, 704));
}

StemList stems_at(std::initializer_list<std::pair<int32_t, int32_t>> centre_width) {
    StemList s;
    uint16_t p = 0;
    for (auto [c, w] : centre_width) {
        HintStem st;
        st.low_first = st.low_last = p++;
        st.high_first = st.high_last = p++;
        st.centre = st.fitted = c;
        st.width = w;
        st.cross_min = 0;
        st.cross_max = 500;
        s.push_back(st);
    }
    return s;
}

std::vector<int32_t> fitted_of(const StemList& s) {
    std::vector<int32_t> f;
    for (const auto& st : s) f.push_back(st.fitted);
    return f;
}

TEST(AutoHintCjk, CollidingStrokesArePushedUpDownOrThinned) {
    auto up = stems_at({{100, 40}, {150, 40}, {600, 40}});
    separate_cjk_stems(up);
    EXPECT_EQ(fitted_of(up), (std::vector<int32_t>{108, 212, 596})) << "the upper stroke goes a pixel up";

    auto down = stems_at({{-300, 40}, {100, 40}, {150, 40}});
    separate_cjk_stems(down);
    EXPECT_EQ(fitted_of(down), (std::vector<int32_t>{-300, 44, 148})) << "the topmost cannot move: the lower goes down";

    auto thin = stems_at({{97, 80}, {192, 80}});
    separate_cjk_stems(thin);
    EXPECT_EQ(fitted_of(thin), (std::vector<int32_t>{99, 221})) << "neither can move: both are thinned";
    EXPECT_EQ(thin[0].width, 70);
    EXPECT_EQ(thin[1].width, 70);

    auto kept = stems_at({{64, 128}, {220, 128}});
    separate_cjk_stems(kept);
    EXPECT_EQ(fitted_of(kept), (std::vector<int32_t>{64, 192})) << "thinning that does not help is undone";
    EXPECT_EQ(kept[0].width, 128);
}

TEST(AutoHintCjk, CollisionTestOnThePixelGrid) {
    struct Case {
        int32_t lower_top, upper_bottom;
        bool collide;
    };
    const Case cases[] = {
        {128, 120, true},  {128, 175, true},  {128, 176, false}, {128, 191, false}, {128, 192, false},
        {140, 187, true},  {140, 188, false}, {140, 192, false}, {150, 192, true},  {150, 200, true},
        {150, 232, false}, {130, 200, false}, {160, 239, true},  {160, 240, false},
    };
    for (const auto& c : cases) {
        StemList s = stems_at({{c.lower_top, 0}, {c.upper_bottom, 0}});
        EXPECT_EQ(stems_collide(s, 0, 1), c.collide) << c.lower_top << " " << c.upper_bottom;
        EXPECT_EQ(stems_collide(s, 1, 0), c.collide);
    }
}

TEST(AutoHintCjk, StemsCloseTogetherOrSharingAPointMoveTogether) {
    auto s = stems_at({{100, 20}, {110, 20}, {200, 20}, {400, 20}});
    s[3].low_first = s[2].high_first;
    EXPECT_EQ(stem_group(s, 0), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(stem_group(s, 2), (std::vector<size_t>{2, 3}));
    auto flags = colliding_stems(s, 0);
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 0, 0}));
}

TEST(AutoHintCjk, APushThatFailsRestoresEveryStem) {
    auto s = stems_at({{100, 40}, {150, 40}});
    for (auto& st : s) st.fitted = snap_stem(st.centre, st.width);
    PushBudget budget;
    auto before = fitted_of(s);
    EXPECT_FALSE(push_stem_group_up(s, 0, 1, budget));
    EXPECT_FALSE(push_stem_group_down(s, 0, 1, budget));
    EXPECT_EQ(fitted_of(s), before);
}

TEST(AutoHintCjk, ACraftedStackSpendsThePushBudgetAndEnds) {
    // 64 strokes, each colliding with its neighbours: every pair test pushes chains of
    // stems up and down.
    auto stack = [] {
        StemList s;
        int32_t pos = 0;
        for (int i = 0; i < 64; ++i) {
            pos += 16 + (i * 7) % 20;
            auto one = stems_at({{pos, 49 + i % 10}});
            one[0].low_first = one[0].low_last = uint16_t(2 * i);
            one[0].high_first = one[0].high_last = uint16_t(2 * i + 1);
            s.push_back(one[0]);
        }
        return s;
    };
    const uint64_t spent_before = cjk_push_budgets_spent();
    auto whole = stack();
    PushBudget enough;
    separate_cjk_stems(whole, enough);
    EXPECT_FALSE(enough.spent);
    EXPECT_EQ(cjk_push_budgets_spent(), spent_before);

    auto cut = stack();
    PushBudget small;
    small.moves_left = 1000;
    auto start = std::chrono::steady_clock::now();
    separate_cjk_stems(cut, small);
    EXPECT_TRUE(small.spent);
    EXPECT_EQ(cjk_push_budgets_spent(), spent_before + 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ostrel::itype
