/*
 * Checks which entries the config list yields and with which values, as game variables, node bits
 * and the current scene change. A cursor walks the list one call at a time until the call returns
 * nothing, and the helper gathers one such walk into a vector. Within a test the game object is
 * kept, so each step builds on state set before it.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/model/text_helpers.hpp"
#include "tests/game/game_fixture.hpp"
#include "ui/model/config_list.hpp"

namespace ostrel::ui {
namespace {

// Starts a fresh cursor on each call, so a changed variable is seen from the first entry again.
std::vector<ConfigListEntry> all_entries(const game::Game& game, bool in_game) {
    ConfigListCursor cursor{in_game};
    std::vector<ConfigListEntry> out;
    while (auto e = next_config_list_entry(game, cursor)) out.push_back(*e);
    return out;
}

TEST(ConfigList, TheGateVariableDecidesTheEntryAndItsValues) {
    game::test::GameFixture env(0);
    game::Game& game = *env.game;
    game.set_var("G013", 4);
    ConfigListCursor cursor;
    EXPECT_EQ(next_config_list_entry(game, cursor), (ConfigListEntry{2, 2, 19}));
    // The cursor moves past the entry it returned, so the next call resumes at 3.
    EXPECT_EQ(cursor.next, 3u);
    EXPECT_EQ(next_config_list_entry(game, cursor), std::nullopt);

    game.set_var("G013", 6);
    EXPECT_EQ(all_entries(game, false), (std::vector<ConfigListEntry>{{2, 2, 2}}));
    // Entry 3 shows its own second value; 15 and 16 need bit 0 for their first value.
    game.set_var("G013", 0);
    game.set_var("G014", 4);
    game.set_var("G020", 4);
    // 5 has bit 0 set and 4 does not, so entry 16 gets 16 while entry 15 gets 18.
    game.set_var("G021", 5);
    game.set_var("G030", 4);
    EXPECT_EQ(all_entries(game, false),
              (std::vector<ConfigListEntry>{{3, 3, 3}, {15, 18, 19}, {16, 16, 19}, {18, 18, 18}}));
}

TEST(ConfigList, EntryZeroDependsOnWhereTheScreenWasOpened) {
    game::test::GameFixture env(0);
    game::Game& game = *env.game;
    game.set_var("G011", 4);
    // Outside a game: locked until the prologue node is known.
    game.node_bits.assign(8, 0);
    EXPECT_EQ(all_entries(game, false), (std::vector<ConfigListEntry>{{0, 18, 19}}));
    game::bitset_test_and_set(game.node_bits, 485);
    EXPECT_EQ(all_entries(game, false), (std::vector<ConfigListEntry>{{0, 19, 0}}));
    game::bitset_test_and_set(game.node_bits, 1);
    EXPECT_EQ(all_entries(game, false), (std::vector<ConfigListEntry>{{0, 0, 0}}));

    // In a game: skipped while F023 is 0, else by the scene.
    game.set_var("F023", 0);
    EXPECT_EQ(all_entries(game, true), std::vector<ConfigListEntry>{});
    game.set_var("F023", 1);
    struct Case {
        uint64_t scene;
        ConfigListEntry entry;
    };
    for (const Case& c : {Case{0, {0, 0, 0}}, Case{1, {0, 19, 0}}, Case{2, {0, 18, 19}}, Case{3, {0, 18, 19}},
                          Case{4, {0, 0, 0}}}) {
        // The node bits set above remain, yet scene 1 gives 19 and not 0.
        game.scene_index = c.scene;
        EXPECT_EQ(all_entries(game, true), std::vector<ConfigListEntry>{c.entry}) << "scene " << c.scene;
    }
}

}  // namespace
}  // namespace ostrel::ui
