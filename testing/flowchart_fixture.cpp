/*
 * Builds one JSON object of five flowchart tables: rows, scene nodes, targets, edges and rules.
 * Small helpers assemble the rules, where an action is an array of a name and its integer
 * arguments. Among rules with the same two nodes, the conditional ones are pushed before the
 * unconditional one, so a reader that takes the first match can reach them all.
 */
#include "testing/flowchart_fixture.hpp"

#include <array>
#include <string>

namespace ostrel::testing {
namespace {

using Json = nlohmann::json;

// A null `from` is kept as a JSON null in the rule, while a null `when` leaves the "if" key out
// altogether.
Json rule(Json from, int to, Json actions, Json when = nullptr) {
    Json r = {{"from", std::move(from)}, {"to", to}, {"do", std::move(actions)}};
    if (!when.is_null()) r["if"] = std::move(when);
    return r;
}

// One action.
Json act(std::string name, std::initializer_list<int> args = {}) {
    // Json::array keeps an action without arguments an array: act("exclude") gives ["exclude"],
    // not a bare string.
    Json a = Json::array({std::move(name)});
    for (const int v : args) a.push_back(v);
    return a;
}

// An ending: its node's bits and flag word, the current node, and the two edges through it.
Json ending(int from, int to, int node, int mask, int bits, int word, int ending_bits) {
    return Json::array({act("mark_bits", {bits, mask}), act("or_flag_word", {word, mask}),
                        act("set_current_node", {node}), act("mark_bits", {ending_bits, mask}),
                        act("mark_edges", {from, node}), act("mark_edges", {node, to})});
}

}  // namespace

Json flowchart_fixture() {
    // The parentheses make 527 copies of -1; braces would make a list of two numbers. Slots are
    // scene numbers less one, so scene 428 is slot 427, and a slot left at -1 has no node.
    Json scene_nodes(527, -1);
    const int first[] = {486, 485, -1, 1, 335, 49, 51, 67, 68, 66, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61};
    for (size_t i = 0; i < std::size(first); ++i) scene_nodes[i] = first[i];
    scene_nodes[428 - 1] = 1196;
    scene_nodes[21 - 1] = 101;
    scene_nodes[22 - 1] = 136;
    scene_nodes[23 - 1] = 355;
    scene_nodes[24 - 1] = 24;
    scene_nodes[527 - 1] = 48;

    // The pairs stay arrays because their first values are numbers; nlohmann's braces turn into an
    // object only when each pair starts with a string.
    const Json targets = {{240, 486}, {260, 485}, {300, 1},   {301, 335}, {302, 49},  {303, 51},
                          {704, 523}, {724, 1196}, {725, 281}, {759, 470}, {400, 69},  {401, 102},
                          {402, 312}, {403, 66},  {404, 52},  {405, 137}, {406, 20},  {407, 48},
                          {408, 50},  {409, 371}, {410, 530}, {101, 48}, {2006, 279}, {2007, 280}};

    // Two nodes, then one or more numbers for the pair, as in 1 to 50 with 605, 606 and 607. Each
    // pair that a mark_edges action below names has an entry here, such as 51 to 519 and 519 to
    // 69.
    const Json edges = {
        {485, 528, 1170}, {528, 486, 1179}, {486, 529, 1181}, {529, 1, 1180}, {1, 48, 605},
        {1, 49, 605, 606}, {1, 50, 605, 606, 607}, {48, 51, 608}, {513, 254, 886, 887, 888, 977, 978},
        {51, 519, 700}, {519, 69, 701}, {101, 501, 710}, {501, 102, 711}, {101, 502, 712}, {502, 102, 713},
        {101, 503, 714}, {503, 102, 715}, {66, 312, 720}, {68, 66, 721}, {311, 66, 722}, {67, 66, 723},
        {280, 281, 730}, {279, 281, 731}, {136, 137, 740}, {355, 20, 741}, {66, 52, 742},
    };

    Json rules = Json::array();
    rules.push_back(rule(nullptr, 523, Json::array({act("exclude")})));
    for (const auto& [f, u] : std::initializer_list<std::pair<int, int>>{{24, 371}, {57, 55}, {68, 67}, {311, 67},
                                                                        {105, 204}, {105, 104}, {108, 322},
                                                                        {127, 126}, {202, 98}, {371, 24},
                                                                        {446, 517}, {447, 517}})
        rules.push_back(rule(f, u, Json::array({act("exclude")})));
    rules.push_back(rule(66, 52, Json::array({act("exclude")}), act("flag_word", {100})));
    rules.push_back(rule(52, 312, Json::array({act("record", {66})})));
    // Three rules share 67 to 66. The two with conditions must stay ahead of the plain one, which
    // would otherwise win in a first-match search.
    rules.push_back(rule(67, 66, Json::array({act("record", {68})}), act("flag_byte_bit", {418, 4})));
    rules.push_back(rule(67, 66, Json::array({act("record", {311})}), act("flag_byte_high", {478})));
    rules.push_back(rule(67, 66, Json::array({act("generic")})));
    rules.push_back(rule(1196, 281, Json::array({act("record", {279})}), act("flag_byte_high", {470})));
    rules.push_back(rule(1196, 281, Json::array({act("record", {280})})));
    Json ending_51 = ending(51, 69, 519, 128, 284, 530, 664);
    // Index 4 puts the extra action after the ending's two mark_bits, its flag word and its
    // current node, and before its two mark_edges.
    ending_51.insert(ending_51.begin() + 4, act("mark_bits", {848, 2048}));
    rules.push_back(rule(51, 69, ending_51));
    // The three endings from 101 to 102 share the numbers 282, 526 and 662 and differ by mask bit
    // and middle node. The third has no condition, so it takes whatever picks 0 and 1 leave.
    rules.push_back(rule(101, 102, ending(101, 102, 501, 0x20, 282, 526, 662), act("last_pick", {0})));
    rules.push_back(rule(101, 102, ending(101, 102, 502, 0x40, 282, 526, 662), act("last_pick", {1})));
    rules.push_back(rule(101, 102, ending(101, 102, 503, 0x80, 282, 526, 662)));
    rules.push_back(rule(486, 1, ending(486, 1, 529, 2, 286, 534, 666)));
    rules.push_back(rule(136, 137, Json::array({act("mark_bits", {820, 1024}), act("generic")})));
    rules.push_back(rule(355, 20, Json::array({act("mark_bits", {828, 2048}), act("generic")})));
    // The prologue, recorded for a jump to its scene from a node without a rule.
    rules.push_back(rule(nullptr, 486,
                         Json::array({act("or_flag_word", {534, 1}), act("mark_bits", {666, 1}),
                                      act("mark_bits", {286, 1}), act("mark_bits", {280, 32}),
                                      act("or_flag_word", {522, 32}), act("set_current_node", {485}),
                                      act("mark_edges", {485, 528}), act("mark_edges", {528, 486})})));

    // Each cell has nine columns by type; a shorter list would compile and be filled up with
    // zeros.
    const auto row = [](int phase, std::initializer_list<std::array<int, 9>> cells) {
        Json out = Json::array();
        for (const auto& c : cells) out.push_back(Json(c));
        return Json::array({phase, out});
    };
    // The third column repeats the last number of the edge that leads into the cell's node: 1170
    // for 485 to 528, and 607 for 1 to 50. The first cell has no such edge and holds -1. Nodes 528
    // and 529 appear negated here, though the edges give them as positive.
    const Json rows = Json::array({
        row(0, {{485, -1, -1, 260, 0, 385, 484, 397, 914}}),
        row(0, {{-528, 3, 1170, -1, -1, -1, -1, -1, -1}}),
        row(0, {{486, 3, 1179, -1, -1, -1, -1, -1, -1}}),
        row(0, {{-529, 3, 1181, -1, -1, -1, -1, -1, -1}}),
        row(1, {{1, 3, 1180, 300, 1, 0, 0, 398, 915}}),
        row(1, {{48, 5, 605, 324, 1, 2, 47, 422, 939}, {49, 11, 606, 302, 1, 1, 48, 400, 917},
                {50, 9, 607, 325, 1, 14, 49, 423, 940}}),
    });

    Json out = Json::object();
    out["flowchart_rows"] = rows;
    out["flowchart_scene_nodes"] = scene_nodes;
    out["flowchart_targets"] = targets;
    out["flowchart_edges"] = edges;
    out["flowchart_rules"] = rules;
    return out;
}

}  // namespace ostrel::testing
