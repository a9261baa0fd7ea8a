/*
 * Checks how a table of chart rows and a set of progress lists become a drawable grid, and how the
 * cursor then moves over that grid. The layout tests mark progress, build a grid and compare its
 * kept rows, selectable nodes, sprites and scroll limit with worked numbers. The navigation tests
 * either draw a small grid as text and call the move functions on it, or load thirty rows into a
 * game, open the chart and follow cursor, view, scroll and focus together. What ties these
 * together is the cell's id, an index into the grid's node list that the focus also uses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "flow/flow_layout.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flow_moves.hpp"
#include "ui/flowchart/flowchart_screen.hpp"

namespace ostrel::flow {
namespace {

using Cell = std::array<int32_t, 9>;

// A cell: node, line kind, flag id, phase-title index and thumbnail index; the scene id
// is 300 and the node references are -1.
Cell cell(int32_t node, int32_t kind = -1, int32_t flag = -1, int32_t title = -1, int32_t thumb = -1) {
    // The scene id takes index 3, between the flag and the title, so the title lands at index 4
    // and the thumbnail at index 5 although the parameters follow each other directly.
    return {node, kind, flag, 300, title, thumb, -1, -1, -1};
}

FlowChartRow row(uint8_t phase, std::vector<Cell> cells) { return {phase, std::move(cells)}; }

// Progress lists of the sizes the game gives, with entries set by name.
struct Progress {
    // The lists of 576 are indexed by node number and the lists of 704 by flag number less 564.
    // All entries start at 0, so a fresh Progress has reached, known and passed nothing.
    FlowProgress p{std::vector<uint8_t>(576), std::vector<uint8_t>(576), std::vector<uint8_t>(704),
                   std::vector<uint8_t>(576), std::vector<uint8_t>(704)};
    // Sets the entry and then returns the object through the comma operator, so calls can be
    // chained. A chain on a temporary yields a reference to it, which is fine as long as the
    // result is copied in the same expression, as the case tables do.
    Progress& reach(int32_t node) { return p.reached.at(node) = 1, *this; }
    Progress& know(int32_t node) { return p.known.at(node) = 1, *this; }
    // Flag lists start at flag 564: flag 600 sets entry 36, and the last flag that fits is 1267. A
    // flag below 564 gives a negative index, which turns into a huge one, so at() throws instead
    // of writing out of bounds.
    Progress& pass(int32_t flag) { return p.passed.at(flag - 564) = 1, *this; }
    Progress& route(int32_t node) { return p.route_reached.at(node) = 1, *this; }
    Progress& route_pass(int32_t flag) { return p.route_passed.at(flag - 564) = 1, *this; }
};

// The defaults give the in-game view in the non-English layout. Passing replay as true gives the
// overview, which selects nodes by other rules.
FlowGrid layout(const std::vector<FlowChartRow>& table, const Progress& progress, bool replay = false,
                bool english = false) {
    return build_flowchart_layout(table, progress.p, replay, english);
}

// Returns the table index of each row the layout kept, in grid order. Grid and table indexes part
// as soon as a row is dropped: {1} means that table row 1 became grid row 0.
std::vector<uint64_t> kept_rows(const FlowGrid& grid) {
    std::vector<uint64_t> out;
    for (const FlowRow& r : grid.rows) out.push_back(r.table_row);
    return out;
}

// The first rows the title's chart begins with.
std::vector<FlowChartRow> opening_rows() {
    // Negative node numbers, such as -528 in the second row, are links to the node of that number.
    // The tests below treat them differently from node cells.
    return {
        row(0, {{485, -1, -1, 260, 0, 385, 484, 397, 914}}),
        row(0, {{-528, 3, 1170, -1, -1, -1, -1, -1, -1}}),
        row(1, {{1, 3, 1180, 300, 1, 0, 0, 398, 915}}),
        row(1, {{48, 5, 605, 324, 1, 2, 47, 422, 939},
                {49, 11, 606, 302, 1, 1, 48, 400, 917},
                {50, 9, 607, 325, 1, 14, 49, 423, 940}}),
    };
}

// An empty chart is still a valid grid: it has no rows and no nodes, a scroll limit of 0, and just
// the two background pieces that close the chart.
TEST(FlowchartLayout, WithoutProgressNoRowStaysAndTheChartStillCloses) {
    const FlowGrid grid = layout(opening_rows(), Progress{});
    EXPECT_TRUE(grid.rows.empty());
    EXPECT_TRUE(grid.nodes.empty());
    // The closing strip lies 8 below the end of the rows. With no rows that end is 0, hence y 8;
    // the middle piece fills the 11 above.
    const std::vector<FlowSprite> expected = {
        {FlowAtlas::BgMiddle, {0, 0, 1440, 11}, {0, 0, 1440, 1}, 460},
        {FlowAtlas::BgUnder, {0, 8, 1440, 5}, {0, 0, 1440, 5}, 450},
    };
    EXPECT_EQ(grid.sprites, expected);
    EXPECT_EQ(grid.max_scroll, 0.0f);

    // The chart's first rows are of phase 0: no header above them.
    const FlowGrid first = layout(opening_rows(), Progress{}.reach(485));
    // Only node 485 is reached, so the link row and both phase 1 rows drop out and table row 0
    // stays alone.
    EXPECT_EQ(kept_rows(first), std::vector<uint64_t>{0});
    EXPECT_TRUE(first.phase_tops.empty());
    // A row's y is the top of its node frames, 4 below the top of its 56-high band. A phase header
    // would add another 13.
    EXPECT_EQ(first.row_y, std::vector<float>{4});
}

// A reached node keeps its row. Without one, passed flags on empty cells or links may still keep
// it, depending on what stands beside, above and below. Each case changes one of these conditions.
TEST(FlowchartLayout, RowsStayByTheirReachedCellsAndLinkCells) {
    struct Case {
        const char* name;
        std::vector<FlowChartRow> table;
        Progress progress;
        std::vector<uint64_t> kept;
    };
    // Taking the link cases: row 1 links to node 9. If row 0 holds an unreached node 9, nothing is
    // kept, but if row 0 holds node 5 instead, row 1 stays. Once node 9 is reached and stands
    // right above, identical link rows running to the end of the phase or table are dropped,
    // giving {0}, while a row below with flag 602 in place of 600 saves row 1, giving {0, 1}.
    const std::vector<Case> cases = {
        {"one reached cell", {row(1, {cell(1)})}, Progress{}.reach(1), {0}},
        {"a flagged empty cell alone", {row(1, {cell(0, 3, 600)})}, Progress{}.pass(600), {0}},
        {"a flagged empty cell beside an unreached node", {row(1, {cell(0, 3, 600), cell(2)})},
         Progress{}.pass(600), {}},
        {"two flagged empty cells", {row(1, {cell(0, 3, 600), cell(0, 3, 601)})},
         Progress{}.pass(600).pass(601), {}},
        {"a flagged empty cell beside a reached node", {row(1, {cell(0, 3, 600), cell(2)})},
         Progress{}.pass(600).reach(2), {0}},
        // A link in row 0 counts; later, an unreached target counts unless it stood right above.
        {"a link in row 0 beside a flagged cell", {row(0, {cell(-9, 3, 600), cell(0, 3, 601)})},
         Progress{}.pass(600).pass(601), {0}},
        {"an unreached link target elsewhere", {row(1, {cell(5)}), row(1, {cell(-9, 3, 600), cell(0, 3, 601)})},
         Progress{}.pass(600).pass(601), {1}},
        {"an unreached link target above", {row(1, {cell(9)}), row(1, {cell(-9, 3, 600), cell(0, 3, 601)})},
         Progress{}.pass(600).pass(601), {}},
        {"a reached link target not above", {row(1, {cell(5)}), row(1, {cell(-9, 3, 600), cell(0, 3, 601)})},
         Progress{}.reach(9).pass(600).pass(601), {1}},
        // A reached target right above: the scan of the rows below decides.
        {"the same link repeated to the phase's end",
         {row(1, {cell(9)}), row(1, {cell(-9, 3, 600), cell(0, 3, 601)}),
          row(1, {cell(-9, 3, 600), cell(0, 3, 601)}), row(2, {cell(7), cell(8)})},
         Progress{}.reach(9).pass(600).pass(601), {0}},
        {"a row below differing in its flag",
         {row(1, {cell(9)}), row(1, {cell(-9, 3, 600), cell(0, 3, 601)}), row(1, {cell(-9, 3, 602)})},
         Progress{}.reach(9).pass(600).pass(601), {0, 1}},
        {"a row below without that column",
         {row(1, {cell(0), cell(9)}), row(1, {cell(0, 3, 601), cell(-9, 3, 600)}), row(1, {cell(3)})},
         Progress{}.reach(9).pass(600).pass(601), {0, 1}},
        {"the same link down to the table's end",
         {row(1, {cell(9)}), row(1, {cell(-9, 3, 600), cell(0, 3, 601)}),
          row(1, {cell(-9, 3, 600), cell(0, 3, 601)})},
         Progress{}.reach(9).pass(600).pass(601), {0}},
    };
    // Each case is laid out in the in-game view, and its name is printed on failure because the
    // row lists alone would not tell which one broke.
    for (const Case& c : cases) EXPECT_EQ(kept_rows(layout(c.table, c.progress)), c.kept) << c.name;
}

// Index 0 yields two title sprites, the one cut at y 48 and then the one at y 8. One further title
// may follow, here index 3 from the same row; indexes 2, 5 and 7 in later cells are left out.
TEST(FlowchartLayout, ATitleIndexZeroShowsTwoTitlesAndAtMostOneMore) {
    const std::vector<FlowChartRow> table = {
        row(1, {cell(1, -1, 600, 0), cell(2, -1, 601, 3)}),
        row(1, {cell(3, -1, 602, 2), cell(4, -1, 603, 5)}),
        row(1, {cell(5, -1, 604, 7)}),
    };
    // Every flag in the table is passed, so the missing titles are dropped by the limit on their
    // number and not for want of progress.
    const Progress progress = Progress{}.pass(600).pass(601).pass(602).pass(603).pass(604);
    struct Case {
        bool english;
        float x;
        FlowRect first, zero, third;
    };
    // In the first layout the source rows are 40 apart, so index 3 is cut at 8 + 4 * 40 = 168. The
    // English sheet is not spaced quite evenly (12, 52, 171), which is why its rectangles are
    // written out instead of computed.
    for (const Case& c : {Case{false, 208, {8, 48, 200, 32}, {8, 8, 200, 32}, {8, 168, 200, 32}},
                          Case{true, 2, {25, 52, 440, 30}, {25, 12, 440, 30}, {25, 171, 440, 30}}}) {
        const FlowGrid grid = layout(table, progress, false, c.english);
        // The list is indexed by phase, so a table whose only phase is 1 still has an empty entry
        // for phase 0. The assertion stops the test before the reads below could go past the end.
        ASSERT_EQ(grid.phase_titles.size(), 2u);
        EXPECT_TRUE(grid.phase_titles[0].empty());
        // The header puts the titles' top at 13.
        const std::vector<FlowSprite> expected = {
            {FlowAtlas::PhaseTitle, {c.x, 21, c.first.w, c.first.h}, c.first, 430},
            {FlowAtlas::PhaseTitle, {c.x, 53, c.zero.w, c.zero.h}, c.zero, 430},
            {FlowAtlas::PhaseTitle, {c.x, 85, c.third.w, c.third.h}, c.third, 430},
        };
        // Destinations start 8 below the titles' top, 13 + 8 = 21, and step by 32 in both layouts,
        // even though the English titles are only 30 high.
        EXPECT_EQ(grid.phase_titles[1], expected) << "english " << c.english;
    }
}

// The same table and progress are laid out twice. In game a node must be on the current route and
// outside phase 0 to be selectable; in the overview it is enough that it was reached.
TEST(FlowchartLayout, NormalModeSelectsTheCurrentRouteOverviewEveryReachedNode) {
    const std::vector<FlowChartRow> table = {
        row(0, {cell(485, 3, 1170, -1, 385)}),
        row(1, {cell(1, 3, 1180, -1, 0)}),
        row(1, {cell(48, 3, 605, -1, 2), cell(49, 3, 606, -1, 1)}),
    };
    // Node 48 is reached but not on the route, and node 485 is on the route but in phase 0, so
    // each should be missing from the in-game list for its own reason. Flag 1180 on the route
    // supplies the current-route line.
    const Progress progress = Progress{}.reach(485).reach(1).reach(48).reach(49).pass(1170).pass(1180)
                                  .pass(605).pass(606).route(485).route(1).route(49).route_pass(1180);
    const auto entry_nodes = [](const FlowGrid& g) {
        std::vector<int32_t> out;
        for (const FlowNodeEntry& e : g.nodes) out.push_back(e.node);
        return out;
    };
    // Lines of the current route are drawn at depth 440 and known lines at 450, so counting by
    // depth tells the two apart.
    const auto current_lines = [](const FlowGrid& g) {
        return std::count_if(g.sprites.begin(), g.sprites.end(), [](const FlowSprite& s) { return s.depth == 440; });
    };

    const FlowGrid normal = layout(table, progress);
    // The extra parentheses around the vector are needed: the preprocessor does not see braces as
    // grouping, and the commas inside would split the macro's arguments.
    EXPECT_EQ(entry_nodes(normal), (std::vector<int32_t>{1, 49}));
    EXPECT_EQ(normal.rows[0].cells[0].kind, 0u);  // phase 0 is never selectable
    EXPECT_EQ(normal.rows[2].cells[1].kind, 1u);
    // The id is the cell's position in the node list, not its node number: the list is {1, 49}, so
    // node 49 has id 1.
    EXPECT_EQ(normal.rows[2].cells[1].id, 1);
    EXPECT_GT(current_lines(normal), 0);
    EXPECT_EQ(std::vector<bool>({normal.rows[0].row_open, normal.rows[1].row_open, normal.rows[2].row_open}),
              std::vector<bool>({true, true, true}));

    const FlowGrid overview = layout(table, progress, true);
    EXPECT_EQ(entry_nodes(overview), (std::vector<int32_t>{485, 1, 48, 49}));
    EXPECT_EQ(current_lines(overview), 0);
    // Rows are marked open only for the in-game view, where upward moves depend on it.
    EXPECT_FALSE(overview.rows[1].row_open);
    // An entry is its frame's corner: column 1 of the third row, under the phase header.
    EXPECT_EQ(overview.nodes[3].x, 534.0f);
    // Row 0 takes 56, the phase 1 header 13, row 1 another 56, and the frame sits 4 into its row:
    // 129. The x above is column 0 at 438 plus one column of 96.
    EXPECT_EQ(overview.nodes[3].y, 56 + 13 + 56 + 4.0f);
}

// One cell is varied while the row above and the neighbour stay the same, and only the picture or
// empty frame at depth 400 is compared.
TEST(FlowchartLayout, NodeAndLinkFramesFollowTheProgress) {
    struct Case {
        const char* name;
        Cell cell;
        Progress progress;
        std::vector<FlowSprite> frames;  // the depth-400 sprites
    };
    // The cell sits in column 0 of the second row (phase 1): frame (438, 73).
    const FlowRect empty{0, 0, 104, 64};
    // The frame's y is 13 for the header, 56 for the first row and 4 inside the second: 73. A
    // thumbnail is drawn one pixel inside the 104 by 64 frame, hence 439, 74 and 102 by 62. Its
    // source for index 25 is x 1 + 5 * 104 = 521 and y 1 + 64 = 65.
    const std::vector<Case> cases = {
        {"reached with thumbnail 25", cell(7, -1, -1, -1, 25), Progress{}.reach(7),
         {{FlowAtlas::Thumbnails, {439, 74, 102, 62}, {521, 65, 102, 62}, 400}}},
        {"reached without a thumbnail", cell(7), Progress{}.reach(7),
         {{FlowAtlas::EmptyFrame, {438, 73, 104, 64}, empty, 400}}},
        {"flagged but not reached", cell(7, -1, 700, -1, 25), Progress{}.pass(700),
         {{FlowAtlas::EmptyFrame, {438, 73, 104, 64}, empty, 400}}},
        {"link, target reached", cell(-40, 9, 700), Progress{}.pass(700).reach(40), {}},
        {"link, target known", cell(-40, 9, 700), Progress{}.pass(700).know(40), {}},
        {"link, target on the current route", cell(-40, 9, 700), Progress{}.pass(700).route(40), {}},
        {"link, target neither reached nor known", cell(-40, 9, 700), Progress{}.pass(700),
         {{FlowAtlas::EmptyFrame, {438, 73, 104, 64}, empty, 400}}},
        {"straight link", cell(-40, 3, 700), Progress{}.pass(700), {}},
    };
    for (const Case& c : cases) {
        Progress progress = c.progress;
        // Node 2 keeps the first row in every case. Without it the row would drop out and the
        // tested cell would move up, away from y 73.
        progress.reach(2);
        const FlowGrid grid = layout({row(1, {cell(2)}), row(1, {c.cell, cell(3)})}, progress);
        std::vector<FlowSprite> frames;
        // Node 2's own frame lies at y 17, so the bound of 60 removes it and leaves only frames of
        // the second row.
        for (const FlowSprite& s : grid.sprites)
            if (s.depth == 400 && s.dest.y > 60) frames.push_back(s);
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

// The limit is the chart's end less 962, never below 0 and reduced by 28 when it is not above
// 1050. One row of 56 is taken off as well when the chart ends with table row 276.
TEST(FlowchartLayout, TheScrollLimitLeavesTheLastScreenAndRowTwoSeventySixOut) {
    // `count` reached rows of phase 1 ending at table row `last` of a full-size table.
    const auto chart = [](size_t count, size_t last) {
        // Filler rows hold node 0, which is never marked reached, so they all drop out. The table
        // has 277 rows so that index 276 exists.
        std::vector<FlowChartRow> table(277, row(1, {cell(0)}));
        // Adding 1 keeps node numbers above 0, since 0 stands for an empty cell here. Counting up
        // from last + 1 - count makes exactly `count` rows: 40 rows ending at 275 start at 236.
        for (size_t k = last + 1 - count; k <= last; ++k) table[k] = row(1, {cell(int32_t(k % 500) + 1)});
        Progress progress;
        for (const FlowChartRow& r : table)
            if (r.cells[0][0] > 0) progress.reach(r.cells[0][0]);
        return layout(table, progress).max_scroll;
    };
    // Traced: 40 rows end at 13 + 40 * 56 + 8 = 2261, and 2261 - 962 = 1299; ending with row 276
    // gives 1299 - 56 = 1243. For 30 rows, 1701 - 962 = 739, less 28 is 711, less 56 is 655. Three
    // rows end at 189, far less than a screen, so the limit is 0.
    struct Case {
        size_t count, last;
        float limit;
    };
    // 40 rows end at 2261: v = 1299, beyond 1050 it stays whole; 30 rows: v = 739, less 28.
    for (const Case& c : {Case{40, 275, 1299}, Case{40, 276, 1243}, Case{30, 275, 711}, Case{30, 276, 655},
                          Case{3, 275, 0}, Case{3, 276, 0}})
        EXPECT_EQ(chart(c.count, c.last), c.limit) << c.count << " rows ending at " << c.last;
}

// Kinds 5, 8, 10 and 11 are junctions that lose the arms whose neighbours are not shown. Kinds 9
// and 3 come back unchanged whatever surrounds them.
TEST(FlowchartLayout, JoiningLineKindsFollowTheirNeighbours) {
    // Cell (1, 1) of kind `kind` between cells 0 and 2; the row above holds node 10.
    struct Case {
        int32_t kind;
        bool above, left, right, self;
        int32_t expected;
    };
    // For example, kind 5 with everything but the node above becomes 4, with the node above and
    // its own target but no right neighbour becomes 3, and with the node above and the right
    // neighbour but not its own target becomes 2.
    const std::vector<Case> cases = {
        {5, false, true, true, true, 4},    {5, true, false, false, true, 3},  {5, true, false, false, false, 5},
        {5, true, false, true, true, 5},    {5, true, false, true, false, 2},  {8, false, true, true, true, 7},
        {8, true, true, true, false, 8},    {8, true, true, false, false, 6},  {8, true, false, true, true, 2},
        {8, true, false, false, true, 8},   {10, false, true, true, true, 9},  {10, true, true, false, true, 10},
        {10, true, true, false, false, 6},  {10, true, false, true, true, 3},  {10, true, false, true, false, 10},
        {11, true, true, true, false, 7},   {11, false, true, true, true, 11}, {11, true, true, false, true, 9},
        {11, true, false, true, true, 4},   {11, true, false, false, true, 11}, {9, false, false, false, false, 9},
        {3, true, true, true, true, 3},
    };
    // Both passes must resolve alike, each from its own lists: the known pass reads reached nodes,
    // the current pass those on the route.
    for (const FlowPass pass : {FlowPass::Known, FlowPass::Current}) {
        for (const Case& c : cases) {
            FlowGrid grid;
            // Grid and progress are made anew for each case, so marks from the case before cannot
            // leak into this one.
            grid.progress = Progress{}.p;
            grid.rows.resize(3);  // a last row below, so a link's self is its target's
            grid.rows[0].cells = {FlowCell{.def = cell(0)}, FlowCell{.def = cell(10)}};
            // The middle cell is a link to node 11, so setting entry 11 decides `self`. Flags 600
            // to 602 are not passed, which leaves the marks set below as the only difference
            // between cases.
            grid.rows[1].cells = {FlowCell{.def = cell(0, 3, 600)}, FlowCell{.def = cell(-11, c.kind, 601)},
                                  FlowCell{.def = cell(12, 3, 602)}};
            grid.rows[2].cells = {FlowCell{.def = cell(0)}};
            FlowProgress& p = grid.progress;
            // Must be a reference: a plain auto would copy the list, and the marks for above, self
            // and right would never reach the grid.
            auto& nodes = pass == FlowPass::Known ? p.reached : p.route_reached;
            nodes[10] = c.above;
            nodes[11] = c.self;
            // Left shows by its drawn line (its route), right by its node.
            if (pass == FlowPass::Known)
                grid.rows[1].cells[0].line_drawn = c.left;
            else
                grid.rows[1].cells[0].on_route = c.left;
            nodes[12] = c.right;
            EXPECT_EQ(resolve_flow_line_kind(grid, c.kind, 1, 1, pass), c.expected)
                << "pass " << int(pass) << " kind " << c.kind << " above " << c.above << " left " << c.left
                << " right " << c.right << " self " << c.self;
        }
    }
}

// Drawing relies on the order of the sprite list: greater depths come first, and sprites of equal
// depth must stay in the order they were placed, so a sort has to be stable.
TEST(FlowchartLayout, SpritesRunFromTheDeepestAndKeepTheirOrderWithinADepth) {
    const std::vector<FlowChartRow> table = {
        row(0, {cell(485, 3, 1170, -1, 385)}),
        row(1, {cell(1, 3, 1180, -1, 0), cell(2, 7, 1181), cell(-300, 9, 1182)}),
        row(1, {cell(48, 3, 605, -1, 2), cell(49, 3, 606, -1, 1)}),
    };
    // Knowing node 300 makes the link cell draw a branch piece instead of an empty frame, which
    // adds a second line sprite in the same cell.
    const Progress progress = Progress{}.reach(485).reach(1).reach(48).pass(1170).pass(1180).pass(1181)
                                  .pass(1182).pass(605).pass(606).route(1).route_pass(606).know(300);
    const FlowGrid grid = layout(table, progress);
    ASSERT_FALSE(grid.sprites.empty());
    // This checks only that depths descend. The order within one depth is checked by the full list
    // at depth 450 below.
    EXPECT_TRUE(std::is_sorted(grid.sprites.begin(), grid.sprites.end(),
                               [](const FlowSprite& a, const FlowSprite& b) { return a.depth > b.depth; }));
    // Depth 450 in placement order: the header's two strips, the known lines row by row,
    // the link's branch piece after its line, and the closing strip.
    std::vector<std::pair<FlowAtlas, FlowRect>> strip_and_lines;
    for (const FlowSprite& s : grid.sprites)
        if (s.depth == 450) strip_and_lines.emplace_back(s.atlas, s.dest);
    // A line starts 5 above its row's frame: frames at 4, 73 and 129 give -1, 68 and 124. The
    // 13-high piece at y 55 bridges the header between row 0, whose line ends at 55, and row 1.
    // The link's two pieces, 14 and 42 high, together fill one row of 56. The rows end at 181, so
    // the closing strip is at 189.
    const std::vector<std::pair<FlowAtlas, FlowRect>> expected = {
        {FlowAtlas::LineMerge, {438, -1, 96, 56}},   // row 0 (no header above it)
        {FlowAtlas::BgUnder, {0, 64, 1440, 5}},      {FlowAtlas::BgUpper, {0, 72, 1440, 5}},
        {FlowAtlas::LineMerge, {438, 68, 96, 56}},   {FlowAtlas::LineMerge, {438, 55, 96, 13}},
        {FlowAtlas::LineMerge, {534, 68, 96, 14}},   {FlowAtlas::LineMerge, {630, 68, 96, 14}},
        {FlowAtlas::LineMerge, {630, 82, 96, 42}},   {FlowAtlas::LineMerge, {438, 124, 96, 56}},
        {FlowAtlas::LineMerge, {534, 124, 96, 56}},  {FlowAtlas::BgUnder, {0, 189, 1440, 5}},
    };
    EXPECT_EQ(strip_and_lines, expected);
}

}  // namespace
}  // namespace ostrel::flow

namespace ostrel::ui {
namespace {

using flow::FlowCell;
using flow::FlowGrid;

// A grid drawn as text, one string per row: '1' a node cell, '.' a cell the cursor
// skips. Every cell lies on a known line (flag 600) and names no node.
FlowGrid text_grid(std::initializer_list<std::string_view> rows, bool replay = true) {
    // The lists get their full sizes but no marks. Flag 600 therefore counts as passed only once a
    // test sets entry 36 itself, and tests that follow lines do so.
    FlowGrid grid;
    grid.replay = replay;
    grid.progress = flow::FlowProgress{std::vector<uint8_t>(576), std::vector<uint8_t>(576), std::vector<uint8_t>(704),
                                       std::vector<uint8_t>(576), std::vector<uint8_t>(704)};
    for (std::string_view text : rows) {
        // The reference stays valid because no other row is added while this one is filled. Rows
        // may differ in length, which lets tests put a column past the end of a row.
        flow::FlowRow& row = grid.rows.emplace_back();
        for (const char ch : text) {
            FlowCell& cell = row.cells.emplace_back();
            cell.def = {0, -1, 600, -1, -1, -1, -1, -1, -1};
            cell.kind = ch == '1' ? 1 : 0;
        }
    }
    return grid;
}

// A sideways move first looks along its own row and only then at the rows next to it, the row
// below before the row above, and one column away before two.
TEST(FlowchartNavigation, SidewaysMovesTryTheirDiagonalsInOrder) {
    enum Dir { Right, Left };
    struct Case {
        const char* name;
        // The strings' backing array lives as long as the Case it initialises, which is why the
        // cases form a plain array. Copying them into a std::vector would leave this member
        // pointing at an array that is gone.
        std::initializer_list<std::string_view> rows;
        Dir dir;
        FlowPos from;
        std::optional<FlowPos> to;
    };
    // Positions are {column, row}. With nodes at column 1 both above and below, right from {0, 1}
    // gives {1, 2}, the lower one. Rightward diagonals stop at column 8: from 7 only 8 is tried,
    // not 9, and from 8 none. Leftward ones have no such bound, so 9 reaches 8, and they end at
    // column 0.
    const Case cases[] = {
        {"right along the row", {"1.1"}, Right, {0, 0}, FlowPos{2, 0}},
        {"right from 7 in a middle row reaches 8", {"........1", "........", "........"}, Right, {7, 1}, FlowPos{8, 0}},
        {"right from 7 never tries 9", {".........1", "........", ".........1"}, Right, {7, 1}, std::nullopt},
        {"right from 8 has no diagonal", {".........1", ".........", ".........1"}, Right, {8, 1}, std::nullopt},
        {"right: the row below first", {".1", "1", ".1"}, Right, {0, 1}, FlowPos{1, 2}},
        {"right: two columns on", {"..1", "1", "..."}, Right, {0, 1}, FlowPos{2, 0}},
        {"right in the top row goes below", {"1", "..1"}, Right, {0, 0}, FlowPos{2, 1}},
        {"right in the last row goes above", {"..1", "1"}, Right, {0, 1}, FlowPos{2, 0}},
        {"right in a single row stays", {"1", }, Right, {0, 0}, std::nullopt},
        {"left along the row, nearest first", {"11.1"}, Left, {3, 0}, FlowPos{1, 0}},
        {"left has no column limit", {"........1", "..........", "."}, Left, {9, 1}, FlowPos{8, 0}},
        {"left: the row below first", {"1", ".1", "1"}, Left, {1, 1}, FlowPos{0, 2}},
        {"left from column 1 tries one column", {"1", ".1", "."}, Left, {1, 1}, FlowPos{0, 0}},
        {"left from column 0 has no diagonal", {"1", "1", "1"}, Left, {0, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const FlowGrid grid = text_grid(c.rows);
        const auto to = c.dir == Right ? flow_move_right(grid, c.from[0], c.from[1])
                                       : flow_move_left(grid, c.from[0], c.from[1]);
        EXPECT_EQ(to, c.to) << c.name;
    }
}

// Columns 0 to 3 and columns 4 and up form two lanes. A narrow search stays in the lane it starts
// in, a wide one may cross.
TEST(FlowchartNavigation, TheNearestCellKeepsToItsLaneWhenNarrow) {
    struct Case {
        std::string_view row;
        int32_t from;
        bool wide;
        std::optional<int32_t> column;
    };
    // From column 5, a node in column 0 is found only by the wide search, while column 4 is in the
    // same lane and is found by the narrow one. At equal distance the right side wins: from 3 with
    // nodes at 1 and 5 the answer is 5.
    const Case cases[] = {
        {"..1......", 2, false, 2},             // the cell itself
        {".....1...", 2, false, std::nullopt},  // never column 4 or more from 2
        {".....1...", 2, true, 5},
        {"1........", 5, false, std::nullopt},  // never 0-3 from 5
        {"1........", 5, true, 0},
        {"....1....", 5, false, 4},
        {"....1...1", 6, false, 8},             // c + 2 before c - 2
        {".1...1...", 3, true, 5},
        {"1..1.....", 2, false, 3},             // c + 1 before c - 2
    };
    for (const Case& c : cases) {
        const FlowGrid grid = text_grid({c.row});
        EXPECT_EQ(flow_nearest_in_row(grid, c.from, 0, c.wide), c.column) << c.row << " from " << c.from;
    }
}

// A chart of branching lines that never reach a node: every cell of 200 rows splits
// right and up (and right and down). Each branch is followed once, so the search ends at
// once instead of walking every path.
TEST(FlowchartNavigation, ACraftedChartOfBranchesEndsItsSearchAtOnce) {
    // An empty text grid still brings progress lists of full size, which the flag set below needs.
    FlowGrid grid = text_grid({});
    for (int r = 0; r < 200; ++r) {
        flow::FlowRow& row = grid.rows.emplace_back();
        row.cells.resize(9);
        for (FlowCell& cell : row.cells) {
            cell.def = {0, -1, 600, -1, -1, -1, -1, -1, -1};
            cell.line_type = 2;
        }
    }
    // The lines must count as taken, or the search would stop at its first cell and the test would
    // prove nothing about branching.
    grid.progress.passed[600 - 564] = 1;
    const auto started = std::chrono::steady_clock::now();
    // Starting bottom left, a path to the far corner mixes 8 steps right with 199 steps up, which
    // can be ordered in about 7e13 ways. Only a search that remembers visited branches gets
    // through them.
    EXPECT_EQ(flow_move_up(grid, 0, 199), std::nullopt);
    EXPECT_EQ(flow_trace_up(grid, 0, 199), std::nullopt);
    // Kind 5 splits right and down, so the same chart now serves for the downward search from the
    // top row.
    for (flow::FlowRow& row : grid.rows)
        for (FlowCell& cell : row.cells) cell.line_type = 5;
    EXPECT_EQ(flow_move_down(grid, 0, 0), std::nullopt);
    // One bound covers all three searches. It is far more than they need, so that a slow machine
    // does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(FlowchartNavigation, DownInTheReplayViewFollowsTheReachedLines) {
    // From the node at (0, 0): the junction (0, 1) of node 50 leads right to node 20 at
    // (1, 1), or down to node 21 at (0, 2).
    for (const bool junction_open : {true, false}) {
        // Built inside the loop because the body changes flags and cells, and the second round
        // must start from an untouched grid.
        FlowGrid grid = text_grid({"1", "..", "."});
        grid.rows[1].cells[0].def[0] = -50;
        grid.rows[1].cells[0].line_type = 4;
        grid.rows[1].cells[1].def[0] = 20;
        grid.rows[2].cells[0].def[0] = 21;
        grid.progress.passed[600 - 564] = 1;
        grid.progress.reached[20] = grid.progress.reached[21] = 1;
        grid.progress.reached[50] = junction_open;
        // With node 50 reached, the junction's right arm is followed first and ends at node 20.
        // Otherwise only the way down remains and leads to node 21.
        EXPECT_EQ(flow_move_down(grid, 0, 0), (junction_open ? FlowPos{1, 1} : FlowPos{0, 2}));
        // A line not taken ends the trace at once; the reached node below still ends its own.
        grid.progress.passed[600 - 564] = 0;
        grid.rows[2].cells[0].kind = 1;
        // The answer no longer depends on the junction: no line can be followed, and the node cell
        // in column 0 of the last row is found in both rounds.
        EXPECT_EQ(flow_move_down(grid, 0, 0), (FlowPos{0, 2}));
    }
}

// In game an upward move may not cross a row that is not open, while a downward move may. Both
// accept only node cells on the current route.
TEST(FlowchartNavigation, TheInGameViewStopsUpwardsAtARowNotOpened) {
    FlowGrid grid = text_grid({"1", ".", "1"}, false);
    grid.rows[0].cells[0].def[0] = 5;
    grid.rows[2].cells[0].def[0] = 6;
    grid.progress.route_reached[5] = grid.progress.route_reached[6] = 1;
    // The middle row is left closed on purpose. It holds no node, yet it alone blocks the way up.
    grid.rows[0].row_open = grid.rows[2].row_open = true;
    EXPECT_EQ(flow_move_up(grid, 0, 2), std::nullopt);
    EXPECT_EQ(flow_move_down(grid, 0, 0), (FlowPos{0, 2}));
    grid.rows[1].row_open = true;
    EXPECT_EQ(flow_move_up(grid, 0, 2), (FlowPos{0, 0}));
    // A node cell off the current route is passed over.
    grid.progress.route_reached[6] = 0;
    EXPECT_EQ(flow_move_down(grid, 0, 0), std::nullopt);
}

// The view moves only when the cursor's row comes within 2 of the top or more than 966 below it,
// and it then shows the neighbouring row too, if there is one.
TEST(FlowchartNavigation, TheViewFollowsTheCursorNearItsEdges) {
    test::UiFixture f;
    Ui& ui = *f.ui;
    struct Case {
        int32_t row;
        float view_top;
        std::optional<float> top;  // none: no scroll
    };
    // Traced: row 2 at 500 with top 499 is 1 away, so row 1 goes 4 below the top: 300 - 4 = 296.
    // At top 498 the distance is 2 and nothing moves. Row 4 at 1400 with top 433 is 967 away, so
    // row 5 goes to 966: 1600.5 - 966 = 634.5, stored as 634. At 434 the distance is exactly 966
    // and the view stays.
    const Case cases[] = {
        {2, 499, 296},          // within 2 of the top: the row above 4 below the top
        {2, 498, std::nullopt},
        {0, 99, 96},            // the top row itself
        {4, 433, 634},          // beyond 966: the row below 966 above
        {4, 434, std::nullopt},
        {5, 600, 634},          // the last row: itself
    };
    for (const Case& c : cases) {
        FlowGrid grid = text_grid({"1", "1", "1", "1", "1", "1"});
        grid.row_y = {100, 300, 500, 700, 1400, 1600.5f};
        for (size_t r = 0; r < grid.rows.size(); ++r) {
            // Ids and the node list must agree, because a cell's id is used as an index into that
            // list.
            grid.rows[r].cells[0].id = int64_t(r);
            grid.nodes.push_back({438, grid.row_y[r], int32_t(r + 1), {}});
        }
        // Far above every expected top, so the scroll limit does not affect these cases.
        grid.max_scroll = 2000;
        ui.flowchart_screen->flow_grid = std::move(grid);
        ui.flowchart_screen->flow_cursor = {0, c.row};
        ui.flowchart_screen->flow_view_top = c.view_top;
        ui.flow_scroll = {};
        // A current position unlike any view top shows that the scroll starts from where the chart
        // is drawn now, not from the old view top.
        ui.flow_scroll.current = 50;
        ui.flowchart_screen->scroll_to_cursor(ui, true);
        EXPECT_EQ(ui.flowchart_screen->flow_focus_y, ui.flowchart_screen->flow_grid->row_y[size_t(c.row)]);
        if (c.top) {
            EXPECT_EQ(ui.flowchart_screen->flow_view_top, *c.top) << "row " << c.row;
            EXPECT_EQ(ui.flow_scroll.target, *c.top);
            EXPECT_EQ(ui.flow_scroll.start, 50.0f);
            EXPECT_EQ(ui.flow_scroll.elapsed_ms, 0.0f);
        } else {
            EXPECT_EQ(ui.flowchart_screen->flow_view_top, c.view_top) << "row " << c.row;
            // An elapsed time other than 0 shows that no new scroll was started, as starting one
            // resets it.
            EXPECT_EQ(ui.flow_scroll.elapsed_ms, 166.66667f);
        }
    }
    // Scrolled by hand, the view stays.
    ui.flow_manual_scroll = true;
    // The same cursor and view top moved the view to 296 in the first case.
    ui.flowchart_screen->flow_view_top = 499;
    ui.flowchart_screen->flow_cursor = {0, 2};
    ui.flowchart_screen->scroll_to_cursor(ui, false);
    EXPECT_EQ(ui.flowchart_screen->flow_view_top, 499.0f);
}

// A chart of 30 rows of phase 1, one node each (node r + 1), node 7 also in rows 15 and 28.
std::vector<FlowChartRow> thirty_rows() {
    std::vector<FlowChartRow> table;
    for (int32_t r = 0; r < 30; ++r) {
        // Node 7 stands in rows 6, 15 and 28, so nodes 16 and 29 do not occur at all. Rows and
        // nodes otherwise differ by one, which exposes code that mixes them up.
        const int32_t node = r == 15 || r == 28 ? 7 : r + 1;
        table.push_back({1, {{node, 3, 600 + r, 400 + r, -1, -1, -1, -1, -1}}});
    }
    return table;
}

// In game the starting node comes from F110, in the replay view from the argument. With no node
// given, or one not in the chart, the cursor starts at the top.
TEST(FlowchartNavigation, OpeningPutsTheCursorOnTheLowestCellOfItsNode) {
    struct Case {
        bool replay;
        int32_t f110;
        std::optional<int32_t> node;
        FlowPos cursor;
        float view_top;
    };
    // Rows sit at 17 + 56 r; only row 28 (1585) lies beyond 966: row 29 goes to 966.
    const Case cases[] = {
        {false, 7, std::nullopt, {0, 28}, 675}, {false, -1, std::nullopt, {0, 0}, 0},
        {false, 300, std::nullopt, {0, 0}, 0},  {true, 7, 9, {0, 8}, 0},
        {true, -1, 7, {0, 28}, 675},            {true, 7, std::nullopt, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        test::UiFixture f;
        game::Game& game = *f.env.game;
        game.assets->title_tables.flowchart.rows = thirty_rows();
        for (int32_t node = 1; node <= 30; ++node) game::bitset_test_and_set(game.node_bits, uint64_t(node));
        game.set_var("F201", 0xFF);  // nodes 0-7 on the current route
        game.set_var("F202", 0xFF);
        game.set_var("F110", c.f110);
        open_flowchart(*f.ui, game, c.replay, c.node);
        const Ui& ui = *f.ui;
        ASSERT_TRUE(ui.screen.is<Screen::Flowchart>());
        EXPECT_EQ(ui.screen.get_if<Screen::Flowchart>()->replay, c.replay);
        EXPECT_EQ(ui.flowchart_screen->flow_cursor, c.cursor) << "F110 " << c.f110;
        EXPECT_EQ(ui.flowchart_screen->flow_view_top, c.view_top) << "F110 " << c.f110;
        // Opening puts the chart at its place at once; it does not scroll there from the top.
        EXPECT_EQ(ui.flow_scroll.current, c.view_top);
        EXPECT_EQ(flowchart_max_scroll(ui), 711.0f);
        // All thirty rows are kept here, so the cursor's row can index the grid directly.
        EXPECT_EQ(ui.focus, SavedFocus::at(uint64_t(ui.flowchart_screen->flow_grid->rows[size_t(c.cursor[1])].cells[0].id)));
    }
}

TEST(FlowchartNavigation, ConfirmingANodeInGameJumpsIntoItsScene) {
    test::UiFixture f;
    game::Game& game = *f.env.game;
    game.assets->title_tables.flowchart.rows = thirty_rows();
    // Row r carries scene 400 + r, so row 4 has scene 404. Placing it at index 2 makes the scene's
    // index differ from both the row and the node.
    game.assets->exe_tables.scene_ids[2] = 404;  // row 4's scene
    // Only node 5 is reached, so table row 4 becomes grid row 0.
    game::bitset_test_and_set(game.node_bits, 5);
    game.set_var("F201", 1 << 5);
    game.set_var("F110", 5);
    open_flowchart(*f.ui, game, false, std::nullopt);
    ASSERT_EQ(f.ui->flowchart_screen->flow_cursor, (FlowPos{0, 0}));  // the only kept row
    EXPECT_EQ(f.ui->flowchart_screen->focused_kind(), 1u);
    const std::vector<HitTarget> targets = hit_targets(*f.ui, game);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].action, UiAction::flowchart_node(5));

    // Choosing a node only asks; the jump itself happens when the question is answered.
    f.ui->select_flowchart_node(game, *f.env.renderer);
    const ConfirmAction* question = f.ui->screen.get_if<Screen::Confirm>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->kind, ConfirmAction::FlowchartJump);
    // The question has to carry the table row, since the grid row is 0 here and would name another
    // scene in the table.
    EXPECT_EQ(question->value, 4u);  // the table row
    f.ui->run_confirm_action(game, *f.env.renderer, *question);
    EXPECT_TRUE(f.ui->screen.is<Screen::Game>());
    // The row's scene 404 is looked up in the scene id list, where it stands at index 2.
    EXPECT_EQ(game.scene_index, 2u);
    EXPECT_EQ(game.var("F110"), 5);

    // Outside the grid nothing is under the cursor.
    f.ui->flowchart_screen->flow_cursor = {3, 0};
    EXPECT_EQ(f.ui->flowchart_screen->focused_kind(), 0u);
    // The only row has a single cell, so column 3 is past its end and yields no cell instead of a
    // read out of bounds.
    EXPECT_FALSE(f.ui->flowchart_screen->cursor_cell());
}

TEST(FlowchartNavigation, TheExtrasOpenTheChartWhenTheRecordsAllowIt) {
    struct Case {
        const char* name;
        bool second_set_bit;
        int32_t f201, f110;
        bool first_list, available;
    };
    // The second group tries the upper edge: 557 still lies inside the closed range, while 532 is
    // just below it. F201 is 2 there, which is bit 1 alone.
    const Case cases[] = {
        {"second set bit 1", true, 0, 0, true, true},
        {"no second set bit", false, 0, 0, true, false},
        {"F201 bit 1, F110 outside 533-557", false, 2, 532, false, true},
        {"F201 bit 1, F110 inside", false, 2, 557, false, false},
    };
    for (const Case& c : cases) {
        test::UiFixture f;
        game::Game& game = *f.env.game;
        if (c.second_set_bit) game::bitset_test_and_set(game.ending_bits, 1);
        game.set_var("F201", c.f201);
        game.set_var("F110", c.f110);
        EXPECT_EQ(f.ui->flowchart_available(game, c.first_list), c.available) << c.name;
        // The extras ask by the records; the story's variables are the in-game test.
        if (!c.first_list) continue;
        f.ui->screen = Screen::Gallery{};
        f.ui->run_action(game, *f.env.renderer, UiAction::of(UiAction::OpenFlowchart));
        EXPECT_EQ(f.ui->screen.is<Screen::Flowchart>(), c.available) << c.name;
        // The notice must appear exactly when the chart does not open, so this compares two truths
        // instead of testing only the refusal.
        EXPECT_EQ(f.ui->notice.message == 1496, !c.available) << c.name;
    }
}

TEST(FlowchartNavigation, AMoveStepsTheCursorScrollsAndFocuses) {
    test::UiFixture f;
    Ui& ui = *f.ui;
    // The first number is the vertical step and the second the sideways one, so 1, 0 means down
    // and 1, 1 means down and right.
    ui.flowchart_screen->move(ui, 1, 0);  // without a chart: nothing
    EXPECT_EQ(ui.flowchart_screen->flow_cursor, (FlowPos{0, 0}));
    EXPECT_EQ(ui.flowchart_screen->focused_kind(), 0u);

    FlowGrid grid = text_grid({"1.1", "1"});
    grid.rows[0].cells[2].id = 1;
    grid.rows[1].cells[0].id = 2;
    // The nodes stand in id order: entry 1 is the cell in column 2 and entry 2 the one in the
    // lower row, matching the ids set above.
    grid.nodes = {{438, 4, 1, {}}, {630, 4, 2, {}}, {438, 1200, 3, {}}};
    grid.row_y = {4, 1200};
    grid.max_scroll = 300;
    ui.flowchart_screen->flow_grid = std::move(grid);
    ui.flowchart_screen->move(ui, 1, 1);  // right wins over down
    EXPECT_EQ(ui.flowchart_screen->flow_cursor, (FlowPos{2, 0}));
    EXPECT_EQ(ui.focus, SavedFocus::at(1));
    ui.flowchart_screen->move(ui, 1, 0);
    EXPECT_EQ(ui.flowchart_screen->flow_cursor, (FlowPos{0, 1}));
    EXPECT_EQ(ui.focus, SavedFocus::at(2));
    // The node lies beyond 966: the last row goes 966 below the top, within the limit.
    EXPECT_EQ(ui.flowchart_screen->flow_view_top, 234.0f);
    EXPECT_EQ(ui.flow_scroll.target, 234.0f);
    EXPECT_EQ(ui.flow_scroll.elapsed_ms, 0.0f);
    ui.flowchart_screen->move(ui, 1, 0);  // nothing below: nothing changes
    EXPECT_EQ(ui.flowchart_screen->flow_cursor, (FlowPos{0, 1}));
}

TEST(FlowchartNavigation, ThePointerOverANodePutsTheCursorOnThatNode) {
    test::UiFixture f;
    game::Game& game = *f.env.game;
    game.assets->title_tables.flowchart.rows = thirty_rows();
    for (int32_t node = 1; node <= 30; ++node) game::bitset_test_and_set(game.node_bits, uint64_t(node));
    Ui& ui = *f.ui;
    // In the replay view every reached node is listed, so each of the thirty rows offers a target
    // and no route variables are needed.
    open_flowchart(ui, game, true, std::nullopt);
    ui.screen_fade = 1.0f;
    const std::vector<HitTarget> targets = hit_targets(ui, game);
    ASSERT_GE(targets.size(), 10u);
    // Node numbers and list entries differ by one here (row r holds node r + 1): the
    // cursor must land on the node under the pointer, the one a click runs.
    for (const uint64_t i : {2u, 5u, 9u}) {
        SCOPED_TRACE(i);
        const HitTarget& t = targets[i];
        ASSERT_GT(t.height, 0.0f);
        // Aims at the centre of the target, so that rounding at its edges cannot change which node
        // is hit.
        ui.on_pointer_moved(game, t.x + t.width / 2, t.y + t.height / 2);
        EXPECT_EQ(ui.focus, SavedFocus::at(i));
        const flow::FlowCell* cell = flow_cell_at(*ui.flowchart_screen->flow_grid, ui.flowchart_screen->flow_cursor[0], ui.flowchart_screen->flow_cursor[1]);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->id, int64_t(i));
        // Entry 2 holds node 3, for example. Focus goes by the entry and the click by the node
        // number, and both must name the same cell.
        EXPECT_EQ(UiAction::flowchart_node(int16_t(ui.flowchart_screen->flow_grid->nodes[size_t(cell->id)].node)), t.action);
        EXPECT_EQ(ui.flowchart_screen->flow_focus_y, ui.flowchart_screen->flow_grid->nodes[i].y);
    }
}

TEST(FlowchartNavigation, TheSelectionFollowsTheRowsInViewAsTheChartScrolls) {
    test::UiFixture f;
    game::Game& game = *f.env.game;
    game.assets->title_tables.flowchart.rows = thirty_rows();
    for (int32_t node = 1; node <= 30; ++node) game::bitset_test_and_set(game.node_bits, uint64_t(node));
    // Each variable holds eight nodes, so these four cover nodes 0 to 31 and with them every node
    // in the thirty rows.
    for (const char* route : {"F201", "F202", "F203", "F204"}) game.set_var(route, 0xFF);  // every row open
    game.set_var("F110", 7);
    Ui& ui = *f.ui;
    open_flowchart(ui, game, false, std::nullopt);
    ASSERT_EQ(ui.flowchart_screen->flow_cursor, (FlowPos{0, 28}));
    ASSERT_GT(flowchart_max_scroll(ui), 0.0f);
    // Rows sit at 17 + 56 r. Scrolled to a top of `top` without moving the cursor, the
    // selection goes up while its row starts 994 or more below the top, down while it
    // starts 4 or more above it, one cursor sound for the whole move.
    struct Case {
        float top;
        int32_t from, row;
    };
    // Traced: at top 0, row 18 starts at 1025 and is left, while row 17 at 969 is less than 994
    // below and is kept. At top 300, row 5 starts at 297, only 3 above, and stays; at 302 it is 5
    // above, so row 6 is taken. At 711, row 12 at 689 is passed and row 13 at 745 is chosen.
    for (const Case c : {Case{0, 28, 17}, Case{297, 0, 5}, Case{300, 0, 5}, Case{302, 0, 6}, Case{711, 0, 13}}) {
        SCOPED_TRACE(c.top);
        ui.flowchart_screen->flow_cursor = {0, c.from};
        // Position and target are equal and the time is used up, so the scroll is at rest and the
        // update does not carry the chart away from the tested top.
        ui.flow_scroll.current = ui.flow_scroll.target = c.top;
        ui.flow_scroll.elapsed_ms = ui.flow_scroll.duration_ms;
        log::ScopedCapture capture;
        ui.update(game, *f.env.renderer, 16.666667f);
        EXPECT_EQ(ui.flowchart_screen->flow_cursor[1], c.row);
        const FlowCell* cell = flow_cell_at(*ui.flowchart_screen->flow_grid, ui.flowchart_screen->flow_cursor[0], ui.flowchart_screen->flow_cursor[1]);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(ui.focus, SavedFocus::at(uint64_t(cell->id)));
        EXPECT_EQ(ui.flowchart_screen->flow_focus_y, ui.flowchart_screen->flow_grid->nodes[size_t(cell->id)].y);
        // Moving from row 28 to row 17 takes eleven steps, yet the log may hold just one cursor
        // sound.
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{0});
        // Within the view nothing moves.
        log::ScopedCapture still;
        // A second update with the same scroll must change nothing; otherwise the selection would
        // creep on or the sound repeat every frame.
        ui.update(game, *f.env.renderer, 16.666667f);
        EXPECT_EQ(ui.flowchart_screen->flow_cursor[1], c.row);
        EXPECT_TRUE(game::test::played_system_sounds(still).empty());
    }
}

}  // namespace
}  // namespace ostrel::ui
