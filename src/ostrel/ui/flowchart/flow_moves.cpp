/*
 * Finds where the flowchart cursor lands after one step in a direction, and which cell holds a
 * given node entry. Sideways moves scan the cursor's own row, then the neighbouring rows
 * diagonally. Vertical moves depend on `grid.replay`: in the replay view, mutually recursive
 * tracers follow passed lines from cell to cell until they meet a reached node, with a
 * nearest-cell search to fall back on; otherwise only nodes of the current route count. The
 * tracers call one another through `trace`, which consults a `TraceMemo` that lives for one move.
 * The grid is only read, and an empty result means no cell was found.
 */
#include "ui/flowchart/flow_moves.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace ostrel::ui {
namespace {

using flow::FlowCell;
using flow::FlowGrid;

// Columns run from 0 to 8. The diagonal moves stop here, and the memo below takes its row width
// from it.
constexpr int32_t kLastColumn = 8;

bool is_cursor_cell(const FlowCell* cell) { return cell && cell->kind != 0; }

// A node number counts as reached only inside the reached list, node 0 never.
bool node_reached(const FlowGrid& grid, int32_t node) { return node > 0 && flow::flow_entry(grid.progress.reached, node); }

// A junction stores its target as a negative number, so the test for a positive node keeps it from
// counting as a reached cell.
bool cell_reached(const FlowGrid& grid, const FlowCell* cell) { return cell && node_reached(grid, cell->node_ref()); }

bool line_reached(const FlowGrid& grid, const FlowCell& cell) {
    return flow::flow_flag(grid.progress.passed, cell.line_id());
}

// A junction's branch follows its target node.
bool junction_reached(const FlowGrid& grid, const FlowCell& cell) {
    return cell.node_ref() < 0 && node_reached(grid, -cell.node_ref());
}

// -1 for an empty grid, so a range check `r > last_row(grid)` then turns away row 0 as well.
int32_t last_row(const FlowGrid& grid) { return int32_t(grid.rows.size()) - 1; }

// The order of the candidates is their priority. One that lies off the grid, or past the end of a
// short row, is skipped, so callers need not check row widths.
std::optional<FlowPos> first_cursor_cell(const FlowGrid& grid, std::initializer_list<FlowPos> candidates) {
    for (const FlowPos& p : candidates)
        if (is_cursor_cell(flow_cell_at(grid, p[0], p[1]))) return p;
    return std::nullopt;
}

// The in-game view's vertical moves: the first node cell of the current play-through.
std::optional<int32_t> first_route_node(const FlowGrid& grid, int32_t row) {
    // The row is indexed unchecked, so callers must pass one that lies within the grid.
    const auto& cells = grid.rows[size_t(row)].cells;
    // Only odd kinds with a positive node number qualify, which is narrower than `is_cursor_cell`:
    // a cell of kind 2 can take the cursor in other moves but is passed over here.
    for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c].kind % 2 == 1 && cells[c].node_ref() > 0 &&
            flow::flow_entry(grid.progress.route_reached, cells[c].node_ref()))
            return int32_t(c);
    return std::nullopt;
}

// The tracers' searches branch at junctions; a (tracer, cell) that once found nothing
// finds nothing again, so each is followed at most once per search and a crafted chart
// cannot make a move's search grow beyond the grid's size.
enum Tracer : uint8_t { kDownRight, kDownLeft, kUp, kUpLeft, kTracers };

class TraceMemo {
public:
    explicit TraceMemo(const FlowGrid& grid) : rows_(grid.rows.size()), failed_(kTracers * rows_ * kColumns, 0) {}
    // A place outside the table reads as not failed and `mark` drops it, so such a cell is simply
    // traced again.
    bool failed(Tracer t, int32_t c, int32_t s) const {
        const size_t i = index(t, c, s);
        return i < failed_.size() && failed_[i] != 0;
    }
    void mark(Tracer t, int32_t c, int32_t s) {
        if (const size_t i = index(t, c, s); i < failed_.size()) failed_[i] = 1;
    }

private:
    static constexpr size_t kColumns = kLastColumn + 1;
    size_t index(Tracer t, int32_t c, int32_t s) const {
        if (c < 0 || s < 0 || size_t(c) >= kColumns || size_t(s) >= rows_) return failed_.size();
        // One block of rows per tracer. With 10 rows the table has 4 * 10 * 9 = 360 entries, and
        // kUp (2) at column 4, row 3 gets (2 * 10 + 3) * 9 + 4 = 211.
        return (size_t(t) * rows_ + size_t(s)) * kColumns + size_t(c);
    }
    // Must stay declared before `failed_`, whose size the constructor computes from it.
    size_t rows_;
    std::vector<uint8_t> failed_;
};

// Declared ahead because `trace` and the four tracers call each other.
std::optional<FlowPos> trace(const FlowGrid& grid, TraceMemo& memo, Tracer t, int32_t c, int32_t s);

}  // namespace

const FlowCell* flow_cell_at(const FlowGrid& grid, int32_t column, int32_t row) {
    if (row < 0 || column < 0 || size_t(row) >= grid.rows.size()) return nullptr;
    // Rows may differ in length, so the column is checked against its own row. The pointer refers
    // into the grid and lasts only while that row's cells stay in place.
    const auto& cells = grid.rows[size_t(row)].cells;
    return size_t(column) < cells.size() ? &cells[size_t(column)] : nullptr;
}

std::optional<FlowPos> flow_move_right(const FlowGrid& grid, int32_t c, int32_t r) {
    if (r < 0 || r > last_row(grid)) return std::nullopt;
    const int32_t width = int32_t(grid.rows[size_t(r)].cells.size());
    // A cell in the same row wins at any distance; the diagonals are tried only when the rest of
    // the row is empty.
    for (int32_t d = c + 1; d < width; ++d)
        if (is_cursor_cell(flow_cell_at(grid, d, r))) return FlowPos{d, r};
    // Diagonally, never beyond the last column; the row below before the row above.
    if (r == last_row(grid)) {
        if (r == 0) return std::nullopt;
        if (c + 2 <= kLastColumn) return first_cursor_cell(grid, {{c + 1, r - 1}, {c + 2, r - 1}});
        if (c + 1 <= kLastColumn) return first_cursor_cell(grid, {{c + 1, r - 1}});
        return std::nullopt;
    }
    if (c > kLastColumn - 1) return std::nullopt;
    // The last row was handled above, so row 1 exists here.
    if (r == 0) {
        if (c == kLastColumn - 1) return first_cursor_cell(grid, {{c + 1, 1}});
        return first_cursor_cell(grid, {{c + 1, 1}, {c + 2, 1}});
    }
    if (c == kLastColumn - 1) return first_cursor_cell(grid, {{c + 1, r + 1}, {c + 1, r - 1}});
    // The nearer column wins over the preferred row: from column 3, row 5 the order is (4, 6), (4,
    // 4), (5, 6), (5, 4).
    return first_cursor_cell(grid, {{c + 1, r + 1}, {c + 1, r - 1}, {c + 2, r + 1}, {c + 2, r - 1}});
}

std::optional<FlowPos> flow_move_left(const FlowGrid& grid, int32_t c, int32_t r) {
    if (r < 0 || r > last_row(grid)) return std::nullopt;
    // Mirrors `flow_move_right`: the same row first, then one and two columns to the left, with
    // the row below before the row above.
    for (int32_t d = c - 1; d >= 0; --d)
        if (is_cursor_cell(flow_cell_at(grid, d, r))) return FlowPos{d, r};
    if (c < 1) return std::nullopt;
    if (r == last_row(grid)) {
        if (r == 0) return std::nullopt;
        if (c >= 2) return first_cursor_cell(grid, {{c - 1, r - 1}, {c - 2, r - 1}});
        return first_cursor_cell(grid, {{c - 1, r - 1}});
    }
    if (r == 0) {
        if (c == 1) return first_cursor_cell(grid, {{c - 1, 1}});
        return first_cursor_cell(grid, {{c - 1, 1}, {c - 2, 1}});
    }
    if (c == 1) return first_cursor_cell(grid, {{c - 1, r + 1}, {c - 1, r - 1}});
    return first_cursor_cell(grid, {{c - 1, r + 1}, {c - 1, r - 1}, {c - 2, r + 1}, {c - 2, r - 1}});
}

std::optional<FlowPos> flow_move_down(const FlowGrid& grid, int32_t c, int32_t r) {
    const int32_t last = last_row(grid);
    // Outside the replay view the lines and the cursor's column play no part: the first route node
    // of the next row that has one is taken.
    if (!grid.replay) {
        for (int32_t s = r + 1; s <= last; ++s)
            if (const auto column = first_route_node(grid, s)) return FlowPos{*column, s};
        return std::nullopt;
    }
    // Shared by the traces of all rows below, so a dead end met from one row is not walked again
    // from the next.
    TraceMemo memo(grid);
    for (int32_t s = r + 1; s <= last; ++s) {
        // Starts one row below the cursor, because the tracer returns its starting cell when that
        // is reached and would otherwise give back the cursor itself.
        if (const auto traced = trace(grid, memo, kDownRight, c, s)) return traced;
        if (const auto column = flow_nearest_in_row(grid, c, s, false)) return FlowPos{*column, s};
    }
    // Only after every row has failed within the cursor's lane may the move cross to the other
    // lane. Doing this row by row would leave the lane although it continues further down.
    for (int32_t s = r + 1; s <= last; ++s)
        if (const auto column = flow_nearest_in_row(grid, c, s, true)) return FlowPos{*column, s};
    return std::nullopt;
}

std::optional<FlowPos> flow_move_up(const FlowGrid& grid, int32_t c, int32_t r) {
    if (r <= 0 || r > last_row(grid)) return std::nullopt;
    if (!grid.replay) {
        // The current play-through does not reach above a row it has not opened.
        for (int32_t s = r - 1; s >= 0; --s) {
            if (!grid.rows[size_t(s)].row_open) return std::nullopt;
            if (const auto column = first_route_node(grid, s)) return FlowPos{*column, s};
        }
        return std::nullopt;
    }
    TraceMemo memo(grid);
    // The trace starts in the cursor's own row, since `trace_up` looks at the cell above its
    // position; the nearest-cell search therefore takes row s - 1. No wide pass follows, so the
    // fallback stays in the lane.
    for (int32_t s = r; s >= 1; --s) {
        if (const auto traced = trace(grid, memo, kUp, c, s)) return traced;
        if (const auto column = flow_nearest_in_row(grid, c, s - 1, false)) return FlowPos{*column, s - 1};
    }
    return std::nullopt;
}

std::optional<int32_t> flow_nearest_in_row(const FlowGrid& grid, int32_t c, int32_t s, bool wide) {
    if (s < 0 || size_t(s) >= grid.rows.size()) return std::nullopt;
    if (is_cursor_cell(flow_cell_at(grid, c, s))) return c;
    const int32_t width = int32_t(grid.rows[size_t(s)].cells.size());
    int32_t low = 0, high = width - 1, reach = kLastColumn;
    // From column 5 the narrow search tries 6, 4, 7, 8 and never 3; from column 2 it tries 3, 1,
    // 0. In the left lane no two columns are more than 3 apart, hence the shorter reach.
    if (!wide && c >= 4) low = 4;
    if (!wide && c < 4) high = std::min(high, 3), reach = 3;
    for (int32_t d = 1; d <= reach; ++d)
        for (const int32_t column : {c + d, c - d})
            if (column >= low && column <= high && is_cursor_cell(flow_cell_at(grid, column, s))) return column;
    return std::nullopt;
}

static std::optional<FlowPos> trace_down_right(const FlowGrid& grid, TraceMemo& memo, int32_t c, int32_t s) {
    // Within a row the walk may turn from right to left but not back, and the row number never
    // falls, so the search ends.
    for (;;) {
        const FlowCell* cell = flow_cell_at(grid, c, s);
        if (!cell) return std::nullopt;
        if (cell_reached(grid, cell)) return FlowPos{c, s};
        if (!line_reached(grid, *cell)) return std::nullopt;
        switch (cell->line_type) {
        case 2:
        case 7: ++c; break;
        case 3:
        case 9: ++s; break;
        // One way only, with no second try: right if the junction's target is reached, otherwise
        // down.
        case 4:
            if (junction_reached(grid, *cell))
                ++c;
            else
                ++s;
            break;
        case 5:
        case 11:
            // The right branch is probed through `trace`, so a dead end there is remembered and
            // the walk can still go on downwards from this cell.
            if (const auto right = trace(grid, memo, kDownRight, c + 1, s)) return right;
            ++s;
            break;
        case 6:
        case 8: return trace(grid, memo, kDownLeft, c - 1, s);
        case 10:
            if (!junction_reached(grid, *cell)) return trace(grid, memo, kDownLeft, c - 1, s);
            ++s;
            break;
        default: return std::nullopt;
        }
    }
}

static std::optional<FlowPos> trace_down_left(const FlowGrid& grid, TraceMemo& memo, int32_t c, int32_t s) {
    for (;;) {
        const FlowCell* cell = flow_cell_at(grid, c, s);
        if (!cell) return std::nullopt;
        if (cell_reached(grid, cell)) return FlowPos{c, s};
        if (!line_reached(grid, *cell)) return std::nullopt;
        switch (cell->line_type) {
        case 7:
        case 8: --c; break;
        case 11:
            // Left comes first. If that fails, the walk continues in the row below, leftwards when
            // the junction's target is reached and rightwards first when it is not.
            if (const auto left = trace(grid, memo, kDownLeft, c - 1, s)) return left;
            if (!junction_reached(grid, *cell)) return trace(grid, memo, kDownRight, c, s + 1);
            ++s;
            break;
        case 3:
        case 4:
        case 5: return trace(grid, memo, kDownRight, c, s + 1);
        default: return std::nullopt;
        }
    }
}

static std::optional<FlowPos> trace_up(const FlowGrid& grid, TraceMemo& memo, int32_t c, int32_t s) {
    for (;;) {
        const FlowCell* cell = flow_cell_at(grid, c, s);
        if (!cell) return std::nullopt;
        // The cell above is tested before this cell's own line, so a reached node directly above
        // is found even if the line here was not passed. At row 0 the lookup gives null, which is
        // not reached.
        if (cell_reached(grid, flow_cell_at(grid, c, s - 1))) return FlowPos{c, s - 1};
        if (!line_reached(grid, *cell)) return std::nullopt;
        switch (cell->line_type) {
        case 2:
        case 5:
        case 8:
            if (const auto right = trace(grid, memo, kUp, c + 1, s)) return right;
            --s;
            break;
        case 3: --s; break;
        case 4:
        case 7: ++c; break;
        case 6:
            // Type 6 tries straight up before the left; type 10 below tries the left before going
            // up.
            if (const auto above = trace(grid, memo, kUp, c, s - 1)) return above;
            return trace(grid, memo, kUpLeft, c - 1, s);
        case 9: return trace(grid, memo, kUpLeft, c - 1, s);
        case 10:
            if (const auto left = trace(grid, memo, kUpLeft, c - 1, s)) return left;
            --s;
            break;
        case 11:
            if (const auto right = trace(grid, memo, kUp, c + 1, s)) return right;
            return trace(grid, memo, kUpLeft, c - 1, s);
        default: return std::nullopt;
        }
    }
}

static std::optional<FlowPos> trace_up_left(const FlowGrid& grid, TraceMemo& memo, int32_t c, int32_t s) {
    // Once column c is known to exist, each column from c down to 0 does too, so the loop can
    // dereference its cells unchecked.
    if (c < 0 || !flow_cell_at(grid, c, s)) return std::nullopt;
    for (int32_t d = c; d >= 0; --d) {
        const FlowCell& cell = *flow_cell_at(grid, d, s);
        // Unlike in `trace_up`, the line must have been passed before a node above it counts.
        if (!line_reached(grid, cell)) return std::nullopt;
        if (s > 0 && cell_reached(grid, flow_cell_at(grid, d, s - 1))) return FlowPos{d, s - 1};
        switch (cell.line_type) {
        case 7:
        case 11: continue;
        case 2:
        case 3:
        case 5: return trace(grid, memo, kUp, d, s - 1);
        case 8:
            // At column 0 this asks for column -1, which finds nothing, and the walk turns
            // upwards.
            if (const auto left = trace(grid, memo, kUpLeft, d - 1, s)) return left;
            return trace(grid, memo, kUp, d, s - 1);
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

std::optional<FlowPos> trace(const FlowGrid& grid, TraceMemo& memo, Tracer t, int32_t c, int32_t s) {
    if (memo.failed(t, c, s)) return std::nullopt;
    std::optional<FlowPos> found;
    switch (t) {
        case kDownRight: found = trace_down_right(grid, memo, c, s); break;
        case kDownLeft: found = trace_down_left(grid, memo, c, s); break;
        case kUp: found = trace_up(grid, memo, c, s); break;
        default: found = trace_up_left(grid, memo, c, s); break;
    }
    // Only the cell a trace started from is marked, not the ones its loop passed through.
    if (!found) memo.mark(t, c, s);
    return found;
}

}  // namespace

std::optional<FlowPos> flow_trace_down_right(const FlowGrid& grid, int32_t c, int32_t s) {
    // A fresh memo for each call: its entries hold only for the grid and progress they were
    // gathered from.
    TraceMemo memo(grid);
    return trace(grid, memo, kDownRight, c, s);
}

std::optional<FlowPos> flow_trace_down_left(const FlowGrid& grid, int32_t c, int32_t s) {
    TraceMemo memo(grid);
    return trace(grid, memo, kDownLeft, c, s);
}

std::optional<FlowPos> flow_trace_up(const FlowGrid& grid, int32_t c, int32_t s) {
    TraceMemo memo(grid);
    return trace(grid, memo, kUp, c, s);
}

std::optional<FlowPos> flow_trace_up_left(const FlowGrid& grid, int32_t c, int32_t s) {
    TraceMemo memo(grid);
    return trace(grid, memo, kUpLeft, c, s);
}

std::optional<FlowPos> flow_find_node(const FlowGrid& grid, int64_t id) {
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        const auto& cells = grid.rows[r].cells;
        // Kind 1 alone is accepted, so a cell of another kind with the same id is not mistaken for
        // the node.
        for (size_t c = 0; c < cells.size(); ++c)
            if (cells[c].kind == 1 && cells[c].id == id) return FlowPos{int32_t(c), int32_t(r)};
    }
    return std::nullopt;
}

}  // namespace ostrel::ui
