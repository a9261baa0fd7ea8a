/*
 * Turns the chart table and the player's progress into the grid that the flowchart screen draws
 * and navigates. build_flowchart_layout first copies the rows worth showing, then LayoutBuilder
 * walks them from top to bottom, moving a shared vertical position and adding titles, nodes and
 * lines cell by cell. Lines depend on marks left on cells placed earlier, so the order of rows,
 * columns and steps matters. At the end the sprites are sorted by depth and the scroll limit is
 * worked out.
 */
#include "flow/flow_layout.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/error.hpp"

namespace ostrel::flow {
namespace {

using CellDef = std::array<int32_t, 9>;

constexpr float kChartWidth = 1440;
constexpr float kFirstColumnX = 438, kColumnStep = 96;
// Rows are 56 apart, and a phase header pushes the rows below it down by another 13.
constexpr float kRowStep = 56, kHeaderStep = 13, kFrameOffset = 4;
constexpr float kTitleStep = 32, kTitleOffset = 8;
constexpr float kTitleXEnglish = 2, kTitleXOther = 208;
constexpr int32_t kMaxTitles = 3;
constexpr size_t kPhases = 16;
// Larger depths draw first, so the background band lies at the back, then strips and known lines,
// then current lines, titles and finally nodes on top.
constexpr int32_t kDepthMiddle = 460, kDepthStrip = 450, kDepthTitle = 430, kDepthNode = 400;
constexpr int32_t kDepthKnownLine = 450, kDepthCurrentLine = 440;
constexpr int32_t kThumbsPerRow = 20;
constexpr float kViewHeight = 1022;
constexpr uint64_t kLastTableRow = kFlowChartRows - 1;

constexpr FlowRect kStripSource{0, 0, 1440, 5};
constexpr FlowRect kEmptyFrameSource{0, 0, 104, 64};

// The phase titles' source rectangles by title index, and the second line of title 0.
constexpr FlowRect title_rect(float x, float y, bool english) {
    return english ? FlowRect{x, y, 440, 30} : FlowRect{x, y, 200, 32};
}
constexpr std::array<std::array<float, 2>, 30> kTitlesEnglish = {{
    {25, 52},   {25, 91},   {25, 131},  {25, 171},  {25, 211},  {25, 250},  {25, 290},  {25, 368},
    {25, 328},  {488, 12},  {488, 52},  {488, 91},  {488, 131}, {488, 211}, {488, 171}, {488, 290},
    {488, 328}, {488, 250}, {952, 12},  {488, 368}, {952, 52},  {952, 91},  {952, 131}, {952, 173},
    {952, 250}, {952, 211}, {952, 290}, {952, 328}, {25, 12},   {25, 12},
}};
constexpr std::array<std::array<float, 2>, 30> kTitlesOther = {{
    {8, 48},    {8, 88},    {8, 128},   {8, 168},   {8, 208},   {8, 248},   {8, 288},   {8, 368},
    {8, 328},   {216, 8},   {216, 48},  {216, 88},  {216, 128}, {216, 208}, {216, 168}, {216, 288},
    {216, 328}, {216, 248}, {424, 8},   {216, 368}, {424, 48},  {424, 88},  {424, 128}, {424, 168},
    {424, 248}, {424, 208}, {424, 288}, {424, 328}, {8, 8},     {8, 8},
}};
constexpr std::array<float, 2> kTitleZeroEnglish = {25, 12}, kTitleZeroOther = {8, 8};

// The line pieces: entries 0-12 for the known routes, 13-25 for the current route.
constexpr std::array<FlowRect, 26> kLinePieces = {{
    {9, 11, 96, 13},    {9, 11, 96, 42},    {9, 110, 96, 14},   {9, 11, 96, 56},    {9, 209, 96, 14},
    {9, 95, 96, 14},    {9, 136, 96, 14},   {9, 255, 96, 14},   {9, 160, 96, 14},   {9, 185, 96, 14},
    {9, 280, 96, 14},   {9, 233, 96, 14},   {0, 0, 4, 4},       {129, 11, 96, 13},  {129, 11, 96, 42},
    {129, 110, 96, 14}, {129, 11, 96, 56},  {129, 209, 96, 14}, {129, 95, 96, 14},  {129, 136, 96, 14},
    {129, 255, 96, 14}, {129, 160, 96, 14}, {129, 185, 96, 14}, {129, 281, 96, 14}, {129, 233, 96, 14},
    {0, 0, 4, 4},
}};
constexpr FlowRect kNoPiece{0, 0, 4, 4};
// The current route's pieces follow the 13 known ones in the same order: kind 4 is entry 4 when
// known and entry 17 when current.
constexpr int32_t kPassOffset = 13;

// Column 3 starts at 438 + 3 * 96 = 726. Line pieces are mostly 96 wide, the same as the step, so
// those of neighbouring columns meet without a gap.
float column_x(size_t column) { return kFirstColumnX + kColumnStep * float(column); }

// Links and empty cells do not count as reached, whatever the progress of a link's target.
bool is_reached(const FlowProgress& p, const CellDef& cell) { return cell[0] > 0 && flow_entry(p.reached, cell[0]); }

// Whether a flag-set link cell in column c of table row k > 0 makes its row count.
bool link_cell_counts(std::span<const FlowChartRow> table, size_t k, size_t c, const CellDef& cell,
                      const FlowProgress& p) {
    const int32_t target = -cell[0];
    const auto& above = table[k - 1].cells;
    const bool above_has = c < above.size();
    // A link to an unreached node counts unless the node itself stands directly above; a link
    // above to the same node does not prevent it.
    if (!flow_entry(p.reached, target)) return !(above_has && above[c][0] == target);
    if (!(above_has && std::abs(above[c][0]) == target)) return true;
    // The same link repeated straight below, down to the phase's end, does not count.
    for (size_t s = k + 1; s < table.size(); ++s) {
        const FlowChartRow& next = table[s];
        // Together with the equal-size test below, this keeps next.cells[c] in range. A row with
        // fewer than c cells ends the search before its phase is looked at, one with exactly c
        // cells only after.
        if (next.cells.size() < c) return true;
        if (next.phase > table[k].phase) return false;
        if (next.cells.size() == c) return true;
        if (next.cells[c][0] != cell[0] || next.cells[c][2] != cell[2]) return true;
    }
    return false;
}

// Decides from z, the cells that are reached or have their flag set, and n, those among them that
// count as content. A row without any such cell is dropped. With one, the row stays if that cell
// counts or is the row's only cell; with more, at least one must count. So a lone flagged empty
// cell keeps a one-cell row but not a three-cell row.
bool keeps_row(std::span<const FlowChartRow> table, size_t k, const FlowProgress& p) {
    const auto& cells = table[k].cells;
    int32_t z = 0, n = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        const CellDef& cell = cells[c];
        const bool reached = is_reached(p, cell);
        const bool flag = flow_flag(p.passed, cell[2]);
        if (!reached && !flag) continue;
        ++z;
        // Row 0 has no row above to compare with, so any flagged link in it counts; the k > 0 test
        // also guards the k - 1 read in link_cell_counts.
        if (reached || cell[0] > 0 || (k == 0 && cell[0] != 0) ||
            (k > 0 && cell[0] < 0 && link_cell_counts(table, k, c, cell, p)))
            ++n;
    }
    return (n > 0 && z > 1) || (z == 1 && (cells.size() == 1 || n == 1));
}

// Per phase: the title sprites placed and the last title index.
struct PhaseTitleState {
    int32_t count = 0;
    // Starts below 0 so that title 0 passes the ascending-index test in place_title.
    int32_t last = -1;
};

// Fills the sprite, node, title and position lists of a grid whose rows and progress are already
// set. It appends to those lists, so build is meant for one run per grid.
class LayoutBuilder {
public:
    LayoutBuilder(FlowGrid& grid, bool english) : grid_(grid), english_(english) {}

    void build() {
        for (size_t r = 0; r < grid_.rows.size(); ++r) place_row(r);
        close();
    }

private:
    const FlowProgress& progress() const { return grid_.progress; }

    void place_row(size_t r) {
        FlowRow& row = grid_.rows[r];
        // previous_phase_ starts at 0, so leading rows of phase 0 get no header and no phase_tops
        // entry.
        const bool phase_start = row.phase != previous_phase_;
        if (phase_start) {
            // Finishes the band of the phase above, so it must run before middle_top_ moves. With
            // one phase 0 row above, row_y_ is 56: the band covers 0 to 67, the strips sit at 64
            // and 72, the next band starts at 74 and the new row at 69.
            push_middle(row_y_ + kTitleOffset);
            push_flow_sprite(grid_.sprites, FlowAtlas::BgUnder, kStripSource, kDepthStrip, 0, row_y_ + 8);
            push_flow_sprite(grid_.sprites, FlowAtlas::BgUpper, kStripSource, kDepthStrip, 0, row_y_ + 16);
            middle_top_ = row_y_ + 18;
            grid_.phase_tops.push_back(row_y_ + 16);
            row_y_ += kHeaderStep;
            title_y_ = row_y_;
            titles_[row.phase] = {};
        }
        grid_.row_y.push_back(row_y_ + kFrameOffset);
        // Indexed by phase number, so a phase without kept rows leaves an empty list.
        if (grid_.phase_titles.size() <= row.phase) grid_.phase_titles.resize(size_t(row.phase) + 1);
        for (size_t c = 0; c < row.cells.size(); ++c) {
            place_title(row, c);
            // Has to precede the line steps: it sets on_route from the node, which
            // place_current_line reads and may later turn on through the flag.
            place_node(row, c);
            place_known_line(r, c, phase_start);
            if (!grid_.replay) place_current_line(r, c, phase_start);
        }
        row.row_open = std::any_of(row.cells.begin(), row.cells.end(), [](const FlowCell& c) { return c.on_route; });
        row_y_ += kRowStep;
        previous_phase_ = row.phase;
    }

    // The middle strip from the last header down to `bottom`.
    void push_middle(float bottom) {
        grid_.sprites.push_back({FlowAtlas::BgMiddle,
                                 {0, middle_top_, kChartWidth, bottom - middle_top_ + 3},
                                 {0, 0, kChartWidth, 1},
                                 kDepthMiddle});
    }

    void place_title(const FlowRow& row, size_t c) {
        const CellDef& cell = row.cells[c].def;
        const int32_t t = cell[4];
        PhaseTitleState& state = titles_[row.phase];
        // Titles appear in rising index order, within three slots per phase. Title 0 takes two
        // slots, so after titles 0 and 1 the phase is full. Title 0 can only come first, because
        // any earlier title leaves last at 0 or more.
        if (t < 0 || state.count >= kMaxTitles || t <= state.last || !flow_flag(progress().passed, cell[2])) return;
        const float x = english_ ? kTitleXEnglish : kTitleXOther;
        const auto& origins = english_ ? kTitlesEnglish : kTitlesOther;
        const FlowRect source = size_t(t) < origins.size() ? title_rect(origins[t][0], origins[t][1], english_)
                                                           : FlowRect{};
        auto& list = grid_.phase_titles[row.phase];
        push_flow_sprite(list, FlowAtlas::PhaseTitle, source, kDepthTitle, x, title_y_ + kTitleOffset);
        title_y_ += kTitleStep;
        if (t == 0) {
            const auto& zero = english_ ? kTitleZeroEnglish : kTitleZeroOther;
            push_flow_sprite(list, FlowAtlas::PhaseTitle, title_rect(zero[0], zero[1], english_), kDepthTitle, x,
                             title_y_ + kTitleOffset);
            title_y_ += kTitleStep;
            state = {state.count + 2, 0};
        } else {
            state = {state.count + 1, t};
        }
    }

    void place_node(FlowRow& row, size_t c) {
        FlowCell& cell = row.cells[c];
        const FlowProgress& p = progress();
        const int32_t node = cell.def[0];
        const bool reached = is_reached(p, cell.def);
        const bool flag = flow_flag(p.passed, cell.def[2]);
        const float x = column_x(c), y = row_y_ + kFrameOffset;
        if (node > 0 && (reached || flag)) {
            const int32_t thumb = cell.def[5];
            if (reached && thumb >= 0) {
                // Thumbnails sit in 104x64 tiles, 20 to a row, with a one-pixel border left out:
                // thumbnail 45 is column 5 of row 2, so its source starts at 521, 129. The
                // destination moves by one pixel as well to stay centred in the frame's area.
                const FlowRect source{float(thumb % kThumbsPerRow * 104 + 1), float(thumb / kThumbsPerRow * 64 + 1),
                                      102, 62};
                push_flow_sprite(grid_.sprites, FlowAtlas::Thumbnails, source, kDepthNode, x + 1, y + 1);
            } else {
                // Used for a node known only by its flag, and for a reached node without a
                // thumbnail.
                push_flow_sprite(grid_.sprites, FlowAtlas::EmptyFrame, kEmptyFrameSource, kDepthNode, x, y);
            }
            bool selectable = reached;
            if (!grid_.replay) {
                cell.on_route = flow_entry(p.route_reached, node);
                // Outside replay only nodes of the current play-through can be selected, and none
                // in phase 0.
                selectable = cell.on_route && row.phase != 0;
            }
            if (selectable) {
                cell.kind = 1;
                // Taken before the push, so that id is the index of the entry added next.
                cell.id = int64_t(grid_.nodes.size());
                grid_.nodes.push_back({x, y, node, {cell.def[6], cell.def[7], cell.def[8]}});
            }
        } else if (node < 0) {
            // A link whose target shows nowhere yet gets an empty frame.
            const int32_t target = -node;
            if (flag && !flow_entry(p.reached, target) && !flow_entry(p.known, target) && cell.def[1] != 3 &&
                (grid_.replay || !flow_entry(p.route_reached, target)))
                push_flow_sprite(grid_.sprites, FlowAtlas::EmptyFrame, kEmptyFrameSource, kDepthNode, x, y);
        }
    }

    // The kind a cell's line draws on a pass; none for no line.
    std::optional<int32_t> line_kind(size_t r, size_t c, FlowPass pass) const {
        const int32_t kind = grid_.rows[r].cells[c].def[1];
        if (kind < 0) return std::nullopt;
        if (kind == 5 || kind == 8 || kind == 10 || kind == 11) return resolve_flow_line_kind(grid_, kind, r, c, pass);
        return kind;
    }

    // The cell of the kept row above in column c, when there is one.
    const FlowCell* cell_above(size_t r, size_t c) const {
        if (r == 0 || c >= grid_.rows[r - 1].cells.size()) return nullptr;
        return &grid_.rows[r - 1].cells[c];
    }

    void place_known_line(size_t r, size_t c, bool phase_start) {
        FlowCell& cell = grid_.rows[r].cells[c];
        const FlowProgress& p = progress();
        if (!flow_flag(p.passed, cell.def[2])) return;
        const std::optional<int32_t> kind = line_kind(r, c, FlowPass::Known);
        if (!kind) return;
        if (*kind == 3 && cell.def[0] < 0) {
            // A straight link line continues a known line from the row above only.
            const FlowCell* above = cell_above(r, c);
            if (!above || !above->line_drawn) return;
            const int32_t n = above->def[0];
            if (!(n > 0 ? flow_entry(p.reached, n) : n < 0 && flow_entry(p.known, -n))) return;
        }
        push_flow_line(grid_, r, c, phase_start, FlowPass::Known, *kind, row_y_);
        // Read by the cell to the right and by the row below, so it is set only once a piece is
        // really drawn; the early returns leave line_type at the table's kind.
        cell.line_drawn = true;
        cell.line_type = *kind;
    }

    void place_current_line(size_t r, size_t c, bool phase_start) {
        FlowCell& cell = grid_.rows[r].cells[c];
        const FlowProgress& p = progress();
        if (!cell.on_route && !flow_flag(p.route_passed, cell.def[2])) return;
        const std::optional<int32_t> kind = line_kind(r, c, FlowPass::Current);
        bool draw = kind.has_value();
        if (draw && *kind == 3 && cell.def[0] < 0) {
            const FlowCell* above = cell_above(r, c);
            // A straight link line goes on only below a cell of the current route whose node, or
            // link target, was reached in this play-through.
            draw = above && above->def[0] != 0 && above->on_route &&
                   flow_entry(p.route_reached, std::abs(int64_t(above->def[0])));
        }
        if (draw) push_flow_line(grid_, r, c, phase_start, FlowPass::Current, *kind, row_y_);
        // Set even when no line was drawn: row_open, the right neighbour and the row below go by
        // the route, not by the piece.
        cell.on_route = true;
    }

    void close() {
        // Titles advance on their own and may reach lower than the rows. A first phase with one
        // row and three titles ends its rows at 69 but its titles at 109, so the chart ends at
        // 117.
        const float end_y = std::max(row_y_, title_y_) + 8;
        push_middle(end_y);
        push_flow_sprite(grid_.sprites, FlowAtlas::BgUnder, kStripSource, kDepthStrip, 0, end_y);
        // Strips and known lines share depth 450, so a stable sort is needed to keep their
        // placement order.
        std::stable_sort(grid_.sprites.begin(), grid_.sprites.end(),
                         [](const FlowSprite& a, const FlowSprite& b) { return a.depth > b.depth; });

        const float v = end_y + kRowStep + 4 - kViewHeight;
        // An end_y of 1500 gives v = 538 and a limit of 510. At 2100, v is 1138 and v - 28 still
        // exceeds the view height, so the limit stays 1138. Keeping the table's last row takes off
        // another 56, and a chart shorter than the view ends at 0.
        float limit = v - 28 > kViewHeight ? v : v - 28;
        if (!grid_.rows.empty() && grid_.rows.back().table_row == kLastTableRow) limit -= kRowStep;
        grid_.max_scroll = std::max(limit, 0.0f);
    }

    FlowGrid& grid_;
    bool english_;
    // row_y_ is the top of the row being placed, title_y_ the place of the phase's next title, and
    // middle_top_ the start of the band still open.
    float row_y_ = 0, title_y_ = 0, middle_top_ = 0;
    uint8_t previous_phase_ = 0;
    std::array<PhaseTitleState, kPhases> titles_{};
};

}  // namespace

FlowGrid build_flowchart_layout(std::span<const FlowChartRow> table, FlowProgress progress, bool replay,
                                bool english) {
    FlowGrid grid;
    // Moved in first, because keeps_row below reads the progress from the grid.
    grid.progress = std::move(progress);
    grid.replay = replay;
    grid.rows.reserve(table.size());
    // Filtering compares neighbouring rows of the table, while the layout later compares
    // neighbouring kept rows; the two differ wherever a row was dropped.
    for (size_t k = 0; k < table.size(); ++k) {
        if (!keeps_row(table, k, grid.progress)) continue;
        // The builder indexes its 16 title states by phase without a further check.
        OSTREL_CHECK(table[k].phase < kPhases, "flowchart row {} has phase {}", k, table[k].phase);
        FlowRow& row = grid.rows.emplace_back();
        row.table_row = k;
        row.phase = table[k].phase;
        row.cells.reserve(table[k].cells.size());
        for (const CellDef& def : table[k].cells) row.cells.push_back({.def = def, .line_type = def[1]});
    }
    // Every list at its largest at once: a cell places at most a node and two pieces
    // per line pass, a row at most a header's three strips.
    size_t cells = 0;
    for (const FlowRow& r : grid.rows) cells += r.cells.size();
    // The last 2 are the closing band and strip; phase titles go to their own lists. Ten rows of
    // four cells reserve 5 * 40 + 30 + 2 = 232.
    grid.sprites.reserve(5 * cells + 3 * grid.rows.size() + 2);
    grid.nodes.reserve(cells);
    grid.row_y.reserve(grid.rows.size());
    LayoutBuilder(grid, english).build();
    return grid;
}

// The destination takes the source's size, so nothing is scaled here; the middle band, stretched
// from a one-pixel source row, is therefore pushed directly.
void push_flow_sprite(std::vector<FlowSprite>& sprites, FlowAtlas atlas, FlowRect source, int32_t depth, float x,
                      float y) {
    sprites.push_back({atlas, {x, y, source.w, source.h}, source, depth});
}

void push_flow_line(FlowGrid& grid, size_t row, size_t column, bool phase_start, FlowPass pass, int32_t kind,
                    float row_y) {
    OSTREL_CHECK(kind >= 0, "flowchart line kind {} drawn", kind);
    const int32_t k = kind >= 26 ? 12 : kind;
    const int32_t offset = pass == FlowPass::Known ? 0 : kPassOffset;
    const auto piece = [&](int32_t index) { return index < int32_t(kLinePieces.size()) ? kLinePieces[index] : kNoPiece; };
    const int32_t depth = pass == FlowPass::Known ? kDepthKnownLine : kDepthCurrentLine;
    const float x = column_x(column);
    push_flow_sprite(grid.sprites, FlowAtlas::LineMerge, piece(k + offset), depth, x, row_y - 1);
    // Bridges the 13 pixels that a header inserts. With row_y 69 the line of the row above ends at
    // 55, this piece covers 55 to 68, and the row's own line starts at 68.
    if (k == 3 && phase_start) push_flow_sprite(grid.sprites, FlowAtlas::LineMerge, piece(offset), depth, x, row_y - 14);

    // A link's branch line runs on to its target when the target is known.
    const int32_t node = grid.rows[row].cells[column].def[0];
    if (node >= 0 || !(k == 4 || k == 5 || k == 9 || k == 10 || k == 11)) return;
    const FlowProgress& p = grid.progress;
    const bool known = flow_entry(p.known, -int64_t(node)) ||
                       (pass == FlowPass::Current && flow_entry(p.route_reached, -int64_t(node)));
    // The branch piece is 14 high and ends at row_y + 13; this one adds 42 and ends at row_y + 55,
    // just where the next row's line begins.
    if (known) push_flow_sprite(grid.sprites, FlowAtlas::LineMerge, piece(offset + 1), depth, x, row_y + 13);
}

// Picks the piece for the four kinds whose shape depends on what is shown around the cell; other
// kinds pass through. The known pass judges by all play-throughs, the current pass by the present
// one.
int32_t resolve_flow_line_kind(const FlowGrid& grid, int32_t kind, size_t row, size_t column, FlowPass pass) {
    if (kind != 5 && kind != 8 && kind != 10 && kind != 11) return kind;
    const FlowProgress& p = grid.progress;
    const bool known = pass == FlowPass::Known;
    const std::vector<uint8_t>& nodes = known ? p.reached : p.route_reached;
    const std::vector<uint8_t>& flags = known ? p.passed : p.route_passed;
    const auto& cells = grid.rows[row].cells;

    bool above = false;
    if (row > 0 && column < grid.rows[row - 1].cells.size()) {
        const int32_t n = grid.rows[row - 1].cells[column].def[0];
        above = n != 0 && flow_entry(nodes, std::abs(int64_t(n)));
    }
    const auto shown = [&](size_t c) {
        if (c >= cells.size()) return false;
        const FlowCell& cell = cells[c];
        // The left neighbour already carries its mark from this pass; the right one has not been
        // placed yet, so only the progress lists below can answer for it.
        if (known ? cell.line_drawn : cell.on_route) return true;
        return (cell.def[0] > 0 && flow_entry(nodes, cell.def[0])) || flow_flag(flags, cell.def[2]);
    };
    const bool left = column > 0 && shown(column - 1);
    const bool right = shown(column + 1);
    const int32_t n = cells[column].def[0];
    bool self = false;
    if (!known)
        self = n != 0 && flow_entry(p.route_reached, std::abs(int64_t(n)));
    else if (n < 0)
        self = flow_entry(p.reached, -int64_t(n)) || row + 1 == grid.rows.size();
    else if (n > 0)
        self = flow_entry(p.reached, n) || flow_flag(p.passed, cells[column].def[2]);

    // Kind 8 below a shown cell becomes 6 with only the left side shown, 2 with only the right,
    // and stays 8 with both or neither; with nothing above it is 7. Kind 11 tests the cell itself
    // instead of the one above.
    switch (kind) {
    case 5: return !above ? 4 : !right ? (self ? 3 : 5) : (self ? 5 : 2);
    case 8: return !above ? 7 : left ? (right ? 8 : 6) : (right ? 2 : 8);
    case 10: return !above ? 9 : left ? (self ? 10 : 6) : (self ? 3 : 10);
    default: return !self ? 7 : left ? (right ? 11 : 9) : (right ? 4 : 11);  // 11
    }
}

}  // namespace ostrel::flow
