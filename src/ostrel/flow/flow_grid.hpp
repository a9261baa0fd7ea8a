#pragma once
// The first title's flowchart as the screen holds it once opened: the kept rows of the
// chart table with their cells, the selectable nodes, the sprites that draw the chart
// in its 1440-wide chart space (y grows downwards from 0), the phase titles and the
// scroll limit. Built by build_flowchart_layout (flow/flow_layout.hpp) and navigated
// by the flowchart screen's cursor.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel::flow {

// Flag ids name entry (id - 564) of the passed-route lists.
inline constexpr int32_t kFlowFlagIdBase = 564;

// The player's progress, one byte (0 or 1) per entry.
struct FlowProgress {
    std::vector<uint8_t> reached;        // by node number: reached in some play-through
    std::vector<uint8_t> known;          // by node number: the targets of link cells
    std::vector<uint8_t> passed;         // by flag id - 564: routes taken in some play-through
    std::vector<uint8_t> route_reached;  // by node number: the current play-through
    std::vector<uint8_t> route_passed;   // by flag id - 564: the current play-through
};

// Entry `index` of a progress list; an index outside the list reads clear.
inline bool flow_entry(const std::vector<uint8_t>& list, int64_t index) {
    return index >= 0 && uint64_t(index) < list.size() && list[size_t(index)] != 0;
}
// The entry of a flag id; ids below 564 read clear.
inline bool flow_flag(const std::vector<uint8_t>& list, int64_t flag_id) {
    return flag_id >= kFlowFlagIdBase && flow_entry(list, flag_id - kFlowFlagIdBase);
}

// The chart's atlases; a sprite keeps the index, kFlowAtlasNames the names.
enum class FlowAtlas : uint8_t { BgMiddle, BgUnder, BgUpper, PhaseTitle, Thumbnails, EmptyFrame, LineMerge };
inline constexpr std::array<std::string_view, 7> kFlowAtlasNames = {
    "flow_sam_bg_middle_fullhd", "flow_sam_bg_under_fullhd", "flow_sam_bg_upper_fullhd", "flow_phasetitle",
    "flow_thumb_all_nx",         "flow_sam_non",             "flow_line_merge"};

struct FlowRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const FlowRect&) const = default;
};

// One piece of an atlas placed in chart space; larger depths draw first.
struct FlowSprite {
    FlowAtlas atlas = FlowAtlas::BgMiddle;
    FlowRect dest;
    FlowRect source;
    int32_t depth = 0;
    bool operator==(const FlowSprite&) const = default;
};

// A node the cursor can select: its frame's top-left corner, its node and the cell's
// fields 7 to 9.
struct FlowNodeEntry {
    float x = 0, y = 0;
    int32_t node = 0;
    std::array<int32_t, 3> refs{};
};

// One cell of a kept row. Fields of `def` as the chart table gives them: node (0 empty,
// n a scene node, -n a link to node n placed elsewhere), line kind, flag id, scene id,
// phase-title index, thumbnail index and three node references.
struct FlowCell {
    std::array<int32_t, 9> def{};
    uint64_t kind = 0;  // 1: a selectable node whose entry is `nodes[id]`; 0 otherwise
    int64_t id = 0;
    int32_t line_type = -1;   // the kind the known-routes line drew, else the table's kind
    bool line_drawn = false;  // a known-routes line piece was drawn here
    bool on_route = false;    // the cell belongs to the current play-through

    int32_t node_ref() const { return def[0]; }
    int32_t line_id() const { return def[2]; }
    // What a jump from the cell enters: the node (stored in F110) and the scene id.
    int32_t jump_node() const { return def[0]; }
    int32_t jump_scene() const { return def[3]; }
};

struct FlowRow {
    std::vector<FlowCell> cells;
    uint64_t table_row = 0;
    uint8_t phase = 0;
    bool row_open = false;  // a cell of the row is on the current route
};

struct FlowGrid {
    std::vector<FlowRow> rows;
    FlowProgress progress;
    std::vector<FlowNodeEntry> nodes;  // in placement order
    std::vector<float> row_y;          // the frame top of each row
    std::vector<float> phase_tops;     // the upper strip of each phase header
    std::vector<std::vector<FlowSprite>> phase_titles;  // by phase
    std::vector<FlowSprite> sprites;   // by depth, largest first; equal depths in placement order
    float max_scroll = 0;
    bool replay = false;  // every reached node selectable, no current-route highlighting
};

}  // namespace ostrel::flow
