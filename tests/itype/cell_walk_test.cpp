// The cell walk of a sloped line: the row-by-row form against the plain one.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "itype/cell_walk.hpp"

namespace ostrel::itype {
namespace {

// A piece as a walk hands it on, with whether a row crossing followed it.
struct Piece {
    int64_t xa, ya, xb, yb;
    bool row_crossed = false;
    bool operator==(const Piece&) const = default;
};

struct Recorder {
    std::vector<Piece> pieces;
    size_t stop_after = SIZE_MAX;
    bool operator()(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
        pieces.push_back({xa, ya, xb, yb});
        return pieces.size() >= stop_after;
    }
    void next_row() { pieces.back().row_crossed = true; }
};

template <bool kRight>
void walk_both(int32_t xl, int32_t yl, int32_t xh, int32_t yh, size_t stop_after, Recorder& steps, Recorder& rows,
               bool& steps_stopped, bool& rows_stopped) {
    const cell_walk::Start s = cell_walk::start<kRight>(xl, yl, xh, yh);
    steps.stop_after = rows.stop_after = stop_after;
    steps_stopped = cell_walk::by_steps<kRight>(s, steps);
    rows_stopped = cell_walk::by_rows<kRight>(s, rows);
}

TEST(CellWalk, RowFormMatchesThePlainOneOnRandomLines) {
    // Lines from the lower end up, moving right or left: within a pixel, over a few and
    // over many, from anywhere or from grid lines (ends and slopes whose crossings tie),
    // some steep enough or flat enough for the steps to be capped; now and then a sink
    // that stops the walk part way.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> origin(-40 * 65536, 40 * 65536), fraction(0, 65535), pick(0, 7);
    const int32_t spans[] = {300, 65536, 4 * 65536, 40 * 65536};
    int walked = 0;
    for (int round = 0; round < 20000; ++round) {
        const int32_t span = spans[size_t(round % 4)];
        std::uniform_int_distribution<int32_t> extent(1, span);
        const bool right = round % 2 == 0;
        int32_t xl = origin(rng), yl = origin(rng);
        int32_t dx = extent(rng), dy = extent(rng);
        switch (pick(rng)) {
            case 0: xl &= ~0xFFFF, yl &= ~0xFFFF; break;          // from a grid point
            case 1: {  // diagonal over whole pixels, through grid points (crossings that tie)
                dx = (dx & ~0xFFFF) + 65536, dy = dx;
                const int32_t f = xl & 0xFFFF;
                yl = (yl & ~0xFFFF) + (right ? f : (65536 - f) & 0xFFFF);
                break;
            }
            case 2: dx = std::max(1, dx >> 12); break;            // nearly vertical
            case 3: dy = std::max(1, dy >> 12); break;            // nearly flat
            case 4: {                                             // to a grid point
                const int32_t x_end = right ? (xl + dx + 0xFFFF) & ~0xFFFF : (xl - dx) & ~0xFFFF;
                dx = std::max(1, right ? x_end - xl : xl - x_end);
                dy = std::max(1, ((yl + dy + 0xFFFF) & ~0xFFFF) - yl);
                break;
            }
            default: break;
        }
        const int32_t xh = right ? xl + dx : xl - dx, yh = yl + dy;
        const size_t stop_after = round % 10 == 0 ? size_t(1 + fraction(rng) % 6) : SIZE_MAX;
        Recorder steps, rows;
        bool steps_stopped = false, rows_stopped = false;
        if (right)
            walk_both<true>(xl, yl, xh, yh, stop_after, steps, rows, steps_stopped, rows_stopped);
        else
            walk_both<false>(xl, yl, xh, yh, stop_after, steps, rows, steps_stopped, rows_stopped);
        ASSERT_EQ(rows.pieces, steps.pieces) << "line " << xl << "," << yl << " to " << xh << "," << yh;
        ASSERT_EQ(rows_stopped, steps_stopped);
        if (steps_stopped) continue;
        // A whole walk runs from the lower end to the upper one without a gap.
        ASSERT_FALSE(steps.pieces.empty());
        EXPECT_EQ(steps.pieces.front().xa, xl);
        EXPECT_EQ(steps.pieces.front().ya, yl);
        EXPECT_EQ(steps.pieces.back().xb, xh);
        EXPECT_EQ(steps.pieces.back().yb, yh);
        for (size_t i = 1; i < steps.pieces.size(); ++i) {
            ASSERT_EQ(steps.pieces[i].xa, steps.pieces[i - 1].xb);
            ASSERT_EQ(steps.pieces[i].ya, steps.pieces[i - 1].yb);
        }
        walked += steps.pieces.size() > 2;
    }
    EXPECT_GT(walked, 5000);
}

TEST(CellWalk, CrossingsOfADiagonalTieAtGridPoints) {
    // From (0.5, 0.5) up and right by two pixels: both boundaries are met together at
    // (1, 1) and (2, 2), each a single piece followed by a row crossing.
    const int32_t half = 32768, one = 65536;
    const cell_walk::Start s = cell_walk::start<true>(half, half, half + 2 * one, half + 2 * one);
    Recorder rows;
    EXPECT_FALSE(cell_walk::by_rows<true>(s, rows));
    const std::vector<Piece> expected = {{half, half, one, one, true},
                                         {one, one, 2 * one, 2 * one, true},
                                         {2 * one, 2 * one, 2 * one + half, 2 * one + half, false}};
    EXPECT_EQ(rows.pieces, expected);
}

}  // namespace
}  // namespace ostrel::itype
