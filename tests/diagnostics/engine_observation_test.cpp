// What the worker reads of a running game: the observation, the recent commands and the
// skip hooks.

#include <gtest/gtest.h>

#include "qvostrel/engine.hpp"
#include "tests/game/game_fixture.hpp"

namespace qvostrel {
namespace {

// Starts with an instance that holds no game: the wait text and the command log must answer with
// "None" and an empty list.
TEST(EngineObservation, ReadsTheGame) {
    EngineInstance instance;
    EXPECT_EQ(engine_wait_text(instance), "None");
    EXPECT_TRUE(recent_command_log(instance, 8).empty());

    ostrel::game::test::GameFixture f(1);
    ostrel::testing::SceneScriptWriter w;
    w.command("WKST", {"F1", "0", "3"}).command("WTTM", {"1200"});
    f.load_script(w);
    // Set before the step, because a command is logged with the scene that is current when it
    // runs.
    f.game->scene_index = 1;
    f.step();
    // From here on the game belongs to the instance and is reached only through it.
    instance.game = std::move(f.game);
    const EngineObservation o = observe_engine(instance);
    EXPECT_EQ(o.scene_name, "S001");
    EXPECT_EQ(o.scene_index, 1u);
    EXPECT_EQ(o.pc, 2u);
    EXPECT_TRUE(o.waiting);
    EXPECT_EQ(engine_wait_text(instance), "Time { left: 1200.0, click: true }");
    EXPECT_EQ(o.language_count, 4u);
    const auto recent = recent_command_log(instance, 8);
    // The log gives the command's own position, 1, while the observation's pc has already moved on
    // to 2.
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[1].text, "WTTM 1200");
    EXPECT_EQ(recent[1].pc, 1u);
    EXPECT_EQ(recent[1].scene, 1u);

    // An index outside the scene table gives "?" as the name.
    instance.game->scene_index = 99;
    instance.game->fatal_error = "movie restart x: y";
    EXPECT_EQ(observe_engine(instance).scene_name, "?");
    EXPECT_EQ(observe_engine(instance).fatal_error, "movie restart x: y");

    set_game_skip(instance, true, true);
    EXPECT_TRUE(instance.game->skip);
    EXPECT_TRUE(game_skip_stopped(instance));
    set_game_skip_movies(instance, true);
    EXPECT_EQ(instance.game->movie_skip_setting, 1);
    // The fixture was declared after the instance and is destroyed first, so the game is let go
    // here while the fixture still exists.
    instance.game.reset();
}

}  // namespace
}  // namespace qvostrel
