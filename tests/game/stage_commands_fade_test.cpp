// The stage fade (FADS) in its runs, and the stage commands that bind layers to
// motions, set a layer's pivot and the noise layer, run through the executor.

#include <gtest/gtest.h>

#include "tests/game/stage_command_fixture.hpp"

namespace ostrel::game::test {
namespace stage_commands_fade_test {
namespace {

using Args = std::vector<std::string>;

TEST(StageFade, FourRunsWithPendingLayersAndTwoWithout) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    f.image_layer(3).pending_show = true;
    const Args args{"2", "500", "0"};
    struct Run {
        uint8_t phase;
        int32_t delay;
        uint8_t transition;
        bool repeats;
        WaitKind wait;
    } runs[] = {
        {0, 1, 1, true, WaitKind::None},          // capture and hold
        {0, 0, 1, true, WaitKind::None},          // one run of delay
        {1, 0, 0, true, WaitKind::Transition},    // the transition starts
        {2, 0, 0, false, WaitKind::None},         // released: the script goes on
    };
    for (size_t i = 0; i < std::size(runs); ++i) {
        g.pc = 8;
        g.wait = WaitState::none();
        g.stop_after_command = false;
        f.run("FADS", args);
        const Run& r = runs[i];
        EXPECT_EQ(g.stage_fade_phase, r.phase) << i;
        EXPECT_EQ(g.stage_fade_delay, r.delay) << i;
        EXPECT_EQ(g.transition.state, r.transition) << i;
        EXPECT_EQ(g.pc, r.repeats ? 7u : 8u) << i;
        EXPECT_TRUE(g.stop_after_command) << i;
        EXPECT_EQ(g.wait.kind, r.wait) << i;
        if (i == 0) {
            EXPECT_TRUE(g.capture_old_frame);
            EXPECT_FALSE(f.layer(3).pending_show);  // committed with the reload
            EXPECT_FALSE(g.transition.rule);
            EXPECT_EQ(g.transition.duration, 1.0f);
        }
    }
    EXPECT_EQ(g.transition.duration, 500.0f);

    // Nothing pending: the transition starts in the first run, the second releases.
    StageCommandFixture h(0);
    Game& k = *h.game;
    k.pc = 8;
    h.run("FADS", {"1"});
    EXPECT_TRUE(k.capture_old_frame);
    EXPECT_EQ(k.stage_fade_phase, 1);
    EXPECT_EQ(k.pc, 7u);
    k.pc = 8;
    k.transition.state = 1;
    h.run("FADS", {"1"});
    EXPECT_EQ(k.stage_fade_phase, 2);
    EXPECT_EQ(k.transition.state, 2);
    EXPECT_EQ(k.pc, 8u);
}

TEST(StageFade, FastForwardAndRewindNeverRepeat) {
    struct Case {
        unsigned variant;
        bool fast_forward, rewinding, stops;
    } cases[] = {{0, true, false, true}, {2, true, false, false}, {0, false, true, false}};
    for (const auto& c : cases) {
        StageCommandFixture f(c.variant);
        Game& g = *f.game;
        f.image_layer(3).pending_show = true;
        g.stage_fade_phase = 0;
        g.fast_forward = c.fast_forward;
        g.rewinding = c.rewinding;
        g.pc = 8;
        f.run("FADS", {"2", "500", "0"});
        EXPECT_EQ(g.stage_fade_phase, 2);
        EXPECT_EQ(g.pc, 8u);
        EXPECT_EQ(g.stop_after_command, c.stops);
        EXPECT_FALSE(f.layer(3).pending_show);
    }
}

// Motion 1: channel x from 100 at 0 ms to 200 at 1000 ms.
void install_motion(motion::MotionTables& m) {
    m.keys.clear();
    for (int32_t time : {0, 1000}) {
        motion::MotionKey k{};
        k[0] = time;
        for (size_t c = 3; c < k.size(); ++c) k[c] = motion::unset_value(c);
        k[3] = time == 0 ? 100 : 200;
        m.keys.push_back(k);
    }
    m.key_end = {2};
    m.duration = {1000};
    m.channel_flags = {0, motion::channel_mask::kX};
}

TEST(StageBindings, MotionBindsAppliesAndUnbinds) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    install_motion(g.motion);
    stage::LayerRecord& rec = f.colour_layer(2);
    rec.x = motion::Tween::animate(0, 5, 0, 10);
    rec.y = motion::Tween::at(7);
    f.run("STMA", {"2", "1", "0", "0"});
    ASSERT_TRUE(rec.motion);
    EXPECT_EQ(rec.motion->id, 1u);
    EXPECT_FALSE(rec.motion->finished);
    EXPECT_FALSE(rec.motion->paused);
    EXPECT_EQ(rec.x, motion::Tween::at(100));
    EXPECT_EQ(rec.y, motion::Tween::at(7));  // not animated by the motion

    f.run("STMA", {"2", "1", "0", "1000"});
    EXPECT_EQ(rec.x, motion::Tween::at(200));
    for (const Args& args : {Args{"2", "0"}, Args{"2", "5"}, Args{"2", "-1"}}) {
        rec.motion = stage::LayerMotion{1};
        f.run("STMA", args);
        EXPECT_FALSE(rec.motion) << args[1];
    }
    f.run("STMA", {"3", "1"});  // an empty slot stays empty
    EXPECT_FALSE(g.layers.records[3]);
}

TEST(StageBindings, StepMovesBoundMotionsOn) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    install_motion(g.motion);
    g.motion.eased_ids.clear();
    g.motion.loop_starts.clear();
    stage::LayerRecord& rec = f.colour_layer(2);
    const auto x = [&] { return rec.x.sample(); };
    const auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) f.step();
    };

    // Half the motion in 30 frames, with the frames' fractions of a millisecond kept.
    f.run("STMA", {"2", "1", "0", "0"});
    steps(30);
    EXPECT_NEAR(x(), 150.0f, 0.05f);
    EXPECT_FALSE(rec.motion->finished);
    EXPECT_NEAR(rec.motion->value, 500, 1);
    steps(30);
    EXPECT_NEAR(x(), 200.0f, 0.05f);
    EXPECT_TRUE(rec.motion->finished) << "an ended motion no longer holds a wait";
    steps(3);
    EXPECT_EQ(x(), 200.0f);
    EXPECT_EQ(rec.motion->value, 1000);

    // A new binding starts from its own time; a paused one stays where it is.
    f.run("STMA", {"2", "1", "0", "250"});
    f.run("SPMA", {"1"});
    steps(10);
    EXPECT_NEAR(x(), 125.0f, 0.05f);
    f.run("SPMA", {"0"});
    steps(15);
    EXPECT_NEAR(x(), 150.0f, 0.05f);

    // A fast-forward moves every motion on by a second at once.
    f.run("STMA", {"2", "1", "0", "0"});
    g.fast_forward_animations(*f.renderer);
    EXPECT_EQ(x(), 200.0f);
    EXPECT_TRUE(rec.motion->finished);

    // A looping motion keeps its clock inside the motion and never ends.
    g.motion.loop_starts = {{1, 1}};
    f.run("STMA", {"2", "1", "0", "0"});
    for (int i = 0; i < 3; ++i) g.advance_layer_motions(*f.renderer, 500.0f);
    EXPECT_NEAR(x(), 150.0f, 0.05f);
    EXPECT_EQ(rec.motion->value, 500);
    EXPECT_FALSE(rec.motion->finished);

    // Unbound layers are left alone.
    f.run("STMA", {"2", "0"});
    rec.x = motion::Tween::at(7);
    steps(5);
    EXPECT_EQ(x(), 7.0f);
}

TEST(StageBindings, PivotFromTheVariantOffsetAndSize) {
    StageCommandFixture f(0);
    f.run("STCH", {"2", "BG10_03_12"});
    stage::LayerRecord& rec = f.layer(2);
    ASSERT_TRUE(rec.image());
    rec.pending_size_override.reset();
    f.run("STPV", {"2"});  // no offsets: the image's size
    EXPECT_EQ(rec.size_override, (std::array<float, 2>{640, 362}));
    EXPECT_EQ(rec.pending_origin, (std::array<float, 2>{-640, -362}));
    EXPECT_FALSE(rec.pending_rotation);

    // The variant sits at (+10, +9) from BG10.
    f.run("STPV", {"2", "30", "40", "4500"});
    ASSERT_TRUE(rec.size_override);
    EXPECT_NEAR((*rec.size_override)[0], 10 + 30 * 4 * 0.33333f, 1e-3);
    EXPECT_NEAR((*rec.size_override)[1], 9 + 40 * 1.875f * 576 / 272 * 362 / 1080, 1e-3);
    EXPECT_EQ(rec.pending_size_override, rec.size_override);
    EXPECT_EQ(rec.pending_origin, (std::array<float, 2>{-49, -62}));
    EXPECT_EQ(rec.pending_rotation, 45.0f);

    // A pending size stands in for the image's.
    rec.pending_size_override = std::array<float, 2>{12.5f, 3};
    f.run("STPV", {"2", "", "0"});
    EXPECT_EQ(rec.size_override, (std::array<float, 2>{12.5f, 9}));

    stage::LayerRecord& colour = f.colour_layer(4);
    f.run("STPV", {"4", "3"});
    EXPECT_NEAR((*colour.size_override)[0], 3 * 4 * 0.33333f, 1e-5);
    EXPECT_EQ((*colour.size_override)[1], 0.0f);
}

TEST(StageBindings, NoiseLayer) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    stage::LayerRecord& rec = f.colour_layer(3);
    f.run("STNS", {"45", "2"});
    EXPECT_TRUE(g.layers.noise_textures);
    EXPECT_FALSE(g.reload_layers);
    f.run("STNS", {"3", "2"});
    EXPECT_EQ(rec.layer_kind, 1u);
    EXPECT_EQ(rec.noise_variant, 2);
    EXPECT_TRUE(g.reload_layers);
    g.reload_layers = false;
    f.run("STNS", {"3", "-4"});
    EXPECT_EQ(rec.layer_kind, 0u);
    EXPECT_EQ(rec.noise_variant, -4);
    f.run("STNS", {"9"});  // an empty slot in range still asks for a reload
    EXPECT_TRUE(g.reload_layers);
}

}  // namespace
}  // namespace stage_commands_fade_test
}  // namespace ostrel::game::test
