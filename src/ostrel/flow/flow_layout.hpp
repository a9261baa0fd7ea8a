#pragma once
// The flowchart built from the chart table and the player's progress: which rows stay,
// where they go, their node frames, line pieces and phase titles, and the scroll limit.

#include <cstdint>
#include <span>
#include <vector>

#include "assets/flowchart_tables.hpp"
#include "flow/flow_grid.hpp"

namespace ostrel::flow {

// The line passes: the routes of every play-through, then the current one.
enum class FlowPass : uint8_t { Known = 0, Current = 1 };

// The whole chart anew. `replay` builds the view of every play-through (every reached
// node selectable, no current route); `english` places the phase titles of the English
// atlas. The progress moves into the grid.
FlowGrid build_flowchart_layout(std::span<const FlowChartRow> table, FlowProgress progress, bool replay, bool english);

// Appends a sprite whose destination size is its source size.
void push_flow_sprite(std::vector<FlowSprite>& sprites, FlowAtlas atlas, FlowRect source, int32_t depth, float x,
                      float y);

// The line piece of cell (row, column) of kind `kind` on the row placed at `row_y`, with
// the pieces a phase start or a known link target adds.
void push_flow_line(FlowGrid& grid, size_t row, size_t column, bool phase_start, FlowPass pass, int32_t kind,
                    float row_y);

// The kind a joining line (5, 8, 10 or 11) draws, given which neighbours of cell (row,
// column) are shown on the pass; other kinds are drawn as they are.
int32_t resolve_flow_line_kind(const FlowGrid& grid, int32_t kind, size_t row, size_t column, FlowPass pass);

}  // namespace ostrel::flow
