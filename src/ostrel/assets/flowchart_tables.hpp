#pragma once
// The first title's flowchart data, read from the title tables (docs/title-tables.md):
// the chart rows the flowchart screen and the flowchart jump read, and the scene-node,
// target, edge and rule tables that the jump marks follow. Each key has its own reader;
// every value is checked against the ranges the readers index with.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

// Node numbers of the tables (scene nodes, targets, edges, rules).
inline constexpr int32_t kFlowMaxNode = 1999;
// Edge ids: bit (id - 564) of the 704 edge bits.
inline constexpr int32_t kFlowFirstEdgeId = 565;
inline constexpr int32_t kFlowLastEdgeId = 564 + 703;
// Flag bytes of the rules: byte i is a byte of F(i / 2), so i stays below 2000 (F999).
inline constexpr int32_t kFlowFlagBytes = 2000;
// Scene indexes 1 to 527 have a node.
inline constexpr size_t kFlowSceneNodes = 527;
inline constexpr size_t kFlowChartRows = 277;

// One chart row: its phase and 1 to 9 cells of nine fields (node, line kind, flag id,
// reference, phase-title index, thumbnail index, three node references).
struct FlowChartRow {
    uint8_t phase = 0;
    std::vector<std::array<int32_t, 9>> cells;
    bool operator==(const FlowChartRow&) const = default;
};

struct FlowTarget {
    int32_t scene_id = 0;
    int32_t node = 0;
    bool operator==(const FlowTarget&) const = default;
};

// A transition's edges: 1 to 5 ids, -1 after the last.
struct FlowEdgeRow {
    int32_t from = 0;
    int32_t to = 0;
    std::array<int32_t, 5> ids{-1, -1, -1, -1, -1};
    bool operator==(const FlowEdgeRow&) const = default;
};

enum class FlowConditionKind : uint8_t {
    Always,
    FlagWordSet,   // flag_word(index) != 0
    FlagByteBit,   // bit `value` of flag_byte(index) is set
    FlagByteHigh,  // flag_byte(index) >= 128
    LastPick,      // last_pick == value
};

struct FlowCondition {
    FlowConditionKind kind = FlowConditionKind::Always;
    int32_t index = 0;
    int32_t value = 0;
    bool operator==(const FlowCondition&) const = default;
};

enum class FlowActionKind : uint8_t {
    Exclude,         // nothing is recorded
    Record,          // mark_edges(a, the jump's target node)
    MarkBits,        // mark_bits(a, b)
    OrFlagWord,      // or_flag_word(a, b)
    SetCurrentNode,  // set_current_node(a)
    MarkEdges,       // mark_edges(a, b)
    Generic,         // the generic transition
};

struct FlowAction {
    FlowActionKind kind = FlowActionKind::Exclude;
    int32_t a = 0;
    int32_t b = 0;
    bool operator==(const FlowAction&) const = default;
};

// A special rule of the jump marks: it applies to a jump from node `from` (any node when
// absent) to node `to` when its condition holds.
struct FlowRule {
    std::optional<int32_t> from;
    int32_t to = 0;
    FlowCondition when;
    std::vector<FlowAction> actions;
    bool operator==(const FlowRule&) const = default;
};

// Each table is absent when its key is.
struct FlowchartTables {
    std::optional<std::vector<FlowChartRow>> rows;    // "flowchart_rows"
    std::optional<std::vector<int32_t>> scene_nodes;  // "flowchart_scene_nodes", scene index - 1
    std::optional<std::vector<FlowTarget>> targets;   // "flowchart_targets"
    std::optional<std::vector<FlowEdgeRow>> edges;    // "flowchart_edges"
    std::optional<std::vector<FlowRule>> rules;       // "flowchart_rules"
};

// The readers of the keys; an absent key gives none. Their errors are documented in
// docs/title-tables.md.
Result<std::optional<std::vector<FlowChartRow>>> flowchart_rows_from_json(const nlohmann::json& doc);
Result<std::optional<std::vector<int32_t>>> flowchart_scene_nodes_from_json(const nlohmann::json& doc);
Result<std::optional<std::vector<FlowTarget>>> flowchart_targets_from_json(const nlohmann::json& doc);
Result<std::optional<std::vector<FlowEdgeRow>>> flowchart_edges_from_json(const nlohmann::json& doc);
Result<std::optional<std::vector<FlowRule>>> flowchart_rules_from_json(const nlohmann::json& doc);

}  // namespace ostrel
