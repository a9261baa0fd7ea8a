/*
 * Reads five flowchart tables out of a parsed JSON document, one function per key. Each reader
 * fetches its list through the same lookup, checks a row's shape and ranges before converting it,
 * and appends it in file order. The first bad row ends the reading with an error that gives its
 * index from 0, so a caller gets a whole table or none of it. Rules are the nested case: their
 * conditions and actions go through two helpers that answer with no value on bad input, which the
 * rule reader turns into the row's error.
 */
#include "assets/flowchart_tables.hpp"

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

using Json = nlohmann::json;

// The type test must come first, because get throws on a value that is not a number. A number
// written as 1.0 is a float to the JSON library and is refused.
bool int_in(const Json& v, int64_t lo, int64_t hi) {
    return v.is_number_integer() && v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
}
// Narrows without a check, so callers first bound the value with int_in or one of the tests built
// on it.
int32_t i32(const Json& v) { return static_cast<int32_t>(v.get<int64_t>()); }
bool node(const Json& v) { return int_in(v, 1, kFlowMaxNode); }
bool flag_index(const Json& v) { return int_in(v, 0, kFlowFlagBytes - 1); }

// The key's list, none when absent.
Result<const Json*> list_of(const Json& doc, const char* key) {
    // The result points into doc and copies nothing, so it is usable only while doc lives. A null
    // pointer means an absent key, which is a success and not an error.
    const auto it = doc.find(key);
    if (it == doc.end()) return nullptr;
    if (!it->is_array()) return fail("{} is not a list", key);
    return &*it;
}

// Each form is a name followed by its operands, and the length must match exactly:
// ["flag_byte_bit", 441, 3] becomes index 441, value 3. Always has no spelling here; a rule gets
// it by leaving out its condition.
std::optional<FlowCondition> read_condition(const Json& v) {
    if (!v.is_array() || v.empty() || !v[0].is_string()) return std::nullopt;
    const std::string& name = v[0].get_ref<const std::string&>();
    if (name == "flag_word" && v.size() == 2 && flag_index(v[1]))
        return FlowCondition{FlowConditionKind::FlagWordSet, i32(v[1]), 0};
    if (name == "flag_byte_bit" && v.size() == 3 && flag_index(v[1]) && int_in(v[2], 0, 7))
        return FlowCondition{FlowConditionKind::FlagByteBit, i32(v[1]), i32(v[2])};
    if (name == "flag_byte_high" && v.size() == 2 && flag_index(v[1]))
        return FlowCondition{FlowConditionKind::FlagByteHigh, i32(v[1]), 0};
    // The operand goes into value and index stays 0, unlike the flag forms, which put their first
    // operand into index.
    if (name == "last_pick" && v.size() == 2 && int_in(v[1], INT32_MIN, INT32_MAX))
        return FlowCondition{FlowConditionKind::LastPick, 0, i32(v[1])};
    return std::nullopt;
}

std::optional<FlowAction> read_action(const Json& v) {
    if (!v.is_array() || v.empty() || !v[0].is_string()) return std::nullopt;
    const std::string& name = v[0].get_ref<const std::string&>();
    // Shared by the two actions that take a flag byte index and a 16-bit mask; only the lowest
    // index differs. With a lowest of 220, index 219 is refused and 1999 is the last one accepted.
    const auto mask_op = [&](FlowActionKind kind, int64_t lowest) -> std::optional<FlowAction> {
        if (v.size() == 3 && int_in(v[1], lowest, kFlowFlagBytes - 1) && int_in(v[2], 0, 0xFFFF))
            return FlowAction{kind, i32(v[1]), i32(v[2])};
        return std::nullopt;
    };
    if (name == "exclude" && v.size() == 1) return FlowAction{FlowActionKind::Exclude};
    if (name == "generic" && v.size() == 1) return FlowAction{FlowActionKind::Generic};
    if (name == "record" && v.size() == 2 && node(v[1])) return FlowAction{FlowActionKind::Record, i32(v[1])};
    if (name == "set_current_node" && v.size() == 2 && node(v[1]))
        return FlowAction{FlowActionKind::SetCurrentNode, i32(v[1])};
    if (name == "mark_edges" && v.size() == 3 && node(v[1]) && node(v[2]))
        return FlowAction{FlowActionKind::MarkEdges, i32(v[1]), i32(v[2])};
    // The node bits start at flag byte 220 (F110).
    if (name == "mark_bits") return mask_op(FlowActionKind::MarkBits, 220);
    if (name == "or_flag_word") return mask_op(FlowActionKind::OrFlagWord, 0);
    return std::nullopt;
}

}  // namespace

// A list shorter than the limit is accepted as it is, and an empty list gives an empty table,
// which differs from the none of an absent key.
Result<std::optional<std::vector<FlowChartRow>>> flowchart_rows_from_json(const Json& doc) {
    const Json* list = TRY(list_of(doc, "flowchart_rows"));
    if (!list) return std::nullopt;
    if (list->size() > kFlowChartRows) return fail("flowchart_rows has more than {} rows", kFlowChartRows);
    // Per field: the smallest and largest value (the fourth and the last three are free).
    static constexpr std::array<std::pair<int64_t, int64_t>, 9> kRange{{
        {-575, 575}, {-1, 15}, {-1, kFlowLastEdgeId}, {INT32_MIN, INT32_MAX}, {-1, 27}, {-1, 519},
        {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX},
    }};
    std::vector<FlowChartRow> rows;
    uint8_t last_phase = 0;
    for (size_t r = 0; r < list->size(); ++r) {
        const Json& row = (*list)[r];
        const auto bad = [&] {
            return fail("flowchart_rows row {} is not a [phase, cells] pair of a phase 0-15 (never falling) and "
                        "1 to 9 cells of nine numbers in range",
                        r);
        };
        // The previous row's phase is the lower bound for this one, so phases 0, 0, 3 pass and a
        // following 2 fails. The tests run from shape to content, so row[0] and row[1] are touched
        // only once the row is known to be a pair.
        if (!row.is_array() || row.size() != 2 || !int_in(row[0], last_phase, 15) || !row[1].is_array() ||
            row[1].empty() || row[1].size() > 9)
            return bad();
        FlowChartRow out;
        out.phase = static_cast<uint8_t>(row[0].get<int64_t>());
        for (const Json& cell : row[1]) {
            if (!cell.is_array() || cell.size() != 9) return bad();
            std::array<int32_t, 9> fields{};
            for (size_t i = 0; i < 9; ++i) {
                // Even the free fields are held to the 32-bit range, which keeps the narrowing
                // below from changing a value.
                if (!int_in(cell[i], kRange[i].first, kRange[i].second)) return bad();
                fields[i] = i32(cell[i]);
            }
            // A flag id names an edge bit or none.
            if (fields[2] != -1 && fields[2] < 564) return bad();
            out.cells.push_back(fields);
        }
        last_phase = out.phase;
        rows.push_back(std::move(out));
    }
    return rows;
}

Result<std::optional<std::vector<int32_t>>> flowchart_scene_nodes_from_json(const Json& doc) {
    const Json* list = TRY(list_of(doc, "flowchart_scene_nodes"));
    if (!list) return std::nullopt;
    if (list->size() > kFlowSceneNodes) return fail("flowchart_scene_nodes has more than {} nodes", kFlowSceneNodes);
    std::vector<int32_t> nodes;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& v = (*list)[i];
        // The value -1 stands for a scene without a node and is kept, because dropping it would
        // shift the later entries away from their scene index, which is the position plus 1.
        if (!node(v) && !(v.is_number_integer() && v.get<int64_t>() == -1))
            return fail("flowchart_scene_nodes entry {} is not -1 or a node 1-{}", i, kFlowMaxNode);
        nodes.push_back(i32(v));
    }
    return nodes;
}

// The number of rows is not limited, and repeated scene ids are kept in file order.
Result<std::optional<std::vector<FlowTarget>>> flowchart_targets_from_json(const Json& doc) {
    const Json* list = TRY(list_of(doc, "flowchart_targets"));
    if (!list) return std::nullopt;
    std::vector<FlowTarget> targets;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& v = (*list)[i];
        if (!v.is_array() || v.size() != 2 || !int_in(v[0], 1, 9999) || !node(v[1]))
            return fail("flowchart_targets row {} is not a [scene id 1-9999, node 1-{}] pair", i, kFlowMaxNode);
        targets.push_back({i32(v[0]), i32(v[1])});
    }
    return targets;
}

Result<std::optional<std::vector<FlowEdgeRow>>> flowchart_edges_from_json(const Json& doc) {
    const Json* list = TRY(list_of(doc, "flowchart_edges"));
    if (!list) return std::nullopt;
    std::vector<FlowEdgeRow> edges;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& v = (*list)[i];
        const bool shape = v.is_array() && v.size() >= 3 && v.size() <= 7 && node(v[0]) && node(v[1]);
        // Starting from shape keeps the loop from indexing a value that is not a list of 3 to 7
        // entries. That length also bounds k - 2 to 0 through 4, the five slots of ids.
        bool ids = shape;
        for (size_t k = 2; ids && k < v.size(); ++k) ids = int_in(v[k], kFlowFirstEdgeId, kFlowLastEdgeId);
        if (!ids)
            return fail("flowchart_edges row {} is not [from, to, 1 to 5 edge ids] with nodes 1-{} and ids {}-{}", i,
                        kFlowMaxNode, kFlowFirstEdgeId, kFlowLastEdgeId);
        // The ids keep their default of -1 until filled, so [10, 20, 565, 570] ends with 565, 570,
        // -1, -1, -1.
        FlowEdgeRow row{i32(v[0]), i32(v[1])};
        for (size_t k = 2; k < v.size(); ++k) row.ids[k - 2] = i32(v[k]);
        edges.push_back(row);
    }
    return edges;
}

Result<std::optional<std::vector<FlowRule>>> flowchart_rules_from_json(const Json& doc) {
    const Json* list = TRY(list_of(doc, "flowchart_rules"));
    if (!list) return std::nullopt;
    std::vector<FlowRule> rules;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& v = (*list)[i];
        const auto bad = [&] { return fail("flowchart_rules row {} is not a rule", i); };
        if (!v.is_object()) return bad();
        FlowRule rule;
        const auto from = v.find("from");
        // A null "from" means the same as an absent one: the rule fits a jump from any node.
        if (from != v.end() && !from->is_null()) {
            if (!node(*from)) return bad();
            rule.from = i32(*from);
        }
        const auto to = v.find("to");
        if (to == v.end() || !node(*to)) return bad();
        rule.to = i32(*to);
        // Only a missing key leaves the condition at Always; a null "if" is refused, because it is
        // not a list.
        if (const auto when = v.find("if"); when != v.end()) {
            const auto c = read_condition(*when);
            if (!c) return bad();
            rule.when = *c;
        }
        const auto actions = v.find("do");
        // A rule must do something, so an empty list is an error, and 16 actions is the most it
        // may hold. Their order is kept.
        if (actions == v.end() || !actions->is_array() || actions->empty() || actions->size() > 16) return bad();
        for (const Json& a : *actions) {
            const auto action = read_action(a);
            if (!action) return bad();
            rule.actions.push_back(*action);
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace ostrel
