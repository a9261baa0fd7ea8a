// Stage commands that shake and sway layers, drive the game's own effects and
// prefetch images, run through the executor.

#include <gtest/gtest.h>

#include "game/staging/stage_commands.hpp"
#include "tests/game/stage_command_fixture.hpp"

namespace ostrel::game::test {
namespace stage_commands_effect_test {
namespace {

using Args = std::vector<std::string>;

// Milliseconds become whole 60ths of a second: a duration of 1000 gives 60, a ramp in of 500 gives
// 30 and one of 16 gives 0. Without a duration the field is -1 and both ramps are 0. With one, the
// jump ramps out over its whole length unless the ramp in comes out above 0.
TEST(StageShakes, RandomJumpIntervalsAndRamps) {
    struct Case {
        Args args;
        int16_t interval, ramp_in, ramp_out, duration;
    } cases[] = {
        {{"2", "15", "15", "16"}, 2, 0, 0, -1},
        {{"2", "15", "15", "17"}, 2, 0, 0, -1},
        {{"2", "15", "15", "34"}, 3, 0, 0, -1},
        {{"2", "15", "15", "-1"}, 1, 0, 0, -1},
        {{"2"}, 2, 0, 0, -1},
        {{"2", "", "", "", "1000"}, 2, 0, 60, 60},
        {{"2", "", "", "", "1000", "", "", "500"}, 2, 30, 0, 60},
        {{"2", "", "", "", "1000", "", "", "16"}, 2, 0, 60, 60},
    };
    for (const auto& c : cases) {
        StageCommandFixture f(0);
        f.colour_layer(2);
        f.run("SQK2", c.args);
        // Jumps are kept in quake[0] and waves in quake[1], so the last check of the loop shows
        // that a jump leaves the wave's entry alone.
        const stage::QuakeSlot& q = f.layer(2).quake[0];
        const std::string what = std::to_string(c.args.size());
        EXPECT_EQ(q.kind, 1) << what;
        EXPECT_EQ(q.p0, c.interval) << what;
        EXPECT_EQ(q.p1, c.ramp_in) << what;
        EXPECT_EQ(q.p2, c.ramp_out) << what;
        EXPECT_EQ(q.duration, c.duration) << what;
        EXPECT_EQ(f.layer(2).quake[1], stage::QuakeSlot{}) << what;
    }
}

TEST(StageShakes, WavesReachTheirLayersAndStop) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    for (size_t i : {0u, 5u, 39u}) f.colour_layer(i);
    // Slot -1 stands for the used layers. Blank arguments take defaults, here amp_y 15 and p0 18,
    // while 500 ms and 100 ms become a duration of 30 and a delay of 6.
    f.run("SHK2", {"-1", "4", "", "", "500", "100", "1", "", "3"});
    stage::QuakeSlot wave{};
    wave.kind = 2;
    wave.amp_x = 4;
    wave.amp_y = 15;
    wave.p0 = 18;
    wave.p1 = 1;
    wave.p3 = 3;
    wave.delay = 6;
    wave.duration = 30;
    for (size_t i : {0u, 5u, 39u}) EXPECT_EQ(f.layer(i).quake[1], wave) << i;
    // Addressing all used layers must not create a record in an empty slot.
    EXPECT_FALSE(g.layers.records[1]);

    f.run("SSW2", {"-1"});  // the double wave takes one layer only
    EXPECT_EQ(f.layer(5).quake[1], wave);
    // With only the slot given, 60, 120 and 1 are the double wave's defaults.
    f.run("SSW2", {"5"});
    EXPECT_EQ(f.layer(5).quake[1].kind, 3);
    EXPECT_EQ(f.layer(5).quake[1].p0, 60);
    EXPECT_EQ(f.layer(5).quake[1].p1, 120);
    EXPECT_EQ(f.layer(5).quake[1].p2, 1);
    f.run("SHK2", {"-2"});
    EXPECT_EQ(f.layer(0).quake[1], wave);

    // For the jump, -3 reaches the used layers, although -2 just left layer 0's wave as it was.
    f.run("SQK2", {"-3"});
    for (size_t i : {0u, 5u, 39u}) EXPECT_EQ(f.layer(i).quake[0].kind, 1) << i;
    // Slot 40 leaves layer 0 jumping; slot 0 then clears that layer's jump while layer 5 keeps its
    // own.
    f.run("SQS2", {"40"});
    EXPECT_EQ(f.layer(0).quake[0].kind, 1);
    f.run("SQS2", {"0"});
    EXPECT_EQ(f.layer(0).quake[0], stage::QuakeSlot{});
    EXPECT_EQ(f.layer(5).quake[0].kind, 1);
    f.run("SSS2", {"-1"});
    for (size_t i : {0u, 5u, 39u}) EXPECT_EQ(f.layer(i).quake[1], stage::QuakeSlot{}) << i;
}

// The period field packs two numbers: the period in 60ths of a second, plus 100 for each whole
// period that fits into the count. A period of 500 ms and a count of 2000 ms give 30 + 4 x 100 =
// 430.
TEST(StageSways, BuildSwayState) {
    // The fit is worked out in milliseconds, not frames: 100 / 16 gives 6 and so 601, but 100 / 17
    // gives 5 and so 501. The frame part stops at 99, so 5000 ms (300 frames) in 300000 ms gives
    // 6099. A negative count becomes -1 and adds no hundreds, and mode 7 falls back to 0.
    struct Case {
        int32_t mode, period, count;
        int32_t out_mode;
        int16_t period_field, count_field;
    } cases[] = {
        {2, 500, 2000, 2, 430, 120},  {3, 16, 100, 3, 601, 6},   {3, 17, 100, 3, 501, 6},
        {2, 500, 400, 2, 30, 24},     {2, 0, 100, 2, 1, 6},      {4, 0, -5, 4, 1, -1},
        {0, -100, -1, 0, 0, -1},      {7, 500, 100, 0, 30, 6},   {1, 34, -1, 1, 2, -1},
        {2, 5000, 300000, 2, 6099, 18000},
    };
    for (const auto& c : cases) {
        const stage::SwayState s = build_sway_state(c.mode, 3, -4, c.period, c.count, 7);
        const std::string what = std::to_string(c.mode) + " " + std::to_string(c.period);
        EXPECT_EQ(s.mode, c.out_mode) << what;
        EXPECT_EQ(s.start_mode, uint8_t(c.out_mode)) << what;
        EXPECT_EQ(s.period, c.period_field) << what;
        EXPECT_EQ(s.start_period, c.period_field) << what;
        EXPECT_EQ(s.count, c.count_field) << what;
        // The count is stored three times, and the start fields repeat the opening mode, period
        // and amplitudes.
        EXPECT_EQ(s.ramp, c.count_field) << what;
        EXPECT_EQ(s.count_copy, c.count_field) << what;
        EXPECT_EQ(s.amp_x, 3) << what;
        EXPECT_EQ(s.start_amp_y, -4) << what;
        EXPECT_EQ(s.delay, 7) << what;
        EXPECT_EQ(s.tick, 0) << what;
    }
}

TEST(StageSways, WanderFollowersAndStop) {
    StageCommandFixture f(2);
    Game& g = *f.game;
    for (size_t i : {0u, 1u, 4u}) f.colour_layer(i);
    // In mode 1 the layers differ: 0 and 1 get the full state, while layer 4 gets mode 0 and
    // amplitudes of -1. The 50 ms delay becomes 3 for all of them.
    f.run("STQK", {"-1", "10", "20", "500", "1000", "50", "1"});
    for (size_t i : {0u, 1u}) EXPECT_EQ(f.layer(i).sway, build_sway_state(1, 10, 20, 500, 1000, 3)) << i;
    // This refers to the live layer, so it has to be read before the next STQK overwrites the
    // state.
    const stage::SwayState& follower = f.layer(4).sway;
    EXPECT_EQ(follower.mode, 0);
    EXPECT_EQ(follower.amp_x, -1);
    EXPECT_EQ(follower.amp_y, -1);
    EXPECT_EQ(follower.start_amp_x, -1);
    // Just the 500 ms in frames; the packed form would be 230, as two periods fit into 1000 ms.
    EXPECT_EQ(follower.period, 30);
    EXPECT_EQ(follower.count, 60);
    EXPECT_EQ(follower.ramp, 60);
    EXPECT_EQ(follower.delay, 3);

    // Another mode gives every used layer the same state.
    f.run("STQK", {"-1", "10", "20", "500", "1000", "", "2"});
    EXPECT_EQ(f.layer(4).sway, f.layer(0).sway);
    EXPECT_EQ(f.layer(4).sway.period, 230);
    // Slot 40 changes nothing here: layer 4 still has the amplitude of 10 from the command before.
    f.run("STQK", {"40", "1"});
    EXPECT_EQ(f.layer(4).sway.amp_x, 10);

    f.run("STSW", {"4"});
    EXPECT_EQ(f.layer(4).sway.mode, 1);
    EXPECT_EQ(f.layer(4).sway.count, -1);
    EXPECT_EQ(f.layer(4).sway.period, 1);
    EXPECT_EQ(f.layer(4).sway.start_mode, 1);

    // The game's own sway is set by hand to show which stop reaches it: slot 0 leaves it running,
    // -1 ends it together with the layers' sways.
    g.sway.active = 1;
    g.sway.remaining = 40;
    f.run("STQS", {"0"});
    EXPECT_EQ(g.sway.active, 1);
    // A stopped layer is cleared except for its two mode fields, which still hold the 2 of the
    // last STQK.
    stage::SwayState kept{};
    kept.mode = 2;
    kept.start_mode = 2;
    EXPECT_EQ(f.layer(0).sway, kept);
    EXPECT_EQ(f.layer(4).sway.amp_x, 0);
    EXPECT_EQ(f.layer(4).sway.mode, 1);
    EXPECT_NE(f.layer(1).sway.period, 0);
    f.run("STQS", {"-1"});
    EXPECT_EQ(g.sway.active, -1);
    EXPECT_EQ(g.sway.remaining, 0);
    EXPECT_EQ(f.layer(1).sway, kept);
}

TEST(StageEffects, StageSwayAndMessageShake) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    f.run("SHOK", {"10", "0", "300", "3"});
    EXPECT_EQ(g.sway.active, 1);
    // Three cycles of 300 ms, 18 frames each, make 54 frames.
    EXPECT_EQ(g.sway.remaining, 54);
    EXPECT_EQ(g.sway.period, 18.0f);
    EXPECT_EQ(g.sway.cycles, 3.0f);
    EXPECT_EQ(g.sway.amp_x, 10.0f);
    EXPECT_EQ(g.sway.envelope, 1.0f);

    f.run("SHAF", {"1000"});
    EXPECT_EQ(g.sway.remaining, 60);
    // The amplitudes 10 and 0, spread over the 60 remaining frames and negated, give this value
    // and the envelope below. Either sign of zero passes that comparison.
    EXPECT_EQ(g.sway.phase, -10.0f / 60.0f);
    EXPECT_EQ(g.sway.envelope, -0.0f);
    // 10 ms is less than one frame, so the sway ends at once.
    f.run("SHAF", {"10"});
    EXPECT_EQ(g.sway.active, -1);
    EXPECT_EQ(g.sway.remaining, 0);

    StageCommandFixture d(0);
    d.run("SHOK", {"4", "5", "200", "2", "100"});
    const StageSway& s = d.game->sway;
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.remaining, 0);
    // A delayed sway keeps its delay and period in milliseconds, unconverted, and stays inactive
    // with nothing remaining.
    EXPECT_EQ(s.delay, 100);
    EXPECT_EQ((std::array{s.pending_amp_x, s.pending_amp_y, s.pending_period, s.pending_cycles}),
              (std::array{4, 5, 200, 2}));
    // The sway starts from the pending values once the delay has run down.
    d.game->advance_sway(8 * kEffectStepMs);
    EXPECT_EQ(d.game->sway.active, 1);
    EXPECT_EQ(d.game->sway.amp_y, 5.0f);

    struct Shake {
        Args args;
        float duration;
    } shakes[] = {{{"20000"}, 1000}, {{"-5"}, 1000}, {{"500", "4", "10"}, 500}, {{}, 1000}};
    for (const auto& c : shakes) {
        // Leftovers of an earlier shake, so that the reset to zero can be seen.
        g.shake.elapsed = 70;
        g.shake.offset = {1, 1};
        f.run("MSQK", c.args);
        EXPECT_EQ(g.shake.duration, c.duration);
        EXPECT_EQ(g.shake.elapsed, 0.0f);
        EXPECT_EQ(g.shake.offset, (std::array<float, 2>{0, 0}));
    }
    // The last row has no arguments, so these are the defaults; the 4 and 10 of the row before
    // must not linger.
    EXPECT_EQ(g.shake.amplitude, (std::array<float, 2>{2.5f, 5 * 448.0f / 720.0f}));
}

// Stops turn their time into a speed of one over its frames: 50 ms is 3 frames, hence 1/3. In
// variant 0, 16 ms is below a frame and ends the effect at once, while variant 2 uses 1/24 for it.
// The variants also differ in the request that FCLN makes from its sixth argument of 9.
TEST(StageEffects, ScreenEffectKindsAndStops) {
    struct Case {
        unsigned variant;
        std::string name;
        Args args;
        uint8_t request, state;
        float speed;
    } cases[] = {
        {0, "FLNT", {}, 1, 1, 0},
        {0, "FLOP", {"5"}, 2, 1, 0},
        {0, "FLOP", {"4"}, 3, 1, 0},
        {0, "FLOP", {}, 3, 1, 0},
        {0, "FCLN", {"0", "0", "0", "0", "0", "9"}, 9, 1, 0},
        {2, "FCLN", {"0", "0", "0", "0", "0", "9"}, 4, 1, 0},
        {0, "FLSP", {}, 0, 3, 1 / 48.0f},
        {0, "FCSP", {"16"}, 0, 0, 1.0f},
        {0, "FCSP", {"17"}, 0, 3, 1.0f},
        {0, "FCSP", {"50"}, 0, 3, 1 / 3.0f},
        {2, "FCSP", {"16"}, 0, 3, 1 / 24.0f},
    };
    for (const auto& c : cases) {
        StageCommandFixture f(c.variant);
        Game& g = *f.game;
        // Stale values of a running effect: a start must replace them, while a gradual stop must
        // carry on from the progress of 0.5.
        g.effect_request = 7;
        g.screen_effect.state = 2;
        g.screen_effect.progress = 0.5f;
        f.run(c.name, c.args);
        const std::string what = c.name + (c.args.empty() ? "" : " " + c.args[0]);
        EXPECT_EQ(g.effect_request, c.request) << what;
        if (c.request != 0) {
            // The expected kind and state come from the effect's own setter, so this test checks
            // which request a command picks, not what that request looks like.
            fx::ScreenEffect expected;
            fx::screen_effect_set_kind(expected, c.request, 0);
            EXPECT_EQ(g.screen_effect.kind, expected.kind) << what;
            EXPECT_EQ(g.screen_effect.state, expected.state) << what;
        } else {
            EXPECT_EQ(g.screen_effect.state, c.state) << what;
            EXPECT_EQ(g.screen_effect.speed, c.speed) << what;
            EXPECT_EQ(g.screen_effect.progress, c.state == 0 ? 0.0f : 0.5f) << what;
        }
    }
}

// The offset factor is a fifth of the first preset, as in 3.1 / 5 = 0.62, and row 0 gives the same
// numbers as row 11.
TEST(StageEffects, FocusStartPresetsAndFadeOut) {
    struct Case {
        int32_t row;
        float a, b, offset;
    } rows[] = {{11, 3.1f, 200, 0.62f}, {6, 2.5f, 200, 0.5f}, {8, 3.5f, 200, 0.7f},
                {13, 1.5f, 105, 0.3f},  {0, 3.1f, 200, 0.62f}};
    for (const auto& c : rows) {
        StageCommandFixture f(0);
        Game& g = *f.game;
        f.run("FADE", {"40", "10", std::to_string(c.row)});
        EXPECT_EQ(g.var("F1100"), 4);
        EXPECT_EQ(g.var("F1120"), 137);
        EXPECT_EQ(g.var("F1121"), c.row);
        EXPECT_EQ(g.focus.kind, 4u);
        EXPECT_EQ(g.focus.preset_a, c.a) << c.row;
        EXPECT_EQ(g.focus.preset_b, c.b) << c.row;
        EXPECT_EQ(g.focus.offset_factor, c.offset) << c.row;
        EXPECT_EQ(g.focus.angle, 30.0f);
        EXPECT_EQ(g.focus.target, 10.0f);
        EXPECT_EQ(g.focus.strength, 1.0f);
    }

    StageCommandFixture f(0);
    Game& g = *f.game;
    f.run("FADE", {"40", "0", "16"});
    EXPECT_EQ(g.focus.strength, 0.0f);  // channel value 0 fades in
    // Values that a first start would not leave behind, so that a restart which reset them would
    // show.
    g.focus.counter = 480;
    g.focus.angle = -12;
    g.focus.offset_factor = 0.9f;
    // Not a first start: the target climbs with the counter, the rest runs on.
    f.run("FADE", {"40", "-100", "16"});
    EXPECT_EQ(g.focus.target, -10.0f);  // -100 + trunc(480 x 90 x 0.125 / 60)
    EXPECT_EQ(g.focus.counter, 480u);
    EXPECT_EQ(g.focus.angle, -12.0f);
    EXPECT_EQ(g.focus.offset_factor, 0.9f);
    f.run("FADE", {"40", "50", "16"});
    // 50 + 90 would be 140, but the climb stops at 0. On a first start the positive target of 10
    // was taken as given.
    EXPECT_EQ(g.focus.target, 0.0f);
    f.run("FADE", {"41"});
    EXPECT_EQ(g.var("F1100"), 0);
    EXPECT_EQ(g.focus.kind, 5u);
    // 42 writes F1120 but leaves the kind that 41 set.
    f.run("FADE", {"42", "7"});
    EXPECT_EQ(g.focus.kind, 5u);
    EXPECT_EQ(g.var("F1120"), 177);
}

// The names are the four corners of the range, each listed once, with (0, 0) as the plain name.
// Numbers wrap to two digits, so -1 becomes 99, 101 becomes 01 and INT32_MIN becomes 52. A range
// whose first number exceeds its last gives no names, and a name of 30 letters is listed without a
// suffix.
TEST(StagePrefetch, RangeCornersAndRequests) {
    struct Case {
        std::string name;
        std::array<int32_t, 4> range;
        std::vector<std::string> names;
    } cases[] = {
        {"N", {0, 0, 3, 3}, {"N", "N_00_03", "N_03_00", "N_03_03"}},
        {"N", {0, 0, 1, 0}, {"N", "N_01_00"}},
        {"N", {-1, 101, -1, 101}, {"N_99_01"}},
        {"N", {2, 0, 1, 0}, {}},
        {std::string(30, 'L'), {1, 1, 1, 1}, {std::string(30, 'L')}},
        {"N", {INT32_MIN, 0, INT32_MAX, 0}, {"N_52_00", "N_47_00"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(range_prefetch_names(c.name, c.range[0], c.range[1], c.range[2], c.range[3]), c.names) << c.name;

    StageCommandFixture f(0);
    assets::AssetStore& store = *f.game->assets;
    f.run("SPRD", {"0", "IMG0001", "0", "0", "3", "3"});  // only the plain name exists
    // Requests add up over the test: one here, two after SPFC, four after the last range. A
    // missing image, a path leading out of the folder and an empty name add nothing.
    EXPECT_EQ(store.pending_images.size(), 1u);
    f.run("SPFC", {"0", "IMG0002"});
    f.run("SPFC", {"0", "../IMG0003"});
    f.run("SPFC", {"0", ""});
    EXPECT_EQ(store.pending_images.size(), 2u);
    // The corners (2, 5), (2, 12), (3, 5) and (3, 12): two of them are images.
    f.run("SPRD", {"0", "BG10", "2", "5", "3", "12"});
    EXPECT_EQ(store.pending_images.size(), 4u);
    EXPECT_TRUE(f.game->unimplemented_ops.empty());
    // These two are checked only for being known to the executor.
    f.run("SPRC", {"1"});
    f.run("SPAB", {});
    EXPECT_TRUE(f.game->unimplemented_ops.empty());
}

}  // namespace
}  // namespace stage_commands_effect_test
}  // namespace ostrel::game::test
