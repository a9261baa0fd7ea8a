/*
 * Checks the layer table: optional records in numbered slots, the per-frame tick, the commit of
 * pending changes and the resolving of a layer through its parents. tick_effects turns elapsed
 * milliseconds into fixed ticks, keeps the remainder and drives tweens, quakes and sways, while
 * the haze clock keeps a frame fraction of its own. Random effects draw from the table's
 * generator, which starts from a fixed seed, so a fresh generator in a test can predict offsets.
 * Several rules depend on the title variant, which the fixture sets back to 0 around every test.
 */
#include "stage/layer_table.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "globals/engine_globals.hpp"

namespace ostrel::stage {
namespace {

class LayerTableTest : public ::testing::Test {
protected:
    void SetUp() override { set_title_variant(0); }
    void TearDown() override { set_title_variant(0); }
};

// Builds a layer without an image, at rest. The default position 240, 136 is the neutral point: a
// parent shifts its children by its own distance from it.
LayerRecord colour_layer(float x = 240, float y = 136) {
    LayerRecord r;
    r.x = Tween::at(x);
    r.y = Tween::at(y);
    return r;
}

TEST_F(LayerTableTest, XorshiftSequence) {
    Xorshift64 g;
    EXPECT_EQ(g.next(), 0xdc1b77ae0bf34dadull);
    EXPECT_EQ(g.next(), 0x64f0eeb9026e6076ull);
    Xorshift64 h;
    // u24 is the top 24 bits of one output: 0xdc1b77 is 14424951.
    EXPECT_EQ(h.u24(), 14424951.0f / 16777216.0f);
    // This is the second draw, so it uses the second output above, whose top 31 bits are
    // 846755676.
    EXPECT_FLOAT_EQ(h.u31(), 846755676.0f * 4.6566e-10f);
    LayerTable t;
    EXPECT_EQ(t.rng.state, kXorshiftSeed);
    EXPECT_EQ(t.rule_soft, 128.0f);
    set_title_variant(2);
    // The softness is chosen when a table is constructed, so the variant has to be set first.
    EXPECT_EQ(LayerTable{}.rule_soft, 64.0f);
}

TEST_F(LayerTableTest, TicksAreFixedSteps) {
    LayerTable t;
    LayerRecord r = colour_layer();
    // The step is -4096 / 3 cut to -1365, which leaves a progress of 1 after three ticks, so the
    // layer is still busy then.
    r.alpha = Tween::animate(0, 1, 0, 3);
    t.replace_layer(3, r);
    for (int i = 0; i < 3; ++i) {
        t.tick_effects(kTickMs);
        EXPECT_TRUE(t.any_busy(3, kBusyAlpha, {})) << i;
    }
    t.tick_effects(kTickMs);  // the fourth tick finishes a three-tick tween
    EXPECT_FALSE(t.any_busy(3, kBusyAlpha, {}));
    EXPECT_EQ(t.frame_counter, 4u);

    // 50 ms runs three ticks and keeps the rest; 10 ms runs none.
    t.records[3]->x = Tween::animate(0, 1, 0, 100);
    t.tick_effects(50.0f);
    // 4096 / 100 is cut to a step of 40, so three ticks leave a progress of 3976.
    EXPECT_EQ(t.records[3]->x.progress, 4096 - 3 * 40);
    t.tick_effects(10.0f);
    EXPECT_EQ(t.records[3]->x.progress, 4096 - 3 * 40);
    t.tick_effects(INFINITY);  // never loops forever
    EXPECT_EQ(t.tick_accumulator, 0.0f);
}

TEST_F(LayerTableTest, SlotsAndBusyFlags) {
    LayerTable t;
    // Slot 40 is past the end and -1 is no slot here, so both calls must leave the table empty.
    t.replace_layer(40, colour_layer());
    t.replace_layer(-1, colour_layer());
    EXPECT_TRUE(std::none_of(t.records.begin(), t.records.end(), [](auto& r) { return r.has_value(); }));

    LayerRecord r = colour_layer();
    r.scale_x = Tween::animate(1, 2, 0, 10);
    t.replace_layer(0, r);
    // Motion is masked out because the callback passed here is empty and could not tell whether a
    // motion loops.
    EXPECT_FALSE(t.any_busy(0, 0xFF & ~kBusyMotion, {}));  // scale tweens never count
    t.records[0]->rotation = Tween::animate(0, 90, 0, 10);
    EXPECT_TRUE(t.any_busy(0, kBusyRotation, {}));
    EXPECT_FALSE(t.any_busy(0, kBusyPosition | kBusyAlpha, {}));
    // For queries -1 means any slot, while an empty or out-of-range slot below is simply not busy.
    EXPECT_TRUE(t.any_busy(-1, kBusyRotation, {}));
    EXPECT_FALSE(t.any_busy(7, kBusyRotation, {}));
    EXPECT_FALSE(t.any_busy(99, kBusyRotation, {}));

    t.records[0]->motion = LayerMotion{12, false, false, 0};
    // The callback tells whether a motion id loops. A looping motion never ends by itself, so it
    // must not count as busy, or waiting for it would never finish.
    auto loops = [](uint32_t id) { return id == 12; };
    auto never = [](uint32_t) { return false; };
    EXPECT_FALSE(t.any_busy(0, kBusyMotion, loops));
    EXPECT_TRUE(t.any_busy(0, kBusyMotion, never));
    // A motion not known to loop is busy until it has finished.
    t.records[0]->motion->finished = true;
    EXPECT_FALSE(t.any_busy(0, kBusyMotion, never));
    t.records[0]->motion->finished = false;
    t.records[0]->motion->paused = true;
    EXPECT_FALSE(t.any_busy(0, kBusyMotion, never));

    t.clear_layers(0);
    EXPECT_FALSE(t.records[0]);
    t.replace_layer(1, colour_layer());
    t.replace_layer(2, colour_layer());
    // A number out of range clears nothing, whereas -1 clears every slot.
    t.clear_layers(77);
    EXPECT_TRUE(t.records[1]);
    t.clear_layers(-1);
    EXPECT_FALSE(t.records[1] || t.records[2]);
}

TEST_F(LayerTableTest, CommitAppliesPendingFields) {
    LayerTable t;
    LayerRecord r = colour_layer();
    r.pending_show = true;
    r.pending_priority = 7;
    // The pair is the blend number and the mode. Commit copies both and sets the pending mode back
    // to 0, which marks that nothing is waiting.
    r.pending_blend = {3, 26};
    r.pending_clip_angle = int16_t{4500};
    r.pending_group_alpha_only = true;
    r.base_parent = 4;
    // The outer optional says that a change is pending and the empty inner one that the new parent
    // is none. An empty outer optional would leave parent 4 in place.
    r.pending_base_parent = std::optional<uint64_t>{};
    r.pending_offset = std::pair<int16_t, int16_t>{5, -6};
    // A pending rotation replaces just the base of this running tween: 10 becomes 30, while
    // change, ease, progress and step carry on.
    r.rotation = Tween{10, 5, 2, 100, -10};
    r.pending_rotation = 30.0f;
    r.pending_origin = std::array<float, 2>{1, 2};
    // A running scale tween has no pending value, yet commit ends it at once at its end value 2.
    r.scale_x = Tween::animate(1, 2, 4, 5);
    t.replace_layer(2, r);
    t.commit_pending();
    const LayerRecord& c = *t.records[2];
    // Commit also records which slots hold a layer.
    EXPECT_TRUE(t.slot_used[2]);
    EXPECT_FALSE(t.slot_used[1]);
    EXPECT_FALSE(c.pending_show);
    EXPECT_EQ(c.priority, 7);
    EXPECT_EQ(c.blend_number, 3);
    EXPECT_EQ(c.blend, 26);
    EXPECT_EQ(c.pending_blend.mode, 0);
    EXPECT_EQ(c.clip_angle, 4500);
    EXPECT_TRUE(c.group_alpha_only);
    EXPECT_FALSE(c.base_parent);
    EXPECT_FALSE(c.pending_base_parent);
    EXPECT_EQ(c.offset, (std::pair<int16_t, int16_t>{5, -6}));
    EXPECT_EQ(c.rotation, (Tween{30, 5, 2, 100, -10}));
    EXPECT_EQ(c.origin, (std::array<float, 2>{1, 2}));
    EXPECT_EQ(c.scale_x, Tween::at(2));
    EXPECT_FALSE(c.pending_priority || c.pending_clip_angle || c.pending_offset || c.pending_rotation);

    // First title: blend number 8 depends on the alpha base.
    t.records[2]->blend_number = 8;
    t.records[2]->alpha = Tween::at(0.5f);
    // Nothing is pending on this second commit, so the blend is worked out again each time from
    // the current alpha.
    t.commit_pending();
    EXPECT_EQ(t.records[2]->blend, kBlendAlpha);
    t.records[2]->alpha = Tween::at(1.0f);
    t.commit_pending();
    EXPECT_EQ(t.records[2]->blend, kBlendPsNoAlpha);
}

TEST_F(LayerTableTest, SecondTitleCommitRestartsTheFade) {
    set_title_variant(2);
    LayerTable t;
    LayerRecord r = colour_layer();
    r.blend_number = 8;
    r.blend = 30;
    r.alpha = Tween{1.0f, -1.0f, 0, 2048, -100};  // halfway from 0 to 1
    r.fade_from = 0;
    r.fade_ticks = 10;
    r.fade_ease = 3;
    t.replace_layer(0, r);
    t.commit_pending();
    // The fade goes on from the current alpha instead of starting over. The new step is -4096 / 10
    // cut to -409, and 2056 fits an alpha of one half cut to 127 of 255, since 4096 * 128 / 255 is
    // 2056.03.
    EXPECT_EQ(t.records[0]->alpha, (Tween{1.0f, -1.0f, 3, 2056, -409}));
    EXPECT_EQ(t.records[0]->blend, 30);  // the blend-8 rule is the first title's
}

TEST_F(LayerTableTest, HazeClock) {
    LayerTable t;
    LayerRecord r = colour_layer();
    r.haze.on = 1;
    r.haze.active = 1;
    // This is the last phase before the wrap, so the one whole frame in 20 ms brings it to 0.
    r.haze.phase = 31415;
    r.haze.fade_in_end = 10;
    r.haze.fade_out_total = 5;
    r.haze.fade_out_left = 2;
    t.replace_layer(0, r);
    t.tick_effects(20.0f);  // 1.2 frames
    HazeState& h = t.records[0]->haze;
    EXPECT_EQ(h.phase, 0);
    EXPECT_EQ(h.fade_in_end, 10);
    EXPECT_EQ(h.fade_out_left, 1);
    // Phase and fades move by whole frames, and the 0.2 left over is carried into the next call.
    EXPECT_NEAR(h.frame_fraction, 0.2f, 1e-5);
    t.tick_effects(50.0f);  // 3.2 frames: the fade-out runs out
    EXPECT_EQ(h.active, 0);
    EXPECT_EQ(h.on, 0u);
    EXPECT_EQ(h.fade_out_total, 0);
    // 3.2 carried to whole frames gives 3 phase steps, even though the fade-out had just one frame
    // left and ended on the way.
    EXPECT_EQ(h.phase, 3);
    t.tick_effects(20.0f);  // inactive: phase back to 0
    EXPECT_EQ(h.phase, 0);
}

TEST_F(LayerTableTest, NonFiniteFrameTimeLeavesTheHazeClockRunning) {
    LayerTable t;
    LayerRecord r = colour_layer();
    r.haze.on = 1;
    r.haze.active = 1;
    r.haze.fade_out_total = 100;
    r.haze.fade_out_left = 100;
    t.replace_layer(0, r);
    HazeState& h = t.records[0]->haze;
    // A NaN or infinity that got into the frame fraction would stick there, so each value is
    // followed by a normal frame to show that the clock survived.
    for (float dt : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(dt);
        const HazeState before = h;
        t.tick_effects(dt);
        EXPECT_EQ(h.phase, before.phase);  // no step, and no fade ended at once
        EXPECT_EQ(h.active, 1);
        EXPECT_EQ(h.fade_out_left, before.fade_out_left);
        t.tick_effects(20.0f);  // the clock still runs afterwards
        // Each 20 ms is 1.2 frames. Even if the fractions add up to 0.6 over the three rounds,
        // each round takes exactly one whole frame.
        EXPECT_EQ(h.fade_out_left, before.fade_out_left - 1);
    }
}

TEST_F(LayerTableTest, QuakeJumpsAndFollowers) {
    LayerTable t;
    QuakeSlot jump;
    jump.kind = 1;
    jump.duration = -1;  // endless
    jump.amp_x = 10;
    jump.amp_y = 20;
    LayerRecord lead = colour_layer();
    lead.quake[0] = jump;
    t.replace_layer(1, lead);
    LayerRecord follower = colour_layer();
    follower.quake[0] = jump;
    // p3 = 1 turns this quake into a follower that copies a lead layer's offset instead of drawing
    // its own.
    follower.quake[0].p3 = 1;
    t.replace_layer(5, follower);

    // A fresh generator has the same seed as the table's, so it replays the draws of the first
    // tick: x first, then y. Swapping the two draws would break the expected offsets.
    Xorshift64 g;
    const float dx = 2 * g.u24() - 1, dy = 2 * g.u24() - 1;
    t.tick_effects(kTickMs);
    EXPECT_EQ(t.records[1]->quake[0].offset, (std::array<float, 2>{dx * 10, dy * 20}));
    EXPECT_EQ(t.records[5]->quake[0].offset, t.records[1]->quake[0].offset);

    // A layer still waiting to be shown no longer leads, so the follower turns to record 0.
    t.records[1]->pending_show = true;
    LayerRecord zero = colour_layer();
    // Record 0 has no active quake, so the tick leaves this offset as it is and the follower can
    // copy it.
    zero.quake[0].offset = {3, 4};
    t.replace_layer(0, zero);
    t.tick_effects(kTickMs);
    EXPECT_EQ(t.records[5]->quake[0].offset, (std::array<float, 2>{3, 4}));
    t.records[0]->pending_show = true;
    t.tick_effects(kTickMs);
    // With both leads waiting to be shown there is nothing to follow, and the offset falls to
    // zero.
    EXPECT_EQ(t.records[5]->quake[0].offset, (std::array<float, 2>{0, 0}));

    // Delays count down first; a finished quake is cleared.
    QuakeSlot wave;
    wave.kind = 2;
    wave.p0 = 4;
    wave.amp_x = 10;
    wave.delay = 1;
    wave.duration = 2;
    LayerRecord w = colour_layer();
    w.quake[1] = wave;
    t.replace_layer(9, w);
    // This tick is spent on the delay, so the offset stays 0. The next one moves a quarter of the
    // period of 4, where the sine is 1 and the offset is the full amplitude 10.
    t.tick_effects(kTickMs);
    EXPECT_EQ(t.records[9]->quake[1].delay, 0);
    EXPECT_EQ(t.records[9]->quake[1].offset[0], 0.0f);
    t.tick_effects(kTickMs);
    EXPECT_NEAR(t.records[9]->quake[1].offset[0], 10.0f, 1e-4);  // sin(2 pi / 4)
    t.tick_effects(kTickMs);
    t.tick_effects(kTickMs);
    // The whole slot returns to its defaults, not just the offset, so it is free for another
    // quake.
    EXPECT_EQ(t.records[9]->quake[1], QuakeSlot{});

    QuakeSlot dbl;
    dbl.kind = 3;
    dbl.duration = -1;
    dbl.amp_x = 4;
    dbl.amp_y = 8;
    dbl.p0 = 10;
    dbl.p1 = 20;
    dbl.p2 = 2;
    LayerRecord d = colour_layer();
    d.quake[0] = dbl;
    t.replace_layer(10, d);
    // This quake draws amplitude, period and sign at random, so the loop checks the ranges and not
    // exact values: amplitude from 4 to 8, period from 10 to 20.
    for (int i = 0; i < 50; ++i) {
        t.tick_effects(kTickMs);
        const QuakeSlot& q = t.records[10]->quake[0];
        EXPECT_TRUE(q.cur_amp_a >= 4 && q.cur_amp_a <= 8);
        EXPECT_TRUE(q.cur_period_b >= 10 && q.cur_period_b <= 20);
        EXPECT_TRUE(q.sign_a == 1 || q.sign_a == -1);
        // 16 is twice the largest amplitude, which leaves room for two waves at full swing in the
        // same direction.
        EXPECT_LE(std::fabs(q.offset[0]), 16.0f);
    }
}

TEST_F(LayerTableTest, SecondTitleSways) {
    set_title_variant(2);
    LayerTable t;

    // Jitter that copies the lead layers, a pulse, an ending sway and a voice stop.
    LayerRecord lead = colour_layer();
    // A count of -1 makes the sway endless; the layer in slot 8 uses a positive count and runs
    // out.
    lead.sway.count = -1;
    lead.sway.amp_x = 1;
    lead.sway.amp_y = 0;
    lead.sway.period = 100;
    t.replace_layer(0, lead);
    LayerRecord copier = colour_layer();
    copier.sway.count = -1;
    // The negative amp_x marks a copier, which takes its offset from a lead layer instead of
    // jittering by itself.
    copier.sway.amp_x = -1;
    copier.sway.amp_y = 9;
    t.replace_layer(6, copier);
    LayerRecord pulse = colour_layer();
    pulse.sway.mode = 3;
    pulse.sway.count = -1;
    pulse.sway.period = 104;  // C = 1, P = 4
    pulse.sway.amp_x = 10;
    t.replace_layer(7, pulse);
    LayerRecord ending = colour_layer();
    ending.sway.count = 2;
    ending.sway.ramp = 30;
    ending.sway.amp_x = 10;
    ending.sway.delay = 1;
    t.replace_layer(8, ending);
    LayerRecord voice = colour_layer();
    voice.sway.mode = 4;
    voice.sway.count = -1;
    voice.sway.amp_x = 5;
    voice.sway.ramp = 7;
    t.replace_layer(9, voice);

    // Slot 0 is ticked first, so its x jitter uses the table's first random number. 2u - 1 spreads
    // it over -1..1, and amp_y = 0 keeps y at 0.
    Xorshift64 g;
    const float jitter = 1 * (2 * g.u24() - 1) * 0.6249984f;
    t.tick_effects(kTickMs);
    EXPECT_EQ(t.records[0]->sway.offset, (std::array<float, 2>{jitter, 0}));
    EXPECT_EQ(t.records[6]->sway.offset, t.records[0]->sway.offset);
    EXPECT_EQ(t.records[7]->sway.offset[0], 0.0f);
    EXPECT_EQ(t.records[8]->sway.delay, 0);
    EXPECT_EQ(t.records[8]->sway.delay_copy, 0);
    EXPECT_NE(t.records[9]->sway.offset[0], 0.0f);

    t.voice_flag = true;
    t.tick_effects(kTickMs);  // pulse theta = pi/4
    EXPECT_EQ(t.records[7]->sway.offset[0], 0.0f);
    // The first tick went to the delay, so the count starts to fall only here, from 2 to 1, and
    // the sway ends on the third tick.
    EXPECT_EQ(t.records[8]->sway.count, 1);
    EXPECT_EQ(t.records[8]->sway.count_copy, 1);
    // A count/ramp envelope: 1/30 of the jitter.
    EXPECT_LE(std::fabs(t.records[8]->sway.offset[0]), 10 * 0.6249984f / 30 + 1e-6f);
    EXPECT_NE(t.records[8]->sway.offset[0], 0.0f);
    // Mode 4 stops once voice_flag is set. Like a sway that runs out, it is reset completely apart
    // from its ramp.
    SwayState stopped{};
    stopped.ramp = 7;
    EXPECT_EQ(t.records[9]->sway, stopped);

    t.tick_effects(kTickMs);  // pulse theta = pi/2: full swing
    EXPECT_NEAR(t.records[7]->sway.offset[0], 10 * 0.6249984f, 1e-5);
    SwayState ended{};
    ended.ramp = 30;
    EXPECT_EQ(t.records[8]->sway, ended);

    // The first copier's source: record 1 once it is visible.
    LayerRecord one = colour_layer();
    one.sway.offset = {11, 12};
    t.replace_layer(1, one);
    // Setting tick back to 0 has the copier take a new offset in the coming tick instead of
    // holding the old one.
    t.records[6]->sway.tick = 0;
    t.tick_effects(kTickMs);
    // Record 0 is visible too, so this also shows that record 1 comes first as a source.
    EXPECT_EQ(t.records[6]->sway.offset, (std::array<float, 2>{11, 12}));
    t.records[0]->pending_show = true;
    t.records[1]->pending_show = true;
    t.records[6]->sway.tick = 0;
    t.tick_effects(kTickMs);
    // Without a visible lead the copier's own amplitudes, -1 and 9, are used as the offset
    // unscaled.
    EXPECT_EQ(t.records[6]->sway.offset, (std::array<float, 2>{-1, 9}));
}

TEST_F(LayerTableTest, WanderKeepsItsPackedState) {
    set_title_variant(2);
    LayerTable t;
    LayerRecord r = colour_layer();
    r.sway.mode = 1;
    r.sway.count = -1;
    t.replace_layer(0, r);
    for (int i = 0; i < 300; ++i) {
        t.tick_effects(kTickMs);
        const SwayState& s = t.records[0]->sway;
        // Wander holds its state in the ordinary sway fields, and tick stays at this fixed value.
        EXPECT_EQ(s.tick, 10000);
        // One number packs two periods, each stored less 60. A value of 2537 means 37 + 60 = 97
        // and 25 + 60 = 85.
        const int px = s.period % 100 + 60, py = s.period / 100 + 60;
        EXPECT_TRUE(px >= 60 && px < 120 && py >= 60 && py < 120) << s.period;
        // The thousands hold the signed strength, 5 to 9, and the rest a value from 1 to 119. The
        // sign covers the whole number, so the rest is read from the absolute value: -7045 means
        // -7 and 45.
        for (int16_t a : {s.amp_x, s.amp_y}) {
            EXPECT_TRUE(std::abs(a / 1000) >= 5 && std::abs(a / 1000) <= 9) << a;
            EXPECT_TRUE(std::abs(a) % 1000 >= 1 && std::abs(a) % 1000 < 120) << a;
        }
        // The bounds are the largest strength 9 times the axis scale, about 5.6 across and 2.1
        // down.
        EXPECT_LE(std::fabs(s.offset[0]), 9 * 640 * 0.00097656f);
        EXPECT_LE(std::fabs(s.offset[1]), 9 * 0.3f * 448 / 576);
    }
}

TEST_F(LayerTableTest, ParentChainsStopAtDepthEight) {
    LayerTable t;
    for (size_t i = 0; i < 10; ++i) {
        LayerRecord r = colour_layer(i == 9 ? 1000.0f : 250.0f);
        // Each layer hangs from the next one, and slot 9, far off at 1000, is the end of the
        // chain.
        if (i < 9) r.base_parent = i + 1;
        t.replace_layer(int32_t(i), r);
    }
    EXPECT_FLOAT_EQ(t.resolve_transform(0).x, 250 + 8 * 10);  // the tenth layer is out of reach
    // From slot 1 the far layer is the eighth parent and counts: 250 + 7 * 10 + (1000 - 240) =
    // 1080. From slot 0 it would be the ninth and is left out.
    EXPECT_FLOAT_EQ(t.resolve_transform(1).x, 1000 + 8 * 10);
    EXPECT_FLOAT_EQ(t.resolve_transform(0).y, 136);

    t.records[3]->base_parent = 3;  // self: unparented
    EXPECT_FLOAT_EQ(t.resolve_transform(3).x, 250);
    // An empty slot resolves to a fully transparent layer without a clip.
    EXPECT_EQ(t.resolve_transform(20).alpha, 0.0f);
    EXPECT_EQ(t.resolve_transform(30).clip_present, 0u);
}

TEST_F(LayerTableTest, ImageParentRotationAndClips) {
    LayerTable t;
    auto img = std::make_shared<StageImage>();
    // The fractions are there on purpose: the anchor uses the size cut to 64 x 36.
    img->size = {64.5f, 36.9f};
    img->scale = 2.0f;
    LayerRecord parent = colour_layer(100, 100);
    parent.content = std::shared_ptr<const StageImage>(img);
    parent.scale_x = Tween::at(1.5f);
    parent.rotation = Tween::at(90);
    parent.clip = LayerClip{{10, 20, 30, 40}, 0, 0, 0, 7};
    parent.clip_shape = 3;
    parent.clip_soft_width = 12;
    t.replace_layer(0, parent);
    LayerRecord child = colour_layer(30, 20);
    child.base_parent = 0;
    // -32768 is a marker and not an angle: the clip turns with the layer's resolved rotation.
    child.clip_angle = -32768;
    child.rotation = Tween::at(100);
    child.alpha = Tween::at(0.5f);
    t.replace_layer(1, child);

    const ResolvedLayer p = t.resolve_transform(0);
    // Packed from the top: the last clip field in bits 24 and up, the shape from bit 16, the soft
    // width at the bottom.
    EXPECT_EQ(p.clip_bits, (7u << 24) | (3u << 16) | 12u);
    const ResolvedLayer c = t.resolve_transform(1);
    // Anchor of the whole-number size 64 x 36 in layout units, the child scaled by 2.
    const float ox = (30 * 2 - 64 * 0.75f) * 1.5f * 4;
    const float oy = (20 * 2 - 36 * (272.0f / 362.0f)) * 1 * 3.9705882f;
    // The offset is scaled to finer units of 4 across and about 3.97 down before the turn, then
    // scaled back, because the layout's axes have different scales. At 90 degrees the parts swap:
    // ox = 72 adds about 18.1 to y, and oy = 51.4 takes about 12.9 off x.
    const float r = 90 * 0.017453292f;
    EXPECT_FLOAT_EQ(c.x, 100 + (std::cos(r) * ox - std::sin(r) * oy) * 0.25f);
    EXPECT_FLOAT_EQ(c.y, 100 + (std::sin(r) * ox + std::cos(r) * oy) / 3.9705882f);
    // The parent's own scale is multiplied by its image scale: 1.5 * 2 across and 1 * 2 down.
    EXPECT_FLOAT_EQ(c.scale_x, 3.0f);
    EXPECT_FLOAT_EQ(c.scale_y, 2.0f);
    EXPECT_FLOAT_EQ(c.rotation, 190);
    EXPECT_EQ(c.alpha, 0.5f);
    EXPECT_EQ(c.clip_present, 1u);
    // The child has no clip of its own, so the parent's clip is passed on.
    EXPECT_EQ(c.clip_rect, (std::array<float, 4>{10, 20, 30, 40}));
    EXPECT_FLOAT_EQ(c.clip_angle, -170);  // 190 degrees wrapped

    // The size override of a parent replaces its image size, also while pending.
    t.records[0]->pending_size_override = std::array<float, 2>{64, 50};
    // Just the height differs from the 64 x 36 used before, but the 90-degree turn carries a
    // vertical change into x.
    EXPECT_NE(t.resolve_transform(1).x, c.x);

    struct AngleCase {
        int16_t rule;
        float rotation;
        float angle;
    };
    // Rule 0 ignores the rotation, 4500 is a fixed angle in hundredths of a degree, and the marker
    // follows the rotation wrapped into -180..180, so -190 becomes 170.
    for (const auto& a : {AngleCase{0, 50, 0}, AngleCase{4500, 0, 45}, AngleCase{-32768, -190, 170},
                          AngleCase{-32768, 370, 10}}) {
        LayerRecord l = colour_layer();
        l.clip = LayerClip{};
        l.clip_angle = a.rule;
        l.rotation = Tween::at(a.rotation);
        t.replace_layer(5, l);
        EXPECT_FLOAT_EQ(t.resolve_transform(5).clip_angle, a.angle) << a.rule << " " << a.rotation;
    }
}

TEST_F(LayerTableTest, GroupParents) {
    LayerTable t;
    LayerRecord group = colour_layer(250, 140);
    group.alpha = Tween::at(0.5f);
    t.replace_layer(0, group);
    LayerRecord member = colour_layer(10, 20);
    member.group_parent = 0;
    member.clip = LayerClip{{1, 2, 3, 4}, 0, 0, 0, 0};
    t.replace_layer(1, member);

    ResolvedLayer m = t.resolve_transform(1);
    // Without a clip the group shifts its member by its distance from the neutral point: 250 - 240
    // = 10 and 140 - 136 = 4.
    EXPECT_EQ(m.x, 20.0f);
    EXPECT_EQ(m.y, 24.0f);
    EXPECT_EQ(m.alpha, 0.5f);
    EXPECT_EQ(m.clip_present, 0u);  // the group has no clip

    t.records[0]->clip = LayerClip{{192, 108, 100, 100}, 0, 0, 0, 9};
    t.records[0]->clip_shape = 2;
    t.records[0]->clip_angle = 1000;
    m = t.resolve_transform(1);
    // Once the group has a clip, the member is placed from the clip's corner and the group's own
    // position no longer counts. 192 / 4 gives 48 across, and 108 * 272 / 1080 gives 27.2 down.
    EXPECT_EQ(m.x, 10 + 48.0f);
    EXPECT_FLOAT_EQ(m.y, 20 + 108 * (272.0f / 1080.0f));
    EXPECT_EQ(m.clip_rect, (std::array<float, 4>{192, 108, 100, 100}));
    EXPECT_EQ(m.clip_bits, (9u << 24) | (2u << 16));
    EXPECT_EQ(m.clip_angle, 10.0f);

    t.records[1]->group_alpha_only = true;
    m = t.resolve_transform(1);
    // The member now keeps its own position and clip but still fades with the group.
    EXPECT_EQ(m.x, 10.0f);
    EXPECT_EQ(m.alpha, 0.5f);
    EXPECT_EQ(m.clip_rect, (std::array<float, 4>{1, 2, 3, 4}));
}

TEST_F(LayerTableTest, SnapshotEntries) {
    LayerTable t;
    auto sizes = [](std::string_view name) -> std::optional<std::array<float, 2>> {
        // The odd sizes test the conversion to 16 bits: 640.7 loses its fraction and 40000 is too
        // large to fit once negated.
        if (name == "BG01") return std::array<float, 2>{640.7f, 40000.0f};
        return std::nullopt;
    };
    LayerRecord r = colour_layer();
    r.name = "BG01";
    r.blend_number = 0x1F3;
    r.group_alpha_only = true;
    t.replace_layer(0, r);
    const uint64_t bit40 = uint64_t{1} << 40;
    // With no origin set, the negated image size takes its place: -640 in the low 16 bits and
    // -40000 held at -32768 in the next 16. The blend number follows from bit 32, cut to its low
    // byte, 0xF3, and bit 48 carries the alpha-only flag.
    EXPECT_EQ(layer_snapshot_entry(t, 0, sizes),
              uint64_t(uint16_t(-640)) | (uint64_t(uint16_t(-32768)) << 16) | (0xF3ull << 32) | bit40 | (1ull << 48));

    t.records[0]->pending_origin = std::array<float, 2>{-3.9f, 5.2f};
    t.records[0]->pending_blend = {0x107, 26};
    t.records[0]->pending_group_alpha_only = false;
    // Pending values win over committed ones. The origin is cut towards zero, to -3 and 5, 0x107
    // keeps its low byte 7, and the pending false clears bit 48.
    EXPECT_EQ(layer_snapshot_entry(t, 0, sizes), uint64_t(uint16_t(-3)) | (5ull << 16) | (7ull << 32) | bit40);

    set_title_variant(2);  // no image-table origin on the second title
    t.records[0]->pending_origin.reset();
    EXPECT_EQ(layer_snapshot_entry(t, 0, sizes), (7ull << 32) | bit40);

    EXPECT_EQ(layer_snapshot_entry(t, 3, sizes), (255ull << 32) | (2ull << 48));  // memo unset
    // For an empty slot the entry comes from its memo, and unpacking must return the same fields,
    // including the negative one.
    t.cleared_memo[3] = SlotMemo{-2, 3, 9, 1, 0};
    EXPECT_EQ(SlotMemo::unpack(layer_snapshot_entry(t, 3, sizes)), (SlotMemo{-2, 3, 9, 1, 0}));
    EXPECT_EQ(layer_snapshot_entry(t, 40, sizes), (255ull << 32) | bit40);
}

}  // namespace
}  // namespace ostrel::stage
