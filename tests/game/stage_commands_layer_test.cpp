// Stage commands on layers run through the executor: pending fields, tweens, clears,
// layer waits, colour and grade, rule masks, heat haze and motion keys.

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/staging/stage_commands.hpp"
#include "game/model/text_helpers.hpp"
#include "tests/game/stage_command_fixture.hpp"

namespace ostrel::game::test {
namespace stage_commands_layer_test {
namespace {

using motion::Tween;
using Args = std::vector<std::string>;

// Runs stage commands by name with text operands through StageCommandFixture, then compares the
// layer records, cleared-slot memos, rule masks, waits and motion keys with worked values. Some
// commands leave a pending value on the record, others rewrite its tweens at once, and operands
// that are left out fall back to defaults or current values. Within a test the steps mostly build
// on one another: a tween, factor or memo left by one command is the starting state of the next,
// so their order matters. The tables for angles, blends and rules make a new fixture for each case
// to keep them independent.
TEST(StageLayerFields, ClipAngleBlendOffsetParentAndPriority) {
    // A full turn is 36000. 54000 less one turn is 18000 and stays, while 54001 leaves 18001, just
    // past the half turn, and becomes -17999. Both 18000 and -18000 are kept, so the range is
    // closed at both ends. -100000 comes out as the int16_t minimum.
    struct Case {
        Args args;
        int16_t angle;
    } angles[] = {
        {{"0", "54000"}, 18000}, {{"0", "54001"}, -17999}, {{"0", "-100000"}, -32768},
        {{"0"}, 0},              {{"0", "-54001"}, 17999}, {{"0", "18001"}, -17999},
        {{"0", "-18000"}, -18000},
    };
    for (const auto& c : angles) {
        StageCommandFixture f(0);
        f.colour_layer(0);
        f.run("STRR", c.args);
        EXPECT_EQ(f.layer(0).pending_clip_angle, c.angle) << c.args.size() << " " << c.args.back();
    }

    // The third operand replaces the second unless it is negative: -1 falls back to 5. A larger
    // number keeps its low eight bits, so 300 becomes 300 - 256 = 44. With neither operand the
    // number is 0.
    struct Blend {
        Args args;
        int32_t number;
    } blends[] = {{{"0", "5", "-1"}, 5}, {{"0", "5", "300"}, 44}, {{"0", "5"}, 5}, {{"0"}, 0}};
    // The stored number must be the same for both variants; only the mode looked up from it
    // depends on the title, through the second argument of script_blend_mode.
    for (unsigned variant : {0u, 2u}) {
        for (const auto& c : blends) {
            StageCommandFixture f(variant);
            f.colour_layer(0);
            f.run("STBR", c.args);
            EXPECT_EQ(f.layer(0).pending_blend.number, c.number);
            EXPECT_EQ(f.layer(0).pending_blend.mode, script_blend_mode(c.number, variant == 2));
        }
    }

    StageCommandFixture f(0);
    f.colour_layer(4);
    // The offset is taken from the last two operands, and the two 9s do not reach it. Each half is
    // narrowed to int16_t, so 70000 wraps to 70000 - 65536 = 4464.
    f.run("SOXY", {"4", "9", "9", "70000", "-3"});
    EXPECT_EQ(f.layer(4).pending_offset, (std::pair<int16_t, int16_t>{int16_t(70000), -3}));
    // Slots run from 0 to 39, so 39 is a valid parent. 40 gives a filled outer optional around an
    // empty inner one: a pending request for no parent, which differs from having no request
    // pending.
    f.run("SBAS", {"4", "39"});
    EXPECT_EQ(f.layer(4).pending_base_parent, std::optional<std::optional<uint64_t>>(39u));
    f.run("SBAS", {"4", "40"});
    EXPECT_EQ(f.layer(4).pending_base_parent, std::optional<std::optional<uint64_t>>(std::in_place, std::nullopt));
    f.run("STCP", {"4", "30"});
    EXPECT_EQ(f.layer(4).pending_priority, 30);
    // An empty slot or one out of range takes nothing.
    f.run("STCP", {"5", "30"});
    f.run("STCP", {"40", "30"});
    EXPECT_FALSE(f.game->layers.records[5]);
}

TEST(StageLayerFields, GroupFlagOnARecordOrTheClearedMemo) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    // Slot 7 holds no record here, so the flag goes to the slot's memo. Later calls change only
    // the flag inside it, which is why the x of 12 set by hand has to survive.
    f.run("SACL", {"7", "0"});
    EXPECT_EQ(g.layers.cleared_memo[7], stage::SlotMemo{});  // unset stays unset
    f.run("SACL", {"7", "1"});
    EXPECT_EQ(g.layers.cleared_memo[7], (stage::SlotMemo{0, 0, 255, 0, 1}));
    g.layers.cleared_memo[7].x = 12;
    f.run("SACL", {"7", "0"});
    EXPECT_EQ(g.layers.cleared_memo[7], (stage::SlotMemo{12, 0, 255, 0, 0}));
    // -1 does not mean every slot for this command, unlike STCC below. Slot 7 is left out of the
    // loop because the earlier steps already changed its memo.
    f.run("SACL", {"-1", "1"});
    for (size_t i = 0; i < stage::kLayerSlots; ++i) {
        if (i != 7) {
            EXPECT_EQ(g.layers.cleared_memo[i], stage::SlotMemo{}) << i;
        }
    }
    // Once the slot has a record, the flag becomes a pending field on that record and the memo
    // keeps its old 0.
    f.colour_layer(7);
    f.run("SACL", {"7", "1"});
    EXPECT_EQ(f.layer(7).pending_group_alpha_only, true);
    EXPECT_EQ(g.layers.cleared_memo[7].group_alpha_only, 0);
}

TEST(StageLayerFields, ClearRecordsMemosAndDropsRuleMasks) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    // Blend numbers of slot + 1 make each memo traceable to its slot: slot 3 must leave 4 and slot
    // 39 must leave 40. The three slots also include both ends of the range.
    for (size_t i : {0u, 3u, 39u}) {
        f.colour_layer(i).blend_number = int32_t(i + 1);
        g.layers.rule_masks[i] = {f.renderer->white(), 5};
    }
    // 40 is one past the last slot, so no record or mask goes and no reload is requested.
    f.run("STCC", {"40"});
    EXPECT_TRUE(g.layers.records[3]);
    EXPECT_TRUE(g.layers.rule_masks[3].first);
    EXPECT_FALSE(g.reload_layers);

    f.run("STCC", {"3"});
    EXPECT_FALSE(g.layers.records[3]);
    EXPECT_TRUE(g.layers.records[0]);
    EXPECT_FALSE(g.layers.rule_masks[3].first);
    EXPECT_TRUE(g.layers.rule_masks[0].first);
    EXPECT_EQ(g.layers.cleared_memo[3].blend_code, 4);
    EXPECT_EQ(g.layers.cleared_memo[3].group_alpha_only, 0);
    EXPECT_TRUE(g.reload_layers);

    g.reload_layers = false;
    // -1 clears the whole range. Slot 3 is already empty by now, and clearing it again must not
    // overwrite the memo from its first clear.
    f.run("STCC", {"-1"});
    for (size_t i = 0; i < stage::kLayerSlots; ++i) {
        EXPECT_FALSE(g.layers.records[i]) << i;
        EXPECT_FALSE(g.layers.rule_masks[i].first) << i;
    }
    EXPECT_EQ(g.layers.cleared_memo[39].blend_code, 40);
    EXPECT_EQ(g.layers.cleared_memo[3].blend_code, 4);  // the empty slot kept its memo
    EXPECT_EQ(g.layers.cleared_memo[5].blend_code, 255);  // never set: unset memo
    EXPECT_TRUE(g.reload_layers);
}

TEST(StageLayerFields, LayerWaitOnlyWhileSomethingMoves) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    f.colour_layer(2);
    g.wait = WaitState::none();
    // 50 is no valid slot and turns into -1, a wait on all layers. The left-out mask becomes 63,
    // the low six bits. Without a moving tween no wait is set at all, so the script is not held
    // up.
    f.run("STCF", {"50"});
    EXPECT_TRUE(g.wait.is(WaitKind::None));
    f.layer(2).alpha = Tween::animate(0, 1, 0, 10);
    f.run("STCF", {"50"});
    EXPECT_EQ(g.wait, WaitState::layer_wait(-1, 63));
    g.wait = WaitState::none();
    f.run("STCF", {"2", "1"});  // position only: the alpha tween does not count
    EXPECT_TRUE(g.wait.is(WaitKind::None));
    // Bit 8 of the mask selects the alpha tween, which is still running, so this time the wait is
    // set with the slot and mask as given.
    f.run("STCF", {"2", "8"});
    EXPECT_EQ(g.wait, WaitState::layer_wait(2, 8));
}

TEST(StageTweens, ScalesPositionRotationAndAlpha) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    stage::LayerRecord& rec = f.colour_layer(3);
    rec.scale_x = Tween::animate(0.5f, 2.0f, 4, 10);
    rec.scale_y = Tween::animate(1.0f, 0.25f, 4, 10);
    // Without further operands a running scale tween is cut short and rests at its end value, not
    // at the point it had reached.
    f.run("STZ4", {"3"});
    EXPECT_EQ(rec.scale_x, Tween::at(2.0f));
    EXPECT_EQ(rec.scale_y, Tween::at(0.25f));
    // Scales are in thousandths and times in milliseconds at 60 ticks a second: 500 is 0.5, 1500
    // is 1.5, and 500 ms are 30 ticks. The y scale starts from 0.25, where the previous command
    // left it.
    f.run("STZ4", {"3", "500", "", "1500", "", "500", "2"});
    EXPECT_EQ(rec.scale_x, Tween::animate(0.5f, 1.5f, 2, 30));
    EXPECT_EQ(rec.scale_y, Tween::animate(0.25f, 0.25f, 2, 30));

    stage::LayerRecord& moved = f.colour_layer(5);
    moved.x = Tween::at(100);
    moved.y = Tween::at(50);
    moved.motion = stage::LayerMotion{7};
    // A first operand of 1 makes the position relative, so x goes from 100 to 110; 0 makes it
    // absolute. Moving the layer this way also drops the motion it was playing.
    f.run("STCL", {"1", "5", "10"});
    EXPECT_EQ(moved.x, Tween::at(110));
    EXPECT_EQ(moved.y, Tween::at(50));
    EXPECT_FALSE(moved.motion);
    f.run("STCL", {"0", "5", "", "20", "", "40", "1000", "3"});
    EXPECT_EQ(moved.x, Tween::animate(110, 110, 3, 60));
    EXPECT_EQ(moved.y, Tween::animate(20, 40, 3, 60));
    f.run("STCL", {"0", "5", "1", "2"});  // no end: it stays at the start
    EXPECT_EQ(moved.x, Tween::at(1));
    EXPECT_EQ(moved.y, Tween::at(2));

    rec.rotation = Tween::at(10);
    // The pending rotation takes precedence over the current one as the start, so the tween begins
    // at 45 and not at 10. It is used up by this, and angles are given in hundredths of a degree.
    rec.pending_rotation = 45.0f;
    f.run("STRT", {"3", "", "9000", "500"});
    EXPECT_EQ(rec.rotation, Tween::animate(45, 90, 0, 30));
    EXPECT_EQ(rec.rotation.step, -136);
    EXPECT_FALSE(rec.pending_rotation);
    f.run("STRT", {"3", "", "-4500"});
    EXPECT_EQ(rec.rotation, Tween::at(-45));

    struct Fade {
        Args args;
        bool skip_mode;
        float from, to;
        int16_t fade_from, fade_ticks;
    } fades[] = {
        {{"3", "300", "100", "500", "4"}, false, 1.0f, 100 / 255.0f, 255, 30},
        {{"3", "300", "100", "500", "4"}, true, 1.0f, 100 / 255.0f, 100, 0},
        {{"3", "", "999"}, false, 153 / 255.0f, 1.0f, 153, 0},
    };
    // Levels above 255 are capped, so 300 and 999 both mean fully opaque. The reset to 0.6 before
    // each case gives the last one its start of 0.6 * 255 = 153.
    for (const auto& c : fades) {
        rec.alpha = Tween::at(0.6f);
        // Skip mode alters only the separate fade fields, which go straight to the end level 100
        // with 0 ticks. The alpha tween still gets its 30 ticks.
        g.skip_mode = c.skip_mode;
        f.run("STGS", c.args);
        const int32_t ticks = c.args.size() > 3 ? 30 : 0;
        EXPECT_EQ(rec.alpha, Tween::animate(c.from, c.to, c.args.size() > 4 ? 4 : 0, ticks));
        EXPECT_EQ(rec.fade_from, c.fade_from);
        EXPECT_EQ(rec.fade_ticks, c.fade_ticks);
    }
    EXPECT_EQ(rec.fade_ease, 0);
}

TEST(StageGrade, ColourModeTintAndGradeRequest) {
    StageCommandFixture f(0);
    stage::LayerRecord& rec = f.image_layer(2);
    // The layer has to be waiting to be shown, or the grade commands further down would not change
    // its request.
    rec.pending_show = true;
    rec.tint = stage::LayerColour{1, 0, 0};
    rec.shader_kind = 3;
    // 83 is not a mode the command accepts, so neither the mode nor the existing tint changes.
    f.run("STEC", {"2", "83", "16711680"});
    EXPECT_EQ(rec.colour_mode, 0);
    EXPECT_TRUE(rec.tint);
    f.run("STEC", {"2", "1"});
    EXPECT_EQ(rec.colour_mode, 1);
    EXPECT_EQ(rec.colour_mul, (stage::LayerColour{0, 0, 0}));
    f.run("STEC", {"2", "1", "16744448"});  // 0xFF8000
    EXPECT_EQ(rec.colour_mul, (stage::LayerColour{1, 128 / 255.0f, 0}));
    // The expected tint passes through the same grading function with a default request, as the
    // layer has no grade of its own yet.
    const grade::Rgb tint = grade::grade_levels_pair(grade::GradeRequest{}, {1, 128 / 255.0f, 0});
    EXPECT_EQ(rec.tint, (stage::LayerColour{tint[0], tint[1], tint[2]}));
    EXPECT_EQ(rec.shader_kind, 3);
    EXPECT_FALSE(rec.regrade_pending);  // the grade itself did not change
    f.run("STEC", {"2", "0"});
    EXPECT_FALSE(rec.tint);
    EXPECT_EQ(rec.shader_kind, 0);
    EXPECT_EQ(rec.colour_mul, (stage::LayerColour{1, 1, 1}));

    // The factor is 1 + 51 / 255 = 1.2. A request that differs from the stored one sets
    // regrade_pending; the flag is reset by hand to show that an equal request leaves it alone.
    f.run("SNX2", {"2", "51"});
    EXPECT_EQ(rec.grade_factors[0], 1.2f);
    EXPECT_EQ(rec.grade_request, (grade::GradeRequest{0, 1.2f, 1.0f, false}));
    EXPECT_TRUE(rec.regrade_pending);
    rec.regrade_pending = false;
    f.run("SNX2", {"2", "51"});
    EXPECT_FALSE(rec.regrade_pending);  // unchanged
    rec.grade_request.raw = true;       // a stored re-apply flag asks again
    f.run("SNX2", {"2", "51"});
    EXPECT_TRUE(rec.regrade_pending);
    EXPECT_FALSE(rec.grade_request.raw);
    // Contrast counts in hundredths, unlike brightness: 1 - 50 / 100 = 0.5. Without an operand it
    // returns to the neutral 1.
    f.run("SNX3", {"2", "-50"});
    EXPECT_EQ(rec.grade_request.contrast, 0.5f);
    f.run("SNX3", {"2"});
    EXPECT_EQ(rec.grade_request.contrast, 1.0f);

    // A shown layer or one that shares its predecessor's image keeps its grade; the
    // factors still change. A colour layer never asks for a new image.
    rec.content_shared = true;
    f.run("SNX2", {"2"});
    EXPECT_EQ(rec.grade_factors[0], 1.0f);
    EXPECT_EQ(rec.grade_request.brightness, 1.2f);
    stage::LayerRecord& colour = f.colour_layer(4);
    colour.pending_show = true;
    f.run("SNX2", {"4", "-51"});
    EXPECT_EQ(colour.grade_request.brightness, 0.8f);
    EXPECT_FALSE(colour.regrade_pending);

    // The two further values: the second title only.
    f.run("SNX4", {"4", "3", "-7"});
    EXPECT_EQ(colour.grade_factors[2], 0.0f);
    StageCommandFixture second(2);
    second.colour_layer(4);
    second.run("SNX4", {"4", "3", "-7"});
    EXPECT_EQ(second.layer(4).grade_factors[2], 3.0f);
    EXPECT_EQ(second.layer(4).grade_factors[3], -7.0f);
}

TEST(StageRules, RuleCodeFlipAndSoftness) {
    struct Case {
        unsigned variant;
        Args args;
        bool fast_forward;
        uint32_t rule_on;
        uint8_t flip;
        bool texture;
        float soft;
    } cases[] = {
        {0, {"3", "2", "5"}, false, 1, 5, false, 128},  // RULE_02 is not in the archive
        {0, {"3", "0"}, false, 0, 0, false, 128},
        {2, {"3", "2", "1", "255"}, false, 1, 1, false, 64},
        {2, {"3", "2", "1", "200"}, false, 1, 1, false, 200},
        {2, {"3", "2", "8"}, false, 0, 0, false, 64},  // 0x8001 as a signed code is negative
        {0, {"3", "2", "5"}, true, 9, 9, true, 128},   // fast-forward: nothing more
    };
    for (const auto& c : cases) {
        StageCommandFixture f(c.variant);
        Game& g = *f.game;
        stage::LayerRecord& rec = f.colour_layer(3);
        // 9 is a marker no rule command in the table would write, so a field that was left
        // untouched can be told from one set to 0, 1 or 5.
        rec.rule_on = 9;
        rec.rule_flip = 9;
        g.layers.slot_used[3] = true;
        g.layers.rule_masks[3] = {f.renderer->white(), 2};
        g.fast_forward = c.fast_forward;
        // Softness changes only in the second title and outside fast-forward; elsewhere the value
        // read here must remain and the table's soft column is ignored. There, 255 or no operand
        // gives 64, and 200 is taken as it is.
        const float soft = g.layers.rule_soft;
        f.run("STTR", c.args);
        EXPECT_EQ(rec.rule_on, c.rule_on) << c.args[1];
        EXPECT_EQ(rec.rule_flip, c.flip) << c.args[1];
        EXPECT_EQ(bool(g.layers.rule_masks[3].first), c.texture) << c.args[1];
        EXPECT_EQ(g.layers.rule_soft, c.variant == 2 && !c.fast_forward ? c.soft : soft) << c.args[1];
    }
}

TEST(StageRules, HazeFromTheTableOnImageLayers) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    ASSERT_GE(g.assets->exe_tables.param_count, 1u);
    format::ParamRecord& row = g.assets->exe_tables.param_records[1];
    // The table stores raw 32-bit words, so floats go in as bit patterns. Entry i holds i + 0.5,
    // which shows where a value was read: params[8] is 8.5 and the fade-in time from entry 9 is
    // 9.5.
    for (size_t i = 0; i < row.size(); ++i) row[i] = std::bit_cast<uint32_t>(float(i) + 0.5f);
    f.image_layer(1);
    f.image_layer(6);
    f.colour_layer(7);
    f.layer(6).haze.fade_in_end = 99;
    // -1 reaches the image layers and passes over the colour layer in slot 7. Without a time the
    // fade-in end is written as 0, replacing the 99 set above.
    f.run("STRA", {"-1", "1"});
    for (size_t slot : {1u, 6u}) {
        const stage::HazeState& h = f.layer(slot).haze;
        EXPECT_EQ(h.on, 1u);
        EXPECT_EQ(h.params[8], 8.5f);
        EXPECT_EQ(h.fade_in_ms, 9.5f);
        EXPECT_EQ(h.active, 1);
        EXPECT_EQ(h.fade_in_end, 0);
    }
    EXPECT_EQ(f.layer(7).haze, stage::HazeState{});
    f.run("STRA", {"6", "1", "500"});
    EXPECT_EQ(f.layer(6).haze.fade_in_end, 30);
    EXPECT_EQ(f.layer(6).haze.params[0], 0.5f);
    // Turning the haze off with a time starts a fade-out of 60 ticks, and the haze has to stay on
    // while that runs.
    f.run("STRA", {"6", "0", "1000"});
    EXPECT_EQ(f.layer(6).haze.fade_out_total, 60);
    EXPECT_EQ(f.layer(6).haze.fade_out_left, 60);
    EXPECT_EQ(f.layer(6).haze.on, 1u);
    // A number the table lacks turns the haze off; -2 reaches no layer.
    f.run("STRA", {"1", "30000"});
    EXPECT_EQ(f.layer(1).haze.on, 0u);
    EXPECT_EQ(f.layer(1).haze.active, 30000);
    f.run("STRA", {"-2", "0"});
    EXPECT_EQ(f.layer(6).haze.active, 1);
}

TEST(StageMotions, KeyFieldsFromTheLayerAndWaitRelease) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    motion::MotionTables& m = g.motion;
    // One motion with three keys: key_end is the index after its last key. Motions are numbered
    // from 1 and keys from 0, so key 2 is the last valid one.
    m.keys.assign(3, motion::MotionKey{});
    m.key_end = {3};
    m.duration = {100};
    m.channel_flags = {0};
    ASSERT_TRUE(m.has_keys(1));
    stage::LayerRecord& rec = f.colour_layer(2);
    rec.x = Tween::at(10.4f);
    rec.y = Tween::at(-3.5f);
    rec.alpha = Tween::at(0.5f);
    rec.rotation = Tween::at(12.25f);
    rec.scale_x = Tween::at(1.5f);
    rec.clip = stage::LayerClip{{1.9f, 2, 0, 4.7f}};
    f.run("SGMA", {"2", "1", "2"});
    const motion::MotionKey& k = m.keys[2];
    // Position is rounded with halves away from zero (-3.5 gives -4), and alpha 0.5 * 255 = 127.5
    // gives 128. Rotation is stored in hundredths and scale in thousandths. The clip is cut off,
    // not rounded: 1.9 becomes 1 and 4.7 becomes 4.
    EXPECT_EQ(std::vector<int32_t>(k.begin() + 3, k.begin() + 15),
              (std::vector<int32_t>{10, -4, 128, 0, 0, 1225, 1500, 1000, 1, 2, 0, 4}));

    // Out of range: nothing written, an error logged.
    log::ScopedCapture capture;
    const auto before = m.keys;
    // The three calls cover a key just past the end, a negative motion and a motion beyond the
    // table.
    f.run("SGMA", {"2", "1", "3"});
    f.run("SGMA", {"2", "-1", "0"});
    f.run("SGMA", {"2", "9", "0"});
    EXPECT_EQ(m.keys, before);
    size_t errors = 0;
    for (const auto& r : capture.capture().records()) errors += r.message.ends_with("out of range");
    EXPECT_EQ(errors, 3u);

    rec.motion = stage::LayerMotion{1};
    f.colour_layer(3);
    // The operand is the pause flag, not a slot. It acts on layers that have a motion and creates
    // none on slot 3; without an operand the motion resumes.
    f.run("SPMA", {"1"});
    EXPECT_TRUE(rec.motion->paused);
    EXPECT_FALSE(rec.motion->finished);
    EXPECT_FALSE(f.layer(3).motion);
    f.run("SPMA", {});
    EXPECT_FALSE(rec.motion->paused);
}

}  // namespace
}  // namespace stage_commands_layer_test
}  // namespace ostrel::game::test
