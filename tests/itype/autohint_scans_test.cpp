// The automatic hinter's point scans against the plain loops they replace, on random
// coordinates from small ranges (so that extremes recur and the tie rules decide) and
// from the whole 32-bit range, with random touch flags.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "itype/autohint.hpp"

namespace ostrel::itype {
namespace {

// Parallel lists with one entry per point. Only bits 1 and 2 of touch are used, and the scans that
// take flags are tested with each.
struct RandomPoints {
    std::vector<int32_t> x, y;
    std::vector<uint8_t> touch;
};

// Calls check on 720 point lists: 9 sizes, 4 ranges and 20 rounds. The seed is fixed, so a failure
// comes back on the next run, and where names the exact list.
template <class Check>
void for_random_points(uint32_t seed, Check check) {
    std::mt19937 rng(seed);
    // The sizes lie on and just past multiples of eight as well as below eight, so that a scan
    // taking eight points per step meets lists with no full step, with no remainder and with a
    // remainder of one.
    for (size_t size : {1u, 2u, 3u, 5u, 8u, 9u, 17u, 33u, 100u}) {
        // Range 0 makes all coordinates equal, so the tie rules alone decide the answer; ranges 1
        // and 3 mix ties with real extremes.
        for (int64_t range : {int64_t(0), int64_t(1), int64_t(3), int64_t(INT32_MAX)}) {
            // The widest range reaches one further down to include INT32_MIN. Drawing in 64 bits
            // makes that bound expressible, and each value still fits when it is narrowed below.
            std::uniform_int_distribution<int64_t> value(-range - (range == INT32_MAX ? 1 : 0), range);
            std::uniform_int_distribution<int> flags(0, 3);
            for (int round = 0; round < 20; ++round) {
                RandomPoints p;
                for (size_t i = 0; i < size; ++i) {
                    p.x.push_back(int32_t(value(rng)));
                    p.y.push_back(int32_t(value(rng)));
                    p.touch.push_back(uint8_t(flags(rng)));
                }
                check(p, "size " + std::to_string(size) + " range " + std::to_string(range) + " round " +
                             std::to_string(round));
            }
        }
    }
}

TEST(AutoHintScans, FirstEqualMatchesThePlainLoopForEveryValueHeld) {
    for_random_points(2, [](const RandomPoints& p, const std::string& where) {
        // The list from several starts, so that the steps fall on every alignment.
        for (size_t from = 0; from < std::min<size_t>(p.x.size(), 9); ++from) {
            const std::span<const int32_t> list = std::span<const int32_t>(p.x).subspan(from);
            for (size_t k = 0; k < list.size(); ++k) {
                // The plain loop needs no end check because the value sought is taken from the
                // list, so it stops at k at the latest. In 5, 3, 5 the value of index 2 is found
                // at 0.
                size_t plain = 0;
                while (list[plain] != list[k]) ++plain;
                EXPECT_EQ(first_equal(list, list[k]), plain) << where << " from " << from << " value of " << k;
            }
        }
    });
}

TEST(AutoHintScans, FirstExtremesMatchThePlainLoop) {
    for_random_points(3, [](const RandomPoints& p, const std::string& where) {
        size_t hi = 0, lo = 0;
        for (size_t i = 1; i < p.x.size(); ++i) {
            // Strict comparisons keep the first of equal extremes: 4, 7, 7, 4 gives 1 for the
            // largest and 0 for the smallest.
            if (p.x[i] > p.x[hi]) hi = i;
            if (p.x[i] < p.x[lo]) lo = i;
        }
        const FirstExtremes f = first_extremes(p.x);
        EXPECT_EQ(f.largest, hi) << where;
        EXPECT_EQ(f.smallest, lo) << where;
    });
}

TEST(AutoHintScans, ContourExtremesAndTopmostPointMatchThePlainLoops) {
    for_random_points(7, [](const RandomPoints& p, const std::string& where) {
        // A contour inside the list, so that the scans must keep to its points.
        const size_t s = p.x.size() / 3, e = p.x.size() - 1 - p.x.size() / 4;
        // Both ends are inclusive. Eight points give the contour 2 to 5 and a hundred give 33 to
        // 74, so larger values outside it would expose a scan that strays.
        if (s > e) return;
        // The order is largest x, smallest x, largest y, smallest y. All start at s, so a contour
        // of one point answers with that point.
        size_t ext[4] = {s, s, s, s};
        size_t top = s;
        for (size_t i = s + 1; i <= e; ++i) {
            if (p.x[i] > p.x[ext[0]]) ext[0] = i;
            if (p.x[i] < p.x[ext[1]]) ext[1] = i;
            if (p.y[i] > p.y[ext[2]]) ext[2] = i;
            if (p.y[i] < p.y[ext[3]]) ext[3] = i;
            // Equal heights go to the smaller x, and a full tie to the earlier point: (5, 9), (2,
            // 9), (2, 9) gives the second.
            if (p.y[i] > p.y[top] || (p.y[i] == p.y[top] && p.x[i] < p.x[top])) top = i;
        }
        const ContourExtremes c = contour_extremes(p.x, p.y, s, e);
        EXPECT_EQ(c.x_max, ext[0]) << where;
        EXPECT_EQ(c.x_min, ext[1]) << where;
        EXPECT_EQ(c.y_max, ext[2]) << where;
        EXPECT_EQ(c.y_min, ext[3]) << where;
        EXPECT_EQ(topmost_point(p.x, p.y, s, e), top) << where;
    });
}

TEST(AutoHintScans, AxisExtentMatchesThePlainLoop) {
    for_random_points(13, [](const RandomPoints& p, const std::string& where) {
        for (const uint8_t bit : {uint8_t(1), uint8_t(2)}) {
            const size_t last = p.x.size() - 1;
            size_t l = 0, h = 0;
            int32_t omin = p.y[0], omax = p.y[0];
            for (size_t i = 1; i <= last; ++i) {
                const bool t = (p.touch[i] & bit) != 0;
                // Among equal values a later point takes over only if it is touched. For x of 4,
                // 4, 4 with only the middle point touched the answer is index 1; with the last
                // touched too it is 2. A strictly lower value wins whatever its flag.
                if (p.x[i] < p.x[l] || (p.x[i] == p.x[l] && t)) l = i;
                if (p.x[i] > p.x[h] || (p.x[i] == p.x[h] && t)) h = i;
                // The range across the axis takes in every point, touched or not.
                omin = std::min(omin, p.y[i]);
                omax = std::max(omax, p.y[i]);
            }
            const AxisExtent a = axis_extent(p.x, p.y, p.touch, bit, last);
            EXPECT_EQ(a.lowest, l) << where;
            EXPECT_EQ(a.highest, h) << where;
            EXPECT_EQ(a.cross_min, omin) << where;
            EXPECT_EQ(a.cross_max, omax) << where;
        }
    });
}

TEST(AutoHintScans, UntouchedLocalExtremesMatchThePlainLoop) {
    // A separate generator, kept across all lists, cuts the contours, so the cuts vary from list
    // to list without disturbing the point values.
    std::mt19937 cuts(19);
    for_random_points(17, [&](const RandomPoints& p, const std::string& where) {
        // Contours of random lengths over the list, single points among them, some long
        // enough for several steps of eight points and a remainder, and once a contour whose
        // start lies past its end.
        std::vector<uint16_t> starts, ends;
        const size_t longest = cuts() % 2 == 0 ? 12 : 40;
        for (size_t s = 0; s < p.x.size();) {
            const size_t e = std::min(p.x.size() - 1, s + std::uniform_int_distribution<size_t>(0, longest)(cuts));
            starts.push_back(uint16_t(s));
            ends.push_back(uint16_t(e));
            // The next contour starts right after this inclusive end, so the contours cover the
            // list without gaps or overlaps.
            s = e + 1;
        }
        // The size check keeps the indices 3 and 1 inside the list. Both scans must pass over this
        // contour, as they do over single points.
        if (p.x.size() > 4 && cuts() % 4 == 0) {
            starts.push_back(3);
            ends.push_back(1);
        }
        for (const uint8_t bit : {uint8_t(1), uint8_t(2)}) {
            std::vector<uint16_t> plain;
            for (size_t c = 0; c < starts.size(); ++c) {
                const size_t s = starts[c], e = ends[c];
                if (s >= e) continue;
                for (size_t j = s; j <= e; ++j) {
                    if (p.touch[j] & bit) continue;
                    // The neighbours wrap round, since a contour is closed: the first point
                    // follows the last.
                    const size_t b = j == s ? e : j - 1, a = j == e ? s : j + 1;
                    const auto& v = p.x;
                    // The test is loose towards the point before and strict towards the point
                    // after, so a plateau reports its last point only. The contour 1, 5, 5, 1
                    // gives 0 and 2, because the low plateau wraps from 3 to 0. A contour of equal
                    // values gives nothing.
                    if ((v[j] >= v[b] && v[a] < v[j]) || (v[b] >= v[j] && v[j] < v[a])) plain.push_back(uint16_t(j));
                }
            }
            // The return value is the number of entries written and the resize drops whatever lies
            // behind them. The sevens would show up in the comparison if the results were
            // appended.
            std::vector<uint16_t> fast = {7, 7, 7};  // written over from its start
            fast.resize(untouched_local_extremes(p.x, p.touch, bit, starts, ends, fast));
            EXPECT_EQ(fast, plain) << where << " contours " << starts.size();
        }
    });
}

TEST(AutoHintScans, LastContourPointMatchesThePlainCheckOnRandomContourLists) {
    // Contour indices around the number of contour points, so that some lists name a
    // point past them (a phantom point or beyond) and must be refused.
    std::mt19937 rng(37);
    for (int round = 0; round < 2000; ++round) {
        const size_t points = 1 + rng() % 40;
        GlyphOutline g;
        // All the point lists get the same length, phantom points included. Their contents stay
        // constant because the expected value depends only on the contour lists and the point
        // count.
        for (auto* list : {&g.cur_x, &g.cur_y, &g.org_x, &g.org_y, &g.orus_x, &g.orus_y}) list->assign(points + kPhantomCount, 0);
        g.on_curve.assign(points + kPhantomCount, 1);
        g.touch.assign(points + kPhantomCount, 0);
        // Valid indices end at points - 1, so three of the possible values are out of range. With
        // 10 points those are 10, 11 and 12.
        std::uniform_int_distribution<uint16_t> index(0, uint16_t(points + 2));
        // Gives 0 to 5 contours, so the empty list comes up too.
        for (size_t c = rng() % 6; c-- > 0;) {
            g.contour_starts.push_back(index(rng));
            g.contour_ends.push_back(index(rng));
        }
        // The expected value is the end of the last contour, even if an earlier one ends higher.
        // With 10 points, contours 2 to 9 and 5 to 3 give 3; a start of 10 anywhere gives -1, as
        // does an empty list.
        int32_t plain = g.contour_count() == 0 ? -1 : g.contour_ends[g.contour_count() - 1];
        for (size_t c = 0; c < g.contour_count(); ++c)
            if (g.contour_starts[c] >= points || g.contour_ends[c] >= points) plain = -1;
        EXPECT_EQ(last_contour_point(g), plain) << "round " << round;
    }
}

}  // namespace
}  // namespace ostrel::itype
