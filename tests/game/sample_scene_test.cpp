// The sample games' control-flow scene runs to its end on every title variant.

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace {

// Enters the scene, ticks frame by frame until the game reports its end, then checks the script's
// variables, the log and the last command.
TEST(SampleScene, ControlFlowRunsToTheEnd) {
    for (unsigned variant = 0; variant < 3; ++variant) {
        GameFixture f(variant);
        Game& g = *f.game;
        log::ScopedCapture capture;
        ASSERT_TRUE(g.enter_scene(f.facts.control_flow_scene, std::nullopt));
        bool saw_time_wait = false;
        int frames = 0;
        // The cap turns a script that never ends into a failed assertion instead of a hang.
        while (!g.ended && frames < 600) {
            f.tick();
            // Sampled after each tick, since the wait is gone by the end. Over 900 left means it
            // was caught near its start.
            saw_time_wait |= g.wait.kind == WaitKind::Time && g.wait.left > 900.0f;
            ++frames;
        }
        ASSERT_TRUE(g.ended) << variant;
        EXPECT_TRUE(saw_time_wait) << variant;
        // The one-second wait dominates the running time.
        EXPECT_GE(frames, 60) << variant;
        // Together with the lower bound of 60, this catches a wait that is skipped or run twice.
        EXPECT_LE(frames, 70) << variant;
        EXPECT_EQ(g.vars.get("F100"), 24) << variant;
        EXPECT_EQ(g.vars.get("F102"), 24) << variant;
        EXPECT_EQ(g.vars.get("F103"), 1) << variant;
        EXPECT_EQ(g.vars.get("F104"), 3) << variant;
        EXPECT_EQ(g.vars.get("F199"), 0) << variant;
        EXPECT_EQ(g.vars.get("F036"), 0) << variant;
        EXPECT_FALSE(g.staff_sequence) << variant;
        EXPECT_TRUE(g.unimplemented_ops.empty()) << variant;
        EXPECT_TRUE(capture.capture().contains(log::Level::Info, "scene 3 FLOW label None")) << variant;
        EXPECT_TRUE(capture.capture().contains(log::Level::Info, "END_: scene finished")) << variant;
        EXPECT_FALSE(capture.capture().contains(log::Level::Warn, "")) << variant;
        // The newest logged command has to be the one that ended the scene.
        EXPECT_EQ(g.recent_command_log(1).at(0).text, "END_") << variant;
    }
}

}  // namespace
}  // namespace ostrel::game::test
