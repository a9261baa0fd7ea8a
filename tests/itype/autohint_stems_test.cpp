// The automatic hinter's analysis on hand-made outlines: the edge snap, contour
// orientation, runs and segments with their limits, pairing into stems, merging and
// shared sides.

#include <algorithm>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "itype/autohint.hpp"

namespace ostrel::itype {
namespace {

using testfont::outline_of;
using testfont::P;
using testfont::rect;

// Both edges lie half a width from the centre and the grid step is 64. Centre 100 with width 40
// has edges 80 and 120; the nearest lines are 64 and 128, corrections of -16 and +8, so the whole
// stem moves by +8 to 108 and keeps its width.
TEST(AutoHintSnap, MovesTheStemByTheSmallerEdgeCorrection) {
    struct Case {
        const char* name;
        int32_t centre, width, snapped;
    };
    const Case cases[] = {
        {"lower edge -16, upper +8: the upper wins", 100, 40, 108},
        {"tie of -8 and +8 puts the upper edge on the grid", 96, 48, 104},
        {"negative coordinates", -100, 40, -108},
        {"already on the grid", 64, 128, 64},
    };
    for (const auto& c : cases) EXPECT_EQ(snap_stem(c.centre, c.width), c.snapped) << c.name;
}

TEST(AutoHintSort, InsertionFormMatchesTheLibraryStableSortOnRandomLists) {
    // Keys from a small range, so that many compare equal and only stability orders them;
    // the tag records where each item started.
    struct Item {
        int32_t key;
        uint32_t tag;
        // Comparing the tag as well as the key makes two equal keys in swapped order count as a
        // difference, which is how a loss of stability shows.
        bool operator==(const Item&) const = default;
    };
    std::mt19937 rng(11);
    for (size_t size : {0u, 1u, 2u, 3u, 7u, 64u, 127u, 200u}) {
        // A range of 1 leaves three possible keys, so nearly every item ties, while 1 << 30 makes
        // ties rare and tests the plain ordering.
        for (int32_t range : {1, 3, 50, 1 << 30}) {
            std::uniform_int_distribution<int32_t> key(-range, range);
            for (int round = 0; round < 20; ++round) {
                std::vector<Item> list(size);
                for (size_t i = 0; i < size; ++i) list[i] = {key(rng), uint32_t(i)};
                // One round per size and range starts in descending order, where an insertion sort
                // has to move items the furthest. The tags were given before this, but both sorts
                // still start from the same list.
                if (round == 1) std::sort(list.begin(), list.end(), [](const Item& a, const Item& b) { return a.key > b.key; });
                auto less = [](const Item& a, const Item& b) { return a.key < b.key; };
                std::vector<Item> plain = list, small = list;
                std::stable_sort(plain.begin(), plain.end(), less);
                stable_sort_small(small, less);
                ASSERT_EQ(small, plain) << "size " << size << " range " << range << " round " << round;
            }
        }
    }
}

TEST(AutoHintSort, KeyedSegmentSortMatchesTheInsertionFormOnRandomSegments) {
    // Coordinates from small ranges, so that many segments tie, and from the extremes of
    // the 32-bit range, so that the sign of the key counts; `last` records the start order.
    std::mt19937 rng(23);
    // Size 0 checks that an empty list is accepted.
    for (size_t size : {0u, 1u, 2u, 5u, 9u, 16u, 17u, 40u, 127u}) {
        for (int64_t range : {int64_t(0), int64_t(2), int64_t(300), int64_t(INT32_MAX)}) {
            // At the widest range the lower bound becomes INT32_MIN, one below -INT32_MAX. The
            // bounds are 64-bit so that this value can be formed without overflow.
            std::uniform_int_distribution<int64_t> coordinate(-range - (range == INT32_MAX ? 1 : 0), range);
            for (int round = 0; round < 20; ++round) {
                // One coordinate more than there are segments, so that the point numbers drawn
                // below, 0 to size inclusive, are valid indices even when size is 0.
                std::vector<int32_t> coordinates(size + 1);
                for (auto& c : coordinates) c = int32_t(coordinate(rng));
                std::uniform_int_distribution<uint16_t> point(0, uint16_t(size));
                std::vector<HintSegment> segments(size);
                // The random point goes into `first`, through which the sort finds its coordinate,
                // and the start index into `last`. The list value is only a filler, as no pool is
                // involved here.
                for (size_t i = 0; i < size; ++i) segments[i] = {int32_t(i), point(rng), uint16_t(i), 0, 1};
                std::vector<HintSegment> plain = segments, keyed = segments;
                // The reference here is the insertion form, which the test above holds against
                // std::stable_sort.
                stable_sort_small(plain, [&](const HintSegment& l, const HintSegment& r) {
                    return coordinates[l.first] < coordinates[r.first];
                });
                sort_segments(keyed, coordinates);
                ASSERT_EQ(keyed.size(), plain.size());
                // `last` is different in every segment, so comparing it alone pins down the whole
                // order, ties included.
                for (size_t i = 0; i < size; ++i)
                    ASSERT_EQ(keyed[i].last, plain[i].last) << "size " << size << " range " << range << " at " << i;
            }
        }
    }
}

TEST(AutoHintExtremes, TwoPassFormMatchesThePlainLoopOnRandomLists) {
    // Values from small ranges, so that the extreme recurs and the first one must be taken.
    std::mt19937 rng(5);
    // Sizes start at 1 because an empty list has no smallest element to point at.
    for (size_t size : {1u, 2u, 3u, 9u, 33u, 200u}) {
        // With range 0 all values are equal and the answer must be index 0.
        for (int32_t range : {0, 1, 4, INT32_MAX}) {
            std::uniform_int_distribution<int32_t> value(-range, range);
            for (int round = 0; round < 20; ++round) {
                std::vector<int32_t> list(size);
                for (auto& v : list) v = value(rng);
                size_t lo = 0;
                // The strict comparison keeps the earliest index when the smallest value recurs.
                for (size_t i = 1; i < size; ++i)
                    if (list[i] < list[lo]) lo = i;
                ASSERT_EQ(first_smallest(list), lo) << "size " << size << " range " << range << " round " << round;
            }
        }
    }
}

TEST(AutoHintOrientation, RectanglesAndSinglePoints) {
    // The second contour goes along the bottom first and then up its right side, the opposite turn
    // to the first, which goes up its left side.
    auto o = outline_of({rect(0, 0, 40, 300), {{300, 0}, {340, 0}, {340, 300}, {300, 300}}, {{500, 500}}});
    EXPECT_TRUE(contour_is_clockwise(0, o));
    EXPECT_FALSE(contour_is_clockwise(1, o));
    EXPECT_FALSE(contour_is_clockwise(2, o)) << "a contour of one point counts as counter-clockwise";
}

TEST(AutoHintSegments, RunsWithinThreeUnitsFormOneSegment) {
    for (int dx : {3, 4}) {
        // The left side leans by dx while the right side is upright, so the right side forms a
        // segment in both cases and only the left one depends on the limit.
        auto o = outline_of({{{0, 0}, {dx, 300}, {300, 300}, {300, 0}}});
        PointListPool pool;
        auto segs = find_segments(HintAxis::x, o, pool);
        if (dx == 3) {
            ASSERT_EQ(segs.size(), 2u);
            EXPECT_EQ(segs[0].first, 0);
            EXPECT_EQ(segs[0].last, 1);
            // Direction is 1 where y grows from the first point to the last and -1 where it falls;
            // here the left side goes up and the right side comes down.
            EXPECT_EQ(segs[0].direction, 1);
            EXPECT_EQ(o.cur_x[0], 1) << "both ends take the truncated mean";
            EXPECT_EQ(o.cur_x[1], 1);
            EXPECT_EQ(segs[1].direction, -1);
        } else {
            ASSERT_EQ(segs.size(), 1u) << "a point 4 units away starts a run of its own";
            EXPECT_EQ(o.cur_x[1], 4);
        }
    }
}

TEST(AutoHintSegments, ARunContinuesAcrossTheClosingEdge) {
    // The last point, at x 0, lies within 3 units of the first, at x 2, so the left side is a run
    // that passes from the end of the contour to its start.
    auto o = outline_of({{{2, 100}, {300, 300}, {300, 0}, {0, 0}}});
    PointListPool pool;
    auto segs = find_segments(HintAxis::x, o, pool);
    ASSERT_EQ(segs.size(), 2u);
    // `first` is greater than `last` here, so code that uses a segment's ends must not take them
    // as an ascending range of point numbers.
    EXPECT_EQ(segs[0].first, 3);
    EXPECT_EQ(segs[0].last, 0);
}

TEST(AutoHintSegments, InnerPointsAreListedAndFlattened) {
    auto o = outline_of({{{0, 0}, {2, 100}, {1, 200}, {3, 300}, {300, 300}, {300, 0}}});
    PointListPool pool;
    auto segs = find_segments(HintAxis::x, o, pool);
    ASSERT_EQ(segs.size(), 2u);
    std::vector<uint16_t> listed;
    pool.each(segs[0].list, [&](uint16_t p) { listed.push_back(p); });
    // A push puts the new point at the head of the list, so points met in the order 1, 2 are read
    // back as 2, 1.
    EXPECT_EQ(listed, (std::vector<uint16_t>{2, 1}));
    // The x values 0, 2, 1 and 3 all become 1: the inner points are moved along with the two ends.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.cur_x[i], 1);
    // The CJK variant changes no coordinate.
    auto c = outline_of({{{0, 0}, {2, 100}, {1, 200}, {3, 300}, {300, 300}, {300, 0}}});
    PointListPool cjk_pool;
    EXPECT_EQ(find_segments_cjk(HintAxis::x, c, cjk_pool).size(), 2u);
    EXPECT_EQ(c.cur_x[1], 2);
}

TEST(AutoHintSegments, CjkSegmentsNeedASlopeBelowOneIn22) {
    // The left side leans 3 units over `height`: a segment only when 22 * 3 < height.
    for (auto [height, found] : {std::pair{66, 1u}, std::pair{67, 2u}}) {
        auto o = outline_of({{{0, 0}, {3, height}, {300, height}, {300, 0}}});
        PointListPool pool;
        // The upright right side passes in both cases, so the count goes from 1 to 2 when the left
        // side qualifies. At height 66 the test is 66 < 66 and fails.
        EXPECT_EQ(find_segments_cjk(HintAxis::x, o, pool).size(), found) << height;
    }
}

TEST(AutoHintSegments, SegmentsWithinEightUnitsSnapTogether) {
    for (int shift : {8, 9}) {
        auto o = outline_of({rect(0, 0, 100, 100), rect(shift, 200, 100 + shift, 300)});
        PointListPool pool;
        // The returned segments are not needed: the snap is visible in the coordinates that the
        // call writes back to the outline.
        find_segments(HintAxis::x, o, pool);
        // Points 4 and 6 begin the left and right sides of the second rectangle. A shift of 8
        // pulls them to the first rectangle's 0 and 100, and a shift of 9 leaves them where they
        // were.
        EXPECT_EQ(o.cur_x[4], shift == 8 ? 0 : 9) << shift;
        EXPECT_EQ(o.cur_x[6], shift == 8 ? 100 : 109) << shift;
    }
}

TEST(AutoHintSegments, SnappingCloseSegmentsMatchesThePlainLoopOnRandomSegments) {
    // Sorted segments a few units apart, so that groups of every length form, their points
    // at coordinates of their own; each segment passes its coordinate on in the plain loop.
    std::mt19937 rng(47);
    int snapped = 0;
    for (int round = 0; round < 2000; ++round) {
        PointListPool pool;
        std::vector<HintSegment> segs;
        std::vector<int32_t> a;
        int32_t at = int32_t(rng() % 2000) - 1000;
        for (size_t k = rng() % 30; k-- > 0;) {
            // Steps of 0 to 12 fall on both sides of the limit of 8 and never go down, which keeps
            // the segments sorted by their first point.
            at += int32_t(rng() % 13);
            HintSegment s;
            s.first = uint16_t(a.size());
            a.push_back(at);
            for (size_t i = rng() % 4; i-- > 0;) {
                s.list = pool.push(s.list, uint16_t(a.size()));
                // Inner and last points get values unrelated to the segment's position, so a point
                // that the snap fails to overwrite, or overwrites by mistake, shows in the
                // comparison.
                a.push_back(int32_t(rng() % 100));
            }
            s.last = uint16_t(a.size());
            a.push_back(int32_t(rng() % 100));
            segs.push_back(s);
        }
        std::vector<int32_t> plain = a;
        for (size_t k = 0; k < segs.size(); ++k) {
            // The coordinate is read after earlier segments have passed theirs on, so a group is
            // measured from its start and does not creep. Segments at 0, 6 and 12 become 0, 0 and
            // 12: the second passes on 0, and 12 is more than 8 away from that.
            const int32_t from = plain[segs[k].first];
            for (size_t m = k + 1; m < segs.size() && int64_t(plain[segs[m].first]) - from <= 8; ++m) {
                plain[segs[m].first] = plain[segs[m].last] = from;
                pool.each(segs[m].list, [&](uint16_t p) { plain[p] = from; });
            }
        }
        snap_close_segments(segs, a, pool);
        ASSERT_EQ(a, plain) << "round " << round;
        // Counts neighbours that end at the same coordinate, including those that the random steps
        // had already placed together.
        for (size_t k = 1; k < segs.size(); ++k) snapped += plain[segs[k].first] == plain[segs[k - 1].first];
    }
    EXPECT_GT(snapped, 5000) << "too few random segments snapped";
}

TEST(AutoHintSegments, TheHundredAndTwentyEighthSegmentIsDropped) {
    std::vector<std::vector<P>> contours;
    // The sides are 20 and 80 units apart, beyond the distance of 8 at which segments snap
    // together, so each rectangle gives two segments of its own, 128 in all.
    for (int i = 0; i < 64; ++i) contours.push_back(rect(100 * i, 0, 100 * i + 20, 100));
    auto o = outline_of(contours);
    PointListPool pool;
    auto segs = find_segments(HintAxis::x, o, pool);
    ASSERT_EQ(segs.size(), 127u);
    // The rectangles advance along x in contour order, so the last segment found is also the last
    // one sorted. Point 63 * 4 = 252 starts the left side of the last rectangle; its right side
    // would start at 254.
    EXPECT_EQ(segs.back().first, 63 * 4) << "the last rectangle keeps its left side only";
}

TEST(AutoHintStems, PairingUpToTheMaximumWidth) {
    // The maximum is inclusive: a stem of width 40 is accepted at 40 and refused at 39.
    for (auto [max_width, stems] : {std::pair{40, 1u}, std::pair{39, 0u}}) {
        auto o = outline_of({rect(0, 0, 40, 300)});
        PointListPool pool;
        auto s = build_stems(HintAxis::x, 1, o, max_width, pool);
        ASSERT_EQ(s.size(), stems) << max_width;
        if (stems) {
            // The centre is (0 + 40) / 2, and the cross range is the y extent of the sides. Points
            // 0 and 2 start the left and right sides.
            EXPECT_EQ(s[0].centre, 20);
            EXPECT_EQ(s[0].width, 40);
            EXPECT_EQ(s[0].cross_min, 0);
            EXPECT_EQ(s[0].cross_max, 300);
            EXPECT_EQ(s[0].low_first, 0);
            EXPECT_EQ(s[0].high_first, 2);
        }
    }
}

TEST(AutoHintStems, CounterClockwiseOutlinesPairTheOtherWay) {
    auto o = outline_of({{{0, 0}, {40, 0}, {40, 300}, {0, 300}}});
    PointListPool pool;
    auto s = build_stems(HintAxis::x, 1, o, 100, pool);
    ASSERT_EQ(s.size(), 1u);
    // The left side now runs downwards from point 3 across the closing edge to point 0. A lower
    // side therefore has direction -1 in this outline, where it has 1 in a clockwise one.
    EXPECT_EQ(s[0].low_first, 3);
}

TEST(AutoHintStems, GeneralOverlapMustReachAnEighthOfTheDistance) {
    // Left side y 0..100, right side 80 units away from y 190 down to 90 (overlap 10)
    // or 91 (overlap 9); 80 >> 3 = 10.
    for (auto [bottom, stems] : {std::pair{90, 1u}, std::pair{91, 0u}}) {
        auto o = outline_of({{{0, 0}, {0, 100}, {80, 190}, {80, bottom}}});
        PointListPool pool;
        EXPECT_EQ(build_stems(HintAxis::x, 1, o, 100, pool).size(), stems) << bottom;
        // Any intersection is enough for CJK ideographs.
        auto c = outline_of({{{0, 0}, {0, 100}, {80, 190}, {80, bottom}}});
        PointListPool cjk_pool;
        EXPECT_EQ(build_stems(HintAxis::x, 7, c, 100, cjk_pool).size(), 1u) << bottom;
    }
}

// A contour whose left side pairs with a narrow right side below and a wider one above.
std::vector<P> fork(int32_t x) {
    // For x = 0 the left side covers y 0 to 300, the right side at 40 covers 150 to 300 and the
    // one at 20 covers 0 to 100. Both right sides run down against the left one, so two stems of
    // widths 40 and 20 share the left side.
    return {{x, 0}, {x, 300}, {x + 40, 300}, {x + 40, 150}, {x + 20, 100}, {x + 20, 0}};
}

TEST(AutoHintStems, StemsSharingASideKeepTheLongerOne) {
    auto o = outline_of({fork(0)});
    PointListPool pool;
    auto s = build_stems(HintAxis::x, 1, o, 50, pool);
    // A stem's length is the mean of its two sides: (300 + 150) / 2 = 225 for the wide stem
    // against (300 + 100) / 2 = 200 for the narrow one, so the wide one stays.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].centre, 20);
    EXPECT_EQ(s[0].width, 40);
}

TEST(AutoHintStems, PairingStopsAtSixtyFourStems) {
    // Forty forks give eighty stems before the shared sides are resolved; pairing
    // stops at 64, so only the first 32 forks keep a stem.
    std::vector<std::vector<P>> contours;
    // Three segments per fork make 120, below the limit of 127, so the limit on stems is the one
    // reached. Forks are 200 units apart, so with a maximum width of 50 no side pairs with another
    // fork.
    for (int i = 0; i < 40; ++i) contours.push_back(fork(200 * i));
    auto o = outline_of(contours);
    PointListPool pool;
    auto s = build_stems(HintAxis::x, 1, o, 50, pool);
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(s.back().centre, 200 * 31 + 20);
}

TEST(AutoHintStems, EqualStemsMergeIntoOne) {
    for (ScriptClass cls : {ScriptClass(1), ScriptClass(7)}) {
        // The rectangles have the same x positions but cover y 0 to 100 and 200 to 300. A side of
        // one does not overlap a side of the other, so the two stems that merge each come from a
        // single rectangle.
        auto o = outline_of({rect(0, 0, 40, 100), rect(0, 200, 40, 300)});
        PointListPool pool;
        auto s = build_stems(HintAxis::x, cls, o, 40, pool);
        ASSERT_EQ(s.size(), 1u) << int(cls);
        EXPECT_EQ(s[0].cross_min, 0);
        EXPECT_EQ(s[0].cross_max, 300);
        EXPECT_EQ(s[0].low_first, 0);
        // The merged lower side runs from point 0, the start of the first rectangle's left side,
        // to point 5, the end of the second's.
        EXPECT_EQ(s[0].low_last, 5);
        std::vector<uint16_t> listed;
        pool.each(s[0].low_list, [&](uint16_t p) { listed.push_back(p); });
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<uint16_t>{1, 4})) << "the inner ends join the list";
    }
}

TEST(AutoHintStems, PointStemListsThePointsAtItsCoordinate) {
    std::vector<int32_t> ys = {5, 9, 5, 7, 5, 5};
    PointListPool pool;
    // Four points have the coordinate 5 of point 2: points 0, 2, 4 and 5. Point 2 is the stem's
    // own and is not listed, and point 5 lies beyond the last point to look at, 4.
    HintStem s = point_stem(2, 4, -10, 10, ys, pool);
    std::vector<uint16_t> listed;
    pool.each(s.low_list, [&](uint16_t p) { listed.push_back(p); });
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<uint16_t>{0, 4})) << "points after `last` are not looked at";
    EXPECT_EQ(s.centre, 5);
    EXPECT_EQ(s.fitted, 5);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.high_list, -1);
    EXPECT_EQ(s.cross_min, -10);
}

TEST(AutoHintStems, AFullPoolLeavesTheAxisWithoutStems) {
    auto o = outline_of({rect(0, 0, 40, 300)});
    PointListPool pool;
    while (!pool.full()) pool.push(-1, 0);
    EXPECT_EQ(build_stems(HintAxis::x, 1, o, 40, pool).size(), 1u) << "stems without inner points need no node";
    // Each side has one inner point, 1 on the left and 4 on the right, so both segments and the
    // stem made from them need list nodes.
    auto inner = outline_of({{{0, 0}, {0, 100}, {0, 200}, {40, 200}, {40, 100}, {40, 0}}});
    PointListPool full;
    // Leaves two nodes free. Finding the segments uses them up for points 1 and 4, so the lists
    // cannot be copied for the stem and the result is empty.
    for (size_t i = 0; i + 2 < PointListPool::kCapacity; ++i) full.push(-1, 0);
    EXPECT_TRUE(build_stems(HintAxis::x, 1, inner, 40, full).empty()) << "copying the lists runs out of nodes";
}


// The run scan and the segment finding as plain loops over every scan position, beside
// which the engine's forms (which start runs only at positions whose next point is
// near, and pair lower sides only with segments running the other way) must agree.
struct PlainRun {
    uint16_t first, last, contour;
    // Kept in scan order, the reverse of how a pool list reads back.
    std::vector<uint16_t> inner;
};
std::vector<PlainRun> plain_runs(const std::vector<int32_t>& a, const GlyphOutline& g, size_t from_contour) {
    std::vector<PlainRun> runs;
    for (size_t c = from_contour; c < g.contour_count(); ++c) {
        const size_t s = g.contour_starts[c], e = g.contour_ends[c];
        // A contour of one point cannot form a run.
        if (s >= e) continue;
        // If the last point is within 3 units of the first, the scan starts at the last point, so
        // that a run across the closing edge is not cut in two. The loop below then ends at e - 1
        // to avoid visiting that point twice.
        const bool from_last = std::llabs(int64_t(a[e]) - a[s]) < 4;
        std::vector<size_t> order;  // the points in scan order
        if (from_last) order.push_back(e);
        for (size_t p = s; p <= (from_last ? e - 1 : e); ++p) order.push_back(p);
        for (size_t i = 0; i < order.size();) {
            // Distance is measured from the run's first point and not from the neighbour: x values
            // 0, 3, 6 give the run 0, 3, and 6 starts the next one.
            size_t j = i + 1;
            while (j < order.size() && std::llabs(int64_t(a[order[j]]) - a[order[i]]) <= 3) ++j;
            // A point on its own is not a run.
            if (j - i >= 2) {
                PlainRun r{uint16_t(order[i]), uint16_t(order[j - 1]), uint16_t(c), {}};
                for (size_t k = i + 1; k + 1 < j; ++k) r.inner.push_back(uint16_t(order[k]));
                runs.push_back(r);
            }
            // The point that broke the run is the next possible start, so no point belongs to two
            // runs.
            i = j;
        }
    }
    return runs;
}

// Random closed outlines whose coordinates step by small amounts, so that runs of every
// length occur, with contours of one and two points among them.
GlyphOutline random_outline(std::mt19937& rng) {
    std::uniform_int_distribution<int> contours(1, 6), length(1, 24), step(-6, 6), jump(-300, 300);
    std::vector<std::vector<P>> list;
    // The position carries over from one contour to the next, so sides of different contours can
    // also come close to each other.
    int32_t x = 0, y = 0;
    for (int c = contours(rng); c-- > 0;) {
        std::vector<P> points;
        for (int n = length(rng); n-- > 0;) {
            const bool big = rng() % 3 == 0;
            x += big ? jump(rng) : step(rng);
            y += rng() % 2 ? jump(rng) : step(rng);
            points.push_back({x, y});
        }
        list.push_back(points);
    }
    return outline_of(list);
}

TEST(AutoHintSegments, CjkSegmentsMatchThePlainRunScanOnRandomOutlines) {
    std::mt19937 rng(29);
    for (int round = 0; round < 400; ++round) {
        // The outline can be const because the CJK form changes no coordinates, which lets both
        // axes and the expected runs work from the same values.
        const GlyphOutline o = random_outline(rng);
        for (const HintAxis axis : {HintAxis::x, HintAxis::y}) {
            const auto& a = axis == HintAxis::x ? o.cur_x : o.cur_y;
            const auto& b = axis == HintAxis::x ? o.cur_y : o.cur_x;
            std::vector<PlainRun> expected;
            // The strict comparison also drops runs whose two ends coincide, since 0 < 0 is false.
            for (const PlainRun& r : plain_runs(a, o, 0))
                if (22 * std::llabs(int64_t(a[r.last]) - a[r.first]) < std::llabs(int64_t(b[r.last]) - b[r.first]))
                    expected.push_back(r);
            // Runs that start at the same coordinate stay in scan order, and the engine's segments
            // must come in that order too.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const PlainRun& l, const PlainRun& r) { return a[l.first] < a[r.first]; });
            PointListPool pool;
            const auto segs = find_segments_cjk(axis, o, pool);
            ASSERT_EQ(segs.size(), expected.size()) << "round " << round;
            for (size_t i = 0; i < segs.size(); ++i) {
                EXPECT_EQ(segs[i].first, expected[i].first) << "round " << round << " segment " << i;
                EXPECT_EQ(segs[i].last, expected[i].last) << "round " << round << " segment " << i;
                EXPECT_EQ(segs[i].contour, expected[i].contour) << "round " << round << " segment " << i;
                std::vector<uint16_t> listed;
                pool.each(segs[i].list, [&](uint16_t p) { listed.push_back(p); });
                std::reverse(listed.begin(), listed.end());
                EXPECT_EQ(listed, expected[i].inner) << "round " << round << " segment " << i;
            }
        }
    }
}

TEST(AutoHintStems, PairsMatchThePlainLoopOverAllSegmentPairsOnRandomOutlines) {
    // Segments of random sides and positions, paired by the engine and by a loop over
    // every later segment; without merges (distinct centres and widths) the stems are
    // the plain pairs in centre order.
    std::mt19937 rng(31);
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        GlyphOutline o = random_outline(rng);
        // Finding segments rewrites the coordinates, so the plain loop needs its own outline,
        // taken before the engine changes the first.
        GlyphOutline copy = o;
        PointListPool pool;
        const int32_t max_width = 40 + int32_t(rng() % 200);
        const auto stems = build_stems(HintAxis::x, 1, o, max_width, pool);
        PointListPool plain_pool;
        std::vector<HintSegment> segs;
        find_segments(HintAxis::x, copy, plain_pool, segs);
        ASSERT_EQ(copy.cur_x, o.cur_x) << "round " << round;
        if (segs.size() < 2) continue;
        // The phantom points at the end of the arrays belong to no contour and are left out. The
        // contour holding the leftmost point decides which direction marks a lower side.
        const size_t left = size_t(std::min_element(copy.cur_x.begin(), copy.cur_x.end() - kPhantomCount) - copy.cur_x.begin());
        size_t left_contour = 0;
        while (!(copy.contour_starts[left_contour] <= left && left <= copy.contour_ends[left_contour])) ++left_contour;
        const int16_t lower = contour_is_clockwise(left_contour, copy) ? 1 : -1;
        std::vector<std::pair<int32_t, int32_t>> plain;  // (centre, width)
        for (size_t j = 0; j < segs.size() && plain.size() < kMaxStems; ++j) {
            if (segs[j].direction != lower) continue;
            for (size_t k = j + 1; k < segs.size() && plain.size() < kMaxStems; ++k) {
                const auto& J = segs[j];
                const auto& K = segs[k];
                const int64_t dist = int64_t(copy.cur_x[K.first]) - copy.cur_x[J.first];
                // The segments are sorted by position, so all later ones are at least as far away.
                if (dist > max_width) break;
                if (K.direction == J.direction) continue;
                const int64_t lo = std::max(std::min(copy.cur_y[J.first], copy.cur_y[J.last]),
                                            std::min(copy.cur_y[K.first], copy.cur_y[K.last]));
                const int64_t hi = std::min(std::max(copy.cur_y[J.first], copy.cur_y[J.last]),
                                            std::max(copy.cur_y[K.first], copy.cur_y[K.last]));
                // `hi < lo` means that the sides do not overlap at all. Otherwise the overlap must
                // reach an eighth of the distance, rounded down: at distance 47 an overlap of 5 is
                // enough.
                if (hi < lo || hi - lo < (dist >> 3)) continue;
                plain.push_back({int32_t((int64_t(copy.cur_x[K.first]) + copy.cur_x[J.first]) / 2), int32_t(dist)});
            }
        }
        std::stable_sort(plain.begin(), plain.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        bool distinct = true;
        // The list is sorted by centre, so equal centres are neighbours.
        for (size_t i = 1; i < plain.size(); ++i) distinct &= plain[i].first != plain[i - 1].first;
        if (!distinct || stems.size() != plain.size()) continue;  // merged or dropped: another test's matter
        ++compared;
        for (size_t i = 0; i < stems.size(); ++i) {
            EXPECT_EQ(stems[i].centre, plain[i].first) << "round " << round << " stem " << i;
            EXPECT_EQ(stems[i].width, plain[i].second) << "round " << round << " stem " << i;
        }
    }
    EXPECT_GT(compared, 50) << "too few random outlines made stems to compare";
}

// Every later stem compared with every earlier one.
void drop_shared_sides_plainly(StemList& stems, const std::vector<int32_t>& a, const std::vector<int32_t>& o, bool cjk) {
    auto extent = [&](uint16_t f, uint16_t l) { return std::llabs(int64_t(o[f]) - o[l]); };
    auto length = [&](const HintStem& s) { return (extent(s.low_first, s.low_last) + extent(s.high_first, s.high_last)) / 2; };
    // Negative when the two sides do not overlap, which makes such a stem lose to one whose sides
    // do.
    auto overlap = [&](const HintStem& s) {
        return std::min<int64_t>(std::max(o[s.low_first], o[s.low_last]), std::max(o[s.high_first], o[s.high_last])) -
               std::max<int64_t>(std::min(o[s.low_first], o[s.low_last]), std::min(o[s.high_first], o[s.high_last]));
    };
    // Compares ranges of point numbers, not coordinates. Each pair is put in order first, because
    // a side that crosses the closing edge has its first point after its last.
    auto meet = [](uint16_t a0, uint16_t a1, uint16_t b0, uint16_t b1) {
        return std::max(std::min(a0, a1), std::min(b0, b1)) <= std::min(std::max(a0, a1), std::max(b0, b1));
    };
    for (size_t r = 0; r < stems.size(); ++r) {
        if (stems[r].width == kDeletedStem) continue;
        // A stem that loses to a later one still takes part in the rest of its row.
        for (size_t q = r + 1; q < stems.size(); ++q) {
            HintStem& R = stems[r];
            HintStem& Q = stems[q];
            // Stems of equal width do not compete. Once R has lost, its width is the deletion
            // mark, so this check no longer spares later stems that had R's former width.
            if (Q.width == kDeletedStem || Q.width == R.width) continue;
            if (cjk) {
                // For CJK a side is shared only when both of its end points are the same and it is
                // the lower side of both stems or the upper side of both. The smaller overlap
                // loses, and on a tie the later stem goes.
                if ((R.low_first == Q.low_first && R.low_last == Q.low_last) ||
                    (R.high_first == Q.high_first && R.high_last == Q.high_last))
                    (overlap(R) < overlap(Q) ? R : Q).width = kDeletedStem;
                continue;
            }
            bool match = false;
            // In the general case any side of one stem may match any side of the other, lower with
            // upper included, if they lie at one coordinate and their point ranges meet.
            for (const auto& [xf, xl] : {std::pair{R.low_first, R.low_last}, std::pair{R.high_first, R.high_last}})
                for (const auto& [yf, yl] : {std::pair{Q.low_first, Q.low_last}, std::pair{Q.high_first, Q.high_last}})
                    match |= a[xf] == a[yf] && meet(xf, xl, yf, yl);
            // The strict comparison deletes the later stem when the lengths are equal.
            if (match) (length(R) < length(Q) ? R : Q).width = kDeletedStem;
        }
    }
}

TEST(AutoHintStems, DroppingSharedSidesMatchesThePlainComparisonOfAllPairsOnRandomStems) {
    // Sides at random positions, some at the same one, each stem pairing a lower side with
    // one at most `max_width` above it, many stems sharing sides; sorted by centre as the
    // pairing leaves them.
    std::mt19937 rng(43);
    int dropped = 0;
    for (int round = 0; round < 2000; ++round) {
        const int32_t max_width = 8 + int32_t(rng() % 120);
        const size_t sides = 2 + rng() % 16;
        std::vector<int32_t> a, o;
        std::vector<std::pair<uint16_t, uint16_t>> ends;  // each side's two points
        std::uniform_int_distribution<int32_t> at(-300, 300), across(-50, 50);
        for (size_t k = 0; k < sides; ++k) {
            // One side in three takes the position of an earlier side but gets points of its own.
            // Ranges such as 0..1 and 2..3 do not meet, so equal coordinates alone must not count
            // as a shared side.
            const int32_t position = k > 0 && rng() % 3 == 0 ? a[ends[rng() % k].first] : at(rng);
            ends.push_back({uint16_t(a.size()), uint16_t(a.size() + 1)});
            for (int i = 0; i < 2; ++i) {
                a.push_back(position);
                o.push_back(across(rng));
            }
        }
        StemList stems;
        for (size_t tries = 0; tries < 40 && stems.size() < 24; ++tries) {
            const auto& lo = ends[rng() % sides];
            const auto& hi = ends[rng() % sides];
            const int64_t width = int64_t(a[hi.first]) - a[lo.first];
            // Refuses pairs whose upper side lies below the lower one or is too far above it. A
            // width of 0 is allowed, also when both draws give the same side.
            if (width < 0 || width > max_width) continue;
            HintStem s;
            s.low_first = lo.first;
            s.low_last = lo.second;
            s.high_first = hi.first;
            s.high_last = hi.second;
            s.centre = s.fitted = int32_t((int64_t(a[hi.first]) + a[lo.first]) / 2);
            s.width = int32_t(width);
            stems.push_back(s);
        }
        // Two stems with a side at the same coordinate have centres at most `max_width` apart, as
        // each centre lies half a width from its sides. In a list sorted by centre, stems that
        // compete are therefore near each other.
        std::stable_sort(stems.begin(), stems.end(), [](const HintStem& l, const HintStem& r) { return l.centre < r.centre; });
        for (const bool cjk : {false, true}) {
            StemList fast = stems, plain = stems;
            drop_shared_sides(fast, a, o, cjk, max_width);
            drop_shared_sides_plainly(plain, a, o, cjk);
            for (size_t i = 0; i < stems.size(); ++i) {
                // Dropping only marks the width and removes nothing, so equal indices still refer
                // to the same stem in both lists.
                ASSERT_EQ(fast[i].width, plain[i].width) << "round " << round << " cjk " << cjk << " stem " << i;
                dropped += plain[i].width == kDeletedStem;
            }
        }
    }
    EXPECT_GT(dropped, 1000) << "too few random stems shared sides";
}

}  // namespace
}  // namespace ostrel::itype
