// The flowchart keys of the title tables: each read into its table, each checked.

#include "assets/flowchart_tables.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "testing/flowchart_fixture.hpp"

namespace ostrel {
namespace flowchart_tables_test {
namespace {

using Json = nlohmann::json;

// Keeps the messages of warning level in the order they were logged and drops the other levels.
std::vector<std::string> warnings(const log::CapturingSubscriber& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.level == log::Level::Warn) out.push_back(r.message);
    return out;
}

// Takes the document by value, so the version is added to a copy and the caller's fixture or case
// stays as it was.
Json with_schema(Json doc) {
    doc["schema_version"] = 1;
    return doc;
}

// Reads the complete fixture and samples each table at its ends or at rows with special content,
// which shows shifted rows or swapped columns without repeating all the data.
TEST(FlowchartTables, FixtureIsReadWhole) {
    log::ScopedCapture capture;
    const auto tables = parse_title_tables(with_schema(testing::flowchart_fixture()).dump(), 0);
    ASSERT_TRUE(tables) << tables.error().chain();
    // The document holds only the flowchart keys and the version, so warnings about other title
    // tables are allowed; only those that mention the flowchart fail the test.
    for (const std::string& w : warnings(capture.capture())) EXPECT_EQ(w.find("flowchart"), std::string::npos) << w;
    const FlowchartTables& t = tables->flowchart;

    // The tables are optional, and the lines after each of these checks dereference them, so the
    // test has to stop here if one is absent.
    ASSERT_TRUE(t.rows);
    ASSERT_EQ(t.rows->size(), 6u);
    EXPECT_EQ(t.rows->at(4).phase, 1);
    EXPECT_EQ(t.rows->at(5).cells.size(), 3u);
    EXPECT_EQ(t.rows->at(5).cells[1], (std::array<int32_t, 9>{49, 11, 606, 302, 1, 1, 48, 400, 917}));
    EXPECT_EQ(t.rows->at(1).cells[0][0], -528);

    ASSERT_TRUE(t.scene_nodes);
    EXPECT_EQ(t.scene_nodes->size(), 527u);
    EXPECT_EQ(t.scene_nodes->at(0), 486);
    // An entry of -1 is a legal value and keeps its place, so the entries after it do not move up.
    EXPECT_EQ(t.scene_nodes->at(2), -1);
    EXPECT_EQ(t.scene_nodes->at(427), 1196);

    ASSERT_TRUE(t.targets);
    EXPECT_EQ(t.targets->front(), (FlowTarget{240, 486}));
    EXPECT_EQ(t.targets->back(), (FlowTarget{2007, 280}));

    ASSERT_TRUE(t.edges);
    // A row has room for five edge ids, and unused places hold -1: this one has the single id
    // 1170, while row 8 below fills all five.
    EXPECT_EQ(t.edges->front(), (FlowEdgeRow{485, 528, {1170, -1, -1, -1, -1}}));
    EXPECT_EQ(t.edges->at(8), (FlowEdgeRow{513, 254, {886, 887, 888, 977, 978}}));

    ASSERT_TRUE(t.rules);
    // A rule may leave out its starting node, which reads as nullopt, and its condition, which
    // reads as the default one.
    EXPECT_EQ(t.rules->front(), (FlowRule{std::nullopt, 523, {}, {{FlowActionKind::Exclude}}}));
    // Searches by content instead of row number, so the check does not depend on where the rule
    // stands in the fixture.
    const auto it = std::find_if(t.rules->begin(), t.rules->end(), [](const FlowRule& r) {
        return r.from == 67 && r.when.kind == FlowConditionKind::FlagByteBit;
    });
    // Must stop the test before the iterator is dereferenced, as end() points at no rule.
    ASSERT_NE(it, t.rules->end());
    EXPECT_EQ(*it, (FlowRule{67, 66, {FlowConditionKind::FlagByteBit, 418, 4}, {{FlowActionKind::Record, 68}}}));
}

// Each missing key warns once on the first title; the second title has no flowchart.
TEST(FlowchartTables, MissingKeys) {
    log::ScopedCapture capture;
    const auto first = parse_title_tables(R"({"schema_version": 1})", 1);
    ASSERT_TRUE(first);
    // A missing key leaves its table unset, not present and empty, so callers can tell the two
    // apart.
    EXPECT_FALSE(first->flowchart.rows || first->flowchart.scene_nodes || first->flowchart.targets ||
                 first->flowchart.edges || first->flowchart.rules);
    std::vector<std::string> flow;
    for (const std::string& w : warnings(capture.capture()))
        if (w.find("flowchart") != std::string::npos) flow.push_back(w);
    // Comparing the whole list checks the wording, the order and that no further flowchart warning
    // was logged. The file name in the text follows from variant 1.
    EXPECT_EQ(flow, (std::vector<std::string>{
                        "title_tables_overseas.json: title table flowchart_rows missing; the flowchart has no rows",
                        "title_tables_overseas.json: title table flowchart_scene_nodes missing; jumps record no "
                        "flowchart marks",
                        "title_tables_overseas.json: title table flowchart_targets missing; jumps record no "
                        "flowchart marks",
                        "title_tables_overseas.json: title table flowchart_edges missing; jumps record no flowchart "
                        "marks",
                        "title_tables_overseas.json: title table flowchart_rules missing; jumps record no flowchart "
                        "marks",
                    }));
    // A separate capture keeps the five warnings above out of the messages looked at for variant
    // 2.
    log::ScopedCapture second;
    ASSERT_TRUE(parse_title_tables(R"({"schema_version": 1})", 2));
    for (const std::string& w : warnings(second.capture())) EXPECT_EQ(w.find("flowchart"), std::string::npos) << w;
}

// Every case is a document with one bad table, and the exact message is compared. Row and entry
// numbers in the messages count from 0.
TEST(FlowchartTables, BadValuesAreErrors) {
    const Json cell = {1, 3, 1180, 300, 1, 0, 0, 398, 915};
    struct Case {
        const char* key;
        Json value;
        std::string error;
    };
    // Shared by the cases whose first row is bad, since one text covers a wrong phase, a wrong
    // cell count and a number out of range.
    const std::string rows_row0 = "flowchart_rows row 0 is not a [phase, cells] pair of a phase 0-15 (never falling) "
                                  "and 1 to 9 cells of nine numbers in range";
    // Each copy differs from the good cell in one number, so only that number can cause the
    // refusal.
    Json bad_node = cell, bad_flag = cell, bad_title = cell, bad_thumb = cell;
    bad_node[0] = 576;
    bad_flag[2] = 563;
    bad_title[4] = 28;
    bad_thumb[5] = 520;
    // Json(n, value) builds a list of n copies, used here to go one past a limit: 278 rows against
    // 277, 10 cells against 9, 528 nodes against 527. The row pair with phases 2 and 1 is good row
    // by row and fails only because the phase falls, so row 1 is named.
    const Case cases[] = {
        {"flowchart_rows", 5, "flowchart_rows is not a list"},
        {"flowchart_rows", Json(278, Json::array({0, Json::array({cell})})), "flowchart_rows has more than 277 rows"},
        {"flowchart_rows", Json::array({Json::array({16, Json::array({cell})})}), rows_row0},
        {"flowchart_rows", Json::array({Json::array({0, Json::array()})}), rows_row0},
        {"flowchart_rows", Json::array({Json::array({0, Json(10, cell)})}), rows_row0},
        {"flowchart_rows", Json::array({Json::array({0, Json::array({bad_node})})}), rows_row0},
        {"flowchart_rows", Json::array({Json::array({0, Json::array({bad_flag})})}), rows_row0},
        {"flowchart_rows", Json::array({Json::array({0, Json::array({bad_title})})}), rows_row0},
        {"flowchart_rows", Json::array({Json::array({0, Json::array({bad_thumb})})}), rows_row0},
        {"flowchart_rows", Json::array({Json::array({2, Json::array({cell})}), Json::array({1, Json::array({cell})})}),
         "flowchart_rows row 1 is not a [phase, cells] pair of a phase 0-15 (never falling) and 1 to 9 cells of nine "
         "numbers in range"},
        {"flowchart_scene_nodes", Json(528, -1), "flowchart_scene_nodes has more than 527 nodes"},
        {"flowchart_scene_nodes", Json::array({1, 0}), "flowchart_scene_nodes entry 1 is not -1 or a node 1-1999"},
        {"flowchart_scene_nodes", Json::array({2000}), "flowchart_scene_nodes entry 0 is not -1 or a node 1-1999"},
        {"flowchart_targets", Json::array({Json::array({0, 5})}),
         "flowchart_targets row 0 is not a [scene id 1-9999, node 1-1999] pair"},
        {"flowchart_targets", Json::array({Json::array({10, -1})}),
         "flowchart_targets row 0 is not a [scene id 1-9999, node 1-1999] pair"},
        {"flowchart_edges", Json::array({Json::array({1, 2})}),
         "flowchart_edges row 0 is not [from, to, 1 to 5 edge ids] with nodes 1-1999 and ids 565-1267"},
        {"flowchart_edges", Json::array({Json::array({1, 2, 600, 601, 602, 603, 604, 605})}),
         "flowchart_edges row 0 is not [from, to, 1 to 5 edge ids] with nodes 1-1999 and ids 565-1267"},
        {"flowchart_edges", Json::array({Json::array({1, 2, 564})}),
         "flowchart_edges row 0 is not [from, to, 1 to 5 edge ids] with nodes 1-1999 and ids 565-1267"},
        {"flowchart_edges", Json::array({Json::array({1, 2, 600, -1, 601})}),
         "flowchart_edges row 0 is not [from, to, 1 to 5 edge ids] with nodes 1-1999 and ids 565-1267"},
    };
    for (const auto& c : cases) {
        // The braces hold one pair that starts with a string, which the JSON library turns into an
        // object with that key.
        const auto tables = parse_title_tables(with_schema({{c.key, c.value}}).dump(), 0);
        ASSERT_FALSE(tables) << c.error;
        EXPECT_EQ(tables.error().message(), c.error);
    }

    // Rules: each malformed form is refused with the row's number.
    const Json rules[] = {
        {{"to", 5}},                                                     // no actions
        {{"to", 5}, {"do", Json::array()}},                              // no actions
        {{"from", 0}, {"to", 5}, {"do", {{"exclude"}}}},                 // node 0
        {{"to", 5}, {"do", Json::array({Json::array({"jump"})})}},       // unknown action
        {{"to", 5}, {"do", Json::array({Json::array({"mark_bits", 219, 1})})}},   // below the node bits
        {{"to", 5}, {"do", Json::array({Json::array({"mark_bits", 2000, 1})})}},  // past F999
        {{"to", 5}, {"do", Json::array({Json::array({"or_flag_word", 4, 65536})})}},
        {{"to", 5}, {"do", Json::array({Json::array({"record"})})}},
        {{"to", 5}, {"if", Json::array({"flag_byte_bit", 418, 8})}, {"do", Json::array({Json::array({"generic"})})}},
        {{"to", 5}, {"if", Json::array({"sometimes"})}, {"do", Json::array({Json::array({"generic"})})}},
        Json::array({5}),
    };
    for (const Json& rule : rules) {
        // The good rule takes row 0, so an error that names row 1 shows that it was accepted and
        // that the number is the position in the list.
        const Json good = {{"to", 5}, {"do", Json::array({Json::array({"generic"})})}};
        const auto tables =
            parse_title_tables(with_schema({{"flowchart_rules", Json::array({good, rule})}}).dump(), 0);
        ASSERT_FALSE(tables) << rule.dump();
        // All malformed rules give the same message, so the rule itself is printed to tell which
        // one failed.
        EXPECT_EQ(tables.error().message(), "flowchart_rules row 1 is not a rule") << rule.dump();
    }
}

}  // namespace
}  // namespace flowchart_tables_test
}  // namespace ostrel
