// The flowchart marks of a jump on the first title: the nodes of the scene left and
// the scene entered, the special rules of branch points and endings, and the edges of
// the transition, recorded in the node, ending and edge bits and in F110 (the current
// node). The tables are the title tables' "flowchart_..." keys.

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kFlowJumpLog = "ostrel::game::flow_jump";

// The generic transition records edges between chart nodes only.
constexpr int32_t kLastChartNode = 530;

std::string flow_jump_flag_name(uint64_t var_index) { return fmt::format("F{:03}", var_index / 2); }

void set_edge_bit(std::vector<uint64_t>& bits, int32_t id) {
    const int64_t bit = int64_t(id) - 564;
    if (bit >= 0 && bit < 704) bitset_test_and_set(bits, uint64_t(bit));
}

}  // namespace

uint8_t Game::flag_byte(uint64_t var_index) const {
    return uint8_t(uint32_t(flag_word(var_index)) >> (8 * (var_index % 2)));
}

int32_t Game::flag_word(uint64_t var_index) const {
    return var_index < uint64_t(kFlowFlagBytes) ? vars.get(flow_jump_flag_name(var_index)) : 0;
}

void Game::or_flag_word(uint64_t var_index, uint16_t mask) {
    if (var_index >= uint64_t(kFlowFlagBytes)) return;
    std::string name = flow_jump_flag_name(var_index);
    const int32_t value = vars.get(name) | int32_t(mask);
    vars.set(std::move(name), value);
}

void Game::mark_bits(uint64_t var_index, uint16_t mask) {
    const auto [bits, base] = var_index < 600   ? std::pair{&node_bits, uint64_t(110)}
                              : var_index < 800 ? std::pair{&ending_bits, uint64_t(300)}
                                                : std::pair{&edge_bits, uint64_t(400)};
    if (var_index / 2 < base || var_index >= uint64_t(kFlowFlagBytes)) return;
    for (uint64_t b = 0; b < 16; ++b)
        if (mask >> b & 1) bitset_test_and_set(*bits, 16 * (var_index / 2 - base) + b);
}

void Game::set_current_node(int32_t node) {
    if (vars.get(var_names::kGalleryReplay) != 0) vars.set(var_names::kCurrentNode, node);
}

void Game::mark_edges(int32_t from, int32_t to) {
    const auto& edges = assets->title_tables.flowchart.edges;
    if (edges)
        for (const FlowEdgeRow& row : *edges) {
            if (row.from != from || row.to != to) continue;
            // The first id is recorded when in range; the others while they are ids.
            set_edge_bit(edge_bits, row.ids[0]);
            for (size_t k = 1; k < row.ids.size() && row.ids[k] > 0; ++k) set_edge_bit(edge_bits, row.ids[k]);
            break;
        }
    vars.set(var_names::kCurrentNode, to);
}

void Game::mark_jump(uint64_t from_scene_index, int32_t scene_id) {
    const FlowchartTables& tables = assets->title_tables.flowchart;
    if (!tables.scene_nodes || !tables.targets || !tables.edges || !tables.rules) return;

    const auto& nodes = *tables.scene_nodes;
    const int32_t f = from_scene_index >= 1 && from_scene_index <= nodes.size() ? nodes[from_scene_index - 1] : -1;
    int32_t u = -1;
    if (scene_id >= 1 && scene_id <= 9999)
        for (const FlowTarget& t : *tables.targets)
            if (t.scene_id == scene_id) {
                u = t.node;
                break;
            }

    const auto generic = [&] {
        if (u > 0 && f >= 1 && f <= kLastChartNode) mark_edges(f, u);
    };
    const auto holds = [&](const FlowCondition& c) {
        switch (c.kind) {
        case FlowConditionKind::Always: return true;
        case FlowConditionKind::FlagWordSet: return flag_word(uint64_t(c.index)) != 0;
        case FlowConditionKind::FlagByteBit: return (flag_byte(uint64_t(c.index)) >> c.value & 1) != 0;
        case FlowConditionKind::FlagByteHigh: return flag_byte(uint64_t(c.index)) >= 128;
        case FlowConditionKind::LastPick: return last_pick == c.value;
        }
        return false;
    };
    // A rule for the node left comes before a rule for any node; the first that applies
    // decides, and the transition is generic only when no rule applies or a rule asks.
    const FlowRule* rule = nullptr;
    for (const bool any_node : {false, true}) {
        for (const FlowRule& r : *tables.rules)
            if (r.to == u && (any_node ? !r.from : r.from == f) && holds(r.when)) {
                rule = &r;
                break;
            }
        if (rule) break;
    }
    if (!rule) {
        generic();
    } else {
        for (const FlowAction& a : rule->actions) {
            switch (a.kind) {
            case FlowActionKind::Exclude: break;
            case FlowActionKind::Record: mark_edges(a.a, u); break;
            case FlowActionKind::MarkBits: mark_bits(uint64_t(a.a), uint16_t(a.b)); break;
            case FlowActionKind::OrFlagWord: or_flag_word(uint64_t(a.a), uint16_t(a.b)); break;
            case FlowActionKind::SetCurrentNode: set_current_node(a.a); break;
            case FlowActionKind::MarkEdges: mark_edges(a.a, a.b); break;
            case FlowActionKind::Generic: generic(); break;
            }
        }
    }
    LOG_DEBUG(kFlowJumpLog, "JUMP marks: node {} -> {} (scene id {}), F110 = {}", f, u, scene_id,
              vars.get(var_names::kCurrentNode));
}

}  // namespace ostrel::game
