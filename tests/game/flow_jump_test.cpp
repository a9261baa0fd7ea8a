// The flowchart marks of a jump, on the fixture flowchart tables of the sample games.

#include <gtest/gtest.h>

#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "game/model/text_helpers.hpp"
#include "testing/flowchart_fixture.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace {

using Scenes = testing::FlowchartFixtureScenes;

// Expands a bit set into the ids of its set bits, in rising order. Trailing zero words add
// nothing, so comparisons through it ignore how far a vector has grown, and an empty vector gives
// an empty list.
std::vector<uint64_t> set_bits(const std::vector<uint64_t>& words) {
    std::vector<uint64_t> out;
    for (uint64_t b = 0; b < words.size() * 64; ++b)
        if (bitset_test(words, b)) out.push_back(b);
    return out;
}

// A game with the fixture flowchart tables (the game tests open their sample games
// without the title tables).
struct FlowFixture : GameFixture {
    // GameFixture has already created the game, so the flowchart goes into its live asset store. A
    // parse failure throws because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor.
    explicit FlowFixture(unsigned variant = 0) : GameFixture(variant) {
        nlohmann::json doc = testing::flowchart_fixture();
        doc["schema_version"] = 1;
        auto tables = parse_title_tables(doc.dump(), variant);
        if (!tables) throw std::runtime_error(tables.error().chain());
        // Just the flowchart is moved in. The game's other title tables stay as the base fixture
        // left them.
        game->assets->title_tables.flowchart = std::move(tables->flowchart);
    }
};

// A default Marks means that the jump recorded nothing: no bits and F110 still 0.
struct Marks {
    // An edge's bit is its id less 564, so edge 605 is bit 41.
    std::vector<uint64_t> nodes, endings, edges;  // set bits; edges as ids - 564
    int32_t f110 = 0;
    // Flag words expected to mirror the node bits. In these rows node n is bit n % 16 of F(201 + 2
    // * (n / 16)): node 519 is bit 7 of F265, hence 128. Words that a row does not list go
    // unchecked.
    std::vector<std::pair<const char*, int32_t>> vars;
};

TEST(FlowJump, Rules) {
    struct Case {
        const char* what;
        uint64_t from_scene;
        int32_t scene_id;
        // Variables set before the jump. The row that starts F263 at 1 and expects 0x81 shows that
        // marks are ORed into a word, not written over it.
        std::vector<std::pair<const char*, int32_t>> setup;
        int32_t last_pick;
        Marks want;
    } cases[] = {
        {"generic", Scenes::node_1, 407, {}, 0, {{}, {}, {605 - 564}, 48, {}}},
        {"generic, three edges", Scenes::node_1, 408, {}, 0, {{}, {}, {41, 42, 43}, 50, {}}},
        {"the last scene with a node", Scenes::node_48, 303, {}, 0, {{}, {}, {608 - 564}, 51, {}}},
        {"a scene above 527", 528, 302, {}, 0, {}},
        {"an unknown target", Scenes::node_1, 999, {}, 0, {}},
        {"a pair without an edge row", Scenes::node_1, 303, {}, 0, {{}, {}, {}, 51, {}}},
        {"excluded for any node", Scenes::node_1, 704, {}, 0, {}},
        {"excluded", Scenes::node_24, 409, {}, 0, {}},
        {"excluded by a flag word", Scenes::node_66, 404, {{"F050", 1}}, 0, {}},
        {"not excluded without it", Scenes::node_66, 404, {}, 0, {{}, {}, {742 - 564}, 52, {}}},
        {"recorded from another node", Scenes::node_52, 402, {}, 0, {{}, {}, {720 - 564}, 312, {}}},
        {"redirect by a flag bit", Scenes::node_67, 403, {{"F209", 16}}, 0, {{}, {}, {721 - 564}, 66, {}}},
        {"redirect by a high flag byte", Scenes::node_67, 403, {{"F239", 0x80}}, 0, {{}, {}, {722 - 564}, 66, {}}},
        {"the flag bit is in the low byte", Scenes::node_67, 403, {{"F209", 16 << 8}}, 0,
         {{}, {}, {723 - 564}, 66, {}}},
        {"a special node, low byte", Scenes::node_1196, 725, {{"F235", 127}}, 0, {{}, {}, {730 - 564}, 281, {}}},
        {"a special node, high byte", Scenes::node_1196, 725, {{"F235", 128}}, 0, {{}, {}, {731 - 564}, 281, {}}},
        {"an ending", Scenes::node_51, 400, {{"F024", 1}}, 0,
         {{519}, {519}, {700 - 564, 701 - 564, 395}, 69, {{"F265", 128}}}},
        {"an ending by the first pick", Scenes::node_101, 401, {}, 0,
         {{501}, {501}, {710 - 564, 711 - 564}, 102, {{"F263", 0x20}}}},
        {"an ending by the second pick", Scenes::node_101, 401, {}, 1,
         {{502}, {502}, {712 - 564, 713 - 564}, 102, {{"F263", 0x40}}}},
        {"an ending by another pick", Scenes::node_101, 401, {{"F263", 1}}, 7,
         {{503}, {503}, {714 - 564, 715 - 564}, 102, {{"F263", 0x81}}}},
        {"the prologue's end", Scenes::node_486, 300, {}, 0,
         {{529}, {529}, {1180 - 564, 1181 - 564}, 1, {{"F267", 2}}}},
        {"extra marks", Scenes::node_136, 405, {}, 0, {{}, {}, {170, 740 - 564}, 137, {}}},
        {"extra marks 2", Scenes::node_355, 406, {}, 0, {{}, {}, {741 - 564, 235}, 20, {}}},
        {"the prologue", Scenes::node_1, 240, {}, 0,
         {{485, 528}, {528}, {1170 - 564, 1179 - 564}, 486, {{"F267", 1}, {"F261", 32}}}},
        {"the prologue from a node whose rules do not apply", Scenes::node_24, 240, {}, 0,
         {{485, 528}, {528}, {1170 - 564, 1179 - 564}, 486, {{"F267", 1}, {"F261", 32}}}},
    };
    for (const auto& c : cases) {
        // A new game for each case, since marks accumulate and would otherwise carry over into the
        // next row.
        FlowFixture f(0);
        Game& g = *f.game;
        for (const auto& [name, value] : c.setup) g.vars.set(name, value);
        g.last_pick = c.last_pick;
        // Opened just before the call, so the records searched below come from this jump and not
        // from building the fixture.
        log::ScopedCapture capture;
        g.mark_jump(c.from_scene, c.scene_id);
        EXPECT_EQ(set_bits(g.node_bits), c.want.nodes) << c.what;
        EXPECT_EQ(set_bits(g.ending_bits), c.want.endings) << c.what;
        EXPECT_EQ(set_bits(g.edge_bits), c.want.edges) << c.what;
        EXPECT_EQ(g.vars.get("F110"), c.want.f110) << c.what;
        for (const auto& [name, value] : c.want.vars) EXPECT_EQ(g.vars.get(name), value) << c.what << " " << name;
        // One matching record is enough. Rows that mark nothing need it too, with F110 = 0 in its
        // text.
        bool logged = false;
        for (const auto& r : capture.capture().records())
            logged |= r.level == log::Level::Debug && r.target == "ostrel::game::flow_jump" &&
                      r.message.starts_with("JUMP marks: node ") &&
                      r.message.ends_with(fmt::format("(scene id {}), F110 = {}", c.scene_id, c.want.f110));
        EXPECT_TRUE(logged) << c.what;
    }
}

// The current node is set while F024 is; the bit sets grow with zero words.
TEST(FlowJump, Helpers) {
    FlowFixture f(0);
    Game& g = *f.game;
    // F024 is still 0, so this call must leave F110 alone. The same call takes effect once the
    // flag is set.
    g.set_current_node(519);
    EXPECT_EQ(g.vars.get("F110"), 0);
    g.vars.set("F024", 1);
    g.set_current_node(519);
    EXPECT_EQ(g.vars.get("F110"), 519);

    // Flag indexes count bytes, two to a variable: 200 and 201 both fall in F100, the even one
    // being the low byte.
    g.vars.set("F100", 0x1234);
    EXPECT_EQ(g.flag_byte(200), 0x34);
    EXPECT_EQ(g.flag_byte(201), 0x12);
    // An odd index still reads the whole word that holds it.
    EXPECT_EQ(g.flag_word(201), 0x1234);
    // 0x1234 | 0x8001 is 0x9235, which must read back as a positive value although bit 15 is set.
    g.or_flag_word(201, 0x8001);
    EXPECT_EQ(g.vars.get("F100"), 0x9235);

    // The sizes checked below hold only if the set starts empty.
    ASSERT_TRUE(g.node_bits.empty());
    // Index 284 is (284 - 220) / 2 = 32 words of 16 bits past the start of the node bits, so 0x80
    // is bit 32 * 16 + 7 = 519. That bit lies in the ninth 64-bit word, hence the size.
    g.mark_bits(284, 0x80);
    EXPECT_EQ(g.node_bits.size(), 9u);
    EXPECT_EQ(set_bits(g.node_bits), std::vector<uint64_t>{519});
    g.mark_bits(220, 0x0003);  // the first word of the node bits
    EXPECT_EQ(g.node_bits.size(), 9u);
    EXPECT_EQ(set_bits(g.node_bits), (std::vector<uint64_t>{0, 1, 519}));
    // The odd index rounds down to word 999. Its top bit is 599 * 16 + 15 = 9599, which needs 150
    // words of 64 bits.
    g.mark_bits(1999, 0x8000);
    EXPECT_EQ(set_bits(g.edge_bits), std::vector<uint64_t>{16 * (999 - 400) + 15});
    EXPECT_EQ(g.edge_bits.size(), 150u);
    // A third range goes to the ending bits: word 399 with bit 8 gives 99 * 16 + 8 = 1592.
    g.mark_bits(799, 0x0100);
    EXPECT_EQ(set_bits(g.ending_bits), std::vector<uint64_t>{16 * (399 - 300) + 8});
}

// An edge row whose first id is out of range still records the ids that follow.
TEST(FlowJump, EdgeIdsOutOfRange) {
    FlowFixture f(0);
    Game& g = *f.game;
    auto& edges = *g.assets->title_tables.flowchart.edges;
    // A row from node 1 to node 335. Its first id would be bit 704 and is skipped, 700 and 701 are
    // recorded, and -1 ends the list, so 702 is not reached.
    edges.insert(edges.begin(), FlowEdgeRow{1, 335, {564 + 704, 700, 701, -1, 702}});
    // Here the first id lies below 564 and would give a negative bit number. The 650 after it must
    // still become bit 86.
    edges.insert(edges.begin(), FlowEdgeRow{1, 49, {100, 650, -1, -1, -1}});
    g.mark_jump(Scenes::node_1, 301);
    EXPECT_EQ(set_bits(g.edge_bits), (std::vector<uint64_t>{700 - 564, 701 - 564}));
    EXPECT_EQ(g.vars.get("F110"), 335);
    // F110 is 335 by now, yet the row from node 1 still applies: the starting node follows from
    // the scene passed in. The new edge joins the two recorded before.
    g.mark_jump(Scenes::node_1, 302);
    EXPECT_EQ(set_bits(g.edge_bits), (std::vector<uint64_t>{650 - 564, 700 - 564, 701 - 564}));
}

// JUMP records the marks on the first title only; without the tables it records none.
TEST(FlowJump, JumpCommand) {
    for (const unsigned variant : {0u, 1u, 2u}) {
        FlowFixture f(variant);
        // Set before the command runs, because the scene being left decides which edge is marked.
        f.game->scene_index = Scenes::node_1;
        f.load_command("JUMP", {"101"});
        f.step();
        EXPECT_EQ(f.game->scene_index, 1u) << variant;
        // The values match the generic row of the rules test: F110 is 48 and edge 605 is marked.
        EXPECT_EQ(f.game->vars.get("F110"), variant == 2 ? 0 : 48) << variant;
        EXPECT_EQ(set_bits(f.game->edge_bits),
                  variant == 2 ? std::vector<uint64_t>{} : std::vector<uint64_t>{605 - 564})
            << variant;
    }
    FlowFixture f(0);
    // With no edge table, a jump that otherwise sets F110 to 48 must leave even that variable
    // untouched.
    f.game->assets->title_tables.flowchart.edges.reset();
    f.game->mark_jump(Scenes::node_1, 407);
    EXPECT_EQ(f.game->vars.get("F110"), 0);
    // Stricter than comparing set bits: the vectors must not even have grown by zero words.
    EXPECT_TRUE(f.game->node_bits.empty() && f.game->edge_bits.empty() && f.game->ending_bits.empty());
}

}  // namespace
}  // namespace ostrel::game::test
