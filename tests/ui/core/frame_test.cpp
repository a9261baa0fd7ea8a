// The screens through real engine frames: the first screen a start chooses, and the game
// pausing off the game screen.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "game/model/text_helpers.hpp"
#include "tests/ui/ui_harness.hpp"

namespace ostrel::ui::test {
namespace {

// Marks the prologue as played in the save file: a start on a blank save, the bit set,
// the save written, the engine stopped.
void save_prologue_seen(EngineHarness& h) {
    ASSERT_TRUE(h.start());
    game::bitset_test_and_set(h.game().node_bits, kPrologueSeenBit);
    ASSERT_TRUE(qvostrel::persist_savedata(h.engine()));
    h.stop();
}

TEST(UiFrames, TheFirstScreenAfterStart) {
    struct Case {
        const char* name;
        unsigned variant;
        bool prologue_seen;
        bool skip_intro;
        const char* screen;
        bool game_runs;  // the game screen: the game is not paused
    };
    const Case cases[] = {
        {"blank save: the prologue scene, skip or not", 0, false, true, "game", true},
        {"played prologue: the intro", 0, true, false, "intro", false},
        {"played prologue, skip: the title", 0, true, true, "title", false},
        {"second title: its title even on a blank save", 2, false, false, "title", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineStart start;
        start.variant = c.variant;
        start.skip_intro = c.skip_intro;
        EngineHarness h(start);
        if (c.prologue_seen) save_prologue_seen(h);
        auto started = h.start();
        ASSERT_TRUE(started) << started.error().chain();
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(h.frame());
        EXPECT_EQ(h.screen(), c.screen);
        EXPECT_EQ(h.game().paused, !c.game_runs);
        if (c.game_runs) {
            EXPECT_EQ(h.scene_id(), std::optional<uint16_t>(260));
        } else {
            EXPECT_EQ(h.game().scene_index, 0u);  // no scene entered
        }
        EXPECT_EQ(game::bitset_test(h.game().node_bits, kPrologueSeenBit), c.prologue_seen);
    }
}

}  // namespace
}  // namespace ostrel::ui::test
