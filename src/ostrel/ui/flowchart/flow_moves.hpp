#pragma once
// The flowchart cursor's moves over the grid: the four directions, the line tracers the
// replay view's vertical moves follow, and the searches they fall back on. A position
// is (column, row).

#include <array>
#include <cstdint>
#include <optional>

#include "flow/flow_grid.hpp"

namespace ostrel::ui {

using FlowPos = std::array<int32_t, 2>;

// The cell at (column, row); null outside the grid.
const flow::FlowCell* flow_cell_at(const flow::FlowGrid& grid, int32_t column, int32_t row);

std::optional<FlowPos> flow_move_right(const flow::FlowGrid& grid, int32_t column, int32_t row);
std::optional<FlowPos> flow_move_left(const flow::FlowGrid& grid, int32_t column, int32_t row);
std::optional<FlowPos> flow_move_up(const flow::FlowGrid& grid, int32_t column, int32_t row);
std::optional<FlowPos> flow_move_down(const flow::FlowGrid& grid, int32_t column, int32_t row);

// Follow the reached lines from (column, row) to the first reached cell: downwards
// (rightwards first, or leftwards), upwards, and upwards walking left along the row.
std::optional<FlowPos> flow_trace_down_right(const flow::FlowGrid& grid, int32_t column, int32_t row);
std::optional<FlowPos> flow_trace_down_left(const flow::FlowGrid& grid, int32_t column, int32_t row);
std::optional<FlowPos> flow_trace_up(const flow::FlowGrid& grid, int32_t column, int32_t row);
std::optional<FlowPos> flow_trace_up_left(const flow::FlowGrid& grid, int32_t column, int32_t row);

// The cursor cell of the row nearest to `column`, right before left at equal distance.
// Narrow, columns 0-3 and 4 onwards are separate lanes.
std::optional<int32_t> flow_nearest_in_row(const flow::FlowGrid& grid, int32_t column, int32_t row, bool wide);

// The first node cell (rows top to bottom, cells left to right) of node entry `id`.
std::optional<FlowPos> flow_find_node(const flow::FlowGrid& grid, int64_t id);

}  // namespace ostrel::ui
