// A layer bound to a motion in the save slot's display block: the opacity the motion
// gives at its clock, the motion word with its kind, the clock beside the value, and
// slots written before the clock was kept.

#include <gtest/gtest.h>

#include "game/snapshot/display_state.hpp"
#include "motion/motion_tables.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace {

using savedata::DisplayStateBlock;
using savedata::kTimedMotionEntry;

// Motion 1 fades in: alpha 0 at 0 ms, 255 at 1000 ms, linear. Motion 2 moves x only.
void install_motions(motion::MotionTables& m) {
    m.keys.clear();
    for (const auto& [time, alpha, x] : {std::tuple{0, 0, motion::unset_value(3)}, std::tuple{1000, 255, 0},
                                         std::tuple{0, motion::unset_value(5), 100}, std::tuple{1000, -32767, 200}}) {
        motion::MotionKey k{};
        for (size_t c = 3; c < k.size(); ++c) k[c] = motion::unset_value(c);
        k[0] = time;
        k[3] = x;
        k[5] = alpha;
        m.keys.push_back(k);
    }
    m.key_end = {2, 4};
    m.duration = {1000, 1000};
    m.channel_flags = {motion::channel_mask::kAlpha, motion::channel_mask::kX};
}

SavedLayer moving_layer(const Game& game, SavedMotion motion) {
    SavedLayer l;
    l.empty = false;
    l.name = game.assets->exe_tables.images.at(0).name;
    l.alpha = 0.2f;  // 51
    l.motion = {1, motion};
    return l;
}

DisplayStateBlock capture_at(const Game& game, uint32_t slot, const SavedLayer& layer) {
    std::vector<SavedLayer> layers(40);
    layers[slot] = layer;
    return capture_display_block(game, layers, std::vector<stage::SlotMemo>(40), 0, 0);
}

TEST(DisplayBlockMotion, OpacityWordAndClock) {
    struct Case {
        const char* what;
        SavedMotion motion;
        int16_t opacity, word;
        int32_t time;
    };
    const Case cases[] = {
        {"half way", {1, 500, 0, 500.0f}, 127, 0x0000, 500},
        // 508.4 ms is frame 31 (516.67 ms): 131.75, where the unrounded clock gives 129.
        {"rounded to whole frames", {1, 508, 0, 508.4f}, 131, 0x0000, 508},
        {"finished and paused", {1, 1000, 3, 1000.0f}, 255, 0x3000, 1000},
        // The clock runs past the 16-bit value.
        {"clock past the value", {1, 32767, 0, 40000.2f}, 51, 0x0000, 40000},
        {"a motion without alpha keys keeps the layer's", {2, 500, 2, 500.0f}, 51, 0x2001, 500},
        {"ids are clamped to int16 below the kind", {40000, 7, 1, 7.0f}, 51, 0x1FFF, 7},
        {"an unknown motion keeps the layer's", {300, 5, 0, 5.0f}, 51, 299, 5},
    };
    for (unsigned variant : {0u, 2u}) {
        test::GameFixture f(variant);
        install_motions(f.game->motion);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << variant << ": " << c.what);
            const DisplayStateBlock b = capture_at(*f.game, 6, moving_layer(*f.game, c.motion));
            const auto& l = b.layout();
            EXPECT_EQ(b.i16(l.opacity, 6), c.opacity);
            EXPECT_EQ(b.i16(l.motion_word, 6), c.word);
            EXPECT_EQ(b.i16(l.timed_motion, 6, kTimedMotionEntry, 0), int16_t(uint16_t(c.motion.value)));
            EXPECT_EQ(b.i32(l.timed_motion, 6, kTimedMotionEntry, 4), c.time);
            EXPECT_EQ(b.i32(l.timed_motion, 6, kTimedMotionEntry, 8), int32_t(c.motion.value));
            // The neighbours stay blank.
            EXPECT_EQ(b.i16(l.motion_word, 5), -1);
            EXPECT_EQ(b.i32(l.timed_motion, 7, kTimedMotionEntry, 4), 0);

            const SavedLayer back = rebuild_stage(*f.game, b).layers[6];
            if (!f.game->motion.has_keys(c.motion.id)) {
                EXPECT_FALSE(back.motion.present());
                continue;
            }
            ASSERT_TRUE(back.motion.present());
            const SavedMotion expected{c.motion.id, c.motion.value, c.motion.kind, float(c.time)};
            EXPECT_EQ(back.motion.value, expected);
            EXPECT_NEAR(back.alpha, c.opacity / 255.0f, 1e-6f);
        }
    }
}

// A slot written before the clock and the kind were kept holds the id in bits 0..11 and
// the value in the last int32 only: it decodes with the value as its clock, and encodes
// again byte for byte where the layout leaves room (the 16-bit value and the clock are
// added, and the opacity is the motion's).
TEST(DisplayBlockMotion, SlotsWrittenBeforeTheClockWasKept) {
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        install_motions(f.game->motion);
        DisplayStateBlock old = capture_at(*f.game, 3, moving_layer(*f.game, {1, 250, 0, 250.0f}));
        const auto& l = old.layout();
        old.set_i16(l.timed_motion, 3, 0, kTimedMotionEntry, 0);
        old.set_i32(l.timed_motion, 3, 0, kTimedMotionEntry, 4);
        old.set_i16(l.opacity, 3, 51);

        const RebuiltStage back = rebuild_stage(*f.game, old);
        ASSERT_TRUE(back.layers[3].motion.present());
        EXPECT_EQ(back.layers[3].motion.value, (SavedMotion{1, 250, 0, 250.0f}));
        const DisplayStateBlock again = capture_display_block(*f.game, back.layers, back.slot_memos, 0, 0);
        EXPECT_EQ(again.i16(l.opacity, 3), 63);  // 255 / 4, the motion's at 250 ms
        EXPECT_EQ(again.i16(l.timed_motion, 3, kTimedMotionEntry, 0), 250);
        EXPECT_EQ(again.i32(l.timed_motion, 3, kTimedMotionEntry, 4), 250);
        DisplayStateBlock expected = old;
        expected.set_i16(l.opacity, 3, 63);
        expected.set_i16(l.timed_motion, 3, 250, kTimedMotionEntry, 0);
        expected.set_i32(l.timed_motion, 3, 250, kTimedMotionEntry, 4);
        EXPECT_EQ(again, expected);
    }
}

// The game's capture takes the kind from the binding's flags and the clock from the
// game's motion clock, unless a command rebound the motion since (the value differs).
TEST(DisplayBlockMotion, TheGamesCaptureTakesTheFlagsAndTheClock) {
    test::GameFixture f(0);
    Game& g = *f.game;
    install_motions(g.motion);
    struct Case {
        stage::LayerMotion bound;
        float clock;
        SavedMotion expected;
    };
    const Case cases[] = {
        {{1, false, false, 508}, 508.4f, {1, 508, 0, 508.4f}},
        {{1, true, false, 1000}, 1000.0f, {1, 1000, SavedMotion::kFinished, 1000.0f}},
        {{2, false, true, -3}, -3.5f, {2, 0xFFFD, SavedMotion::kPaused, -3.5f}},
        {{1, true, true, 200}, 700.0f, {1, 200, 3, 200.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        stage::LayerRecord r;
        r.name = g.assets->exe_tables.images.at(0).name;
        r.motion = c.bound;
        g.layers.records[4] = r;
        g.motion_clock_ms[4] = c.clock;
        const std::vector<SavedLayer> saved = g.capture_layer_states();
        ASSERT_TRUE(saved[4].motion.present());
        EXPECT_EQ(saved[4].motion.value, c.expected);
    }
}

}  // namespace
}  // namespace ostrel::game
