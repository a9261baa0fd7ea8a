// Stage transitions, layer image reloads, the noise textures and motion bindings.

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "game/model/text_helpers.hpp"
#include "testing/stage_fixture.hpp"

namespace ostrel::game {
namespace {

using testing::StageFixture;
namespace mask = motion::channel_mask;

// Runs stage commands and motion samples against a stage fixture and checks what they leave in the
// game and its layer records. Transitions are built from string arguments in the order kind,
// duration, rule variant, window rule and softness, and several tests send more than one because
// the outcome depends on the variant stored before. Pictures placed with run_image stay pending
// until a transition, a reload or commit_pending takes them over. Motion tests pass the values,
// sampled bits and flags joined by sample_of to apply_motion_sample, or read the channels back
// from a layer.
void transition(StageFixture& f, const std::vector<std::string>& args) {
    f.game->start_stage_transition(*f.renderer, StageFixture::command("FADS", args));
}

// The tests compare the returned handle with the transition's rule, which works because the store
// hands out the same texture for the same name and grade request. The name must exist, as the
// result is dereferenced directly.
stage::SharedTexture rule_texture(StageFixture& f, const char* name) {
    return f.game->assets->texture(*f.renderer, name, grade::GradeRequest{0, 1, 1, true})->texture;
}

TEST(StageTransition, RuleVariantsAcrossSkipMode) {
    StageFixture f(0);
    transition(f, {"2", "500", "3"});
    // The argument counts from 1 and the stored variant from 0: "3" is stored as 2 and selects
    // RULE_03, and "0" becomes -1 for no variant.
    EXPECT_EQ(f.game->transition_variant, 2);
    EXPECT_EQ(f.game->transition.rule, rule_texture(f, "RULE_03"));
    // The state is 0 for a transition that runs over its duration, 1 for one that holds, and 2 for
    // none.
    EXPECT_EQ(f.game->transition.state, 0);
    EXPECT_EQ(f.game->transition.duration, 500.0f);
    EXPECT_EQ(f.game->transition.elapsed, 0.0f);
    EXPECT_TRUE(f.game->wait.is(WaitKind::Transition));
    EXPECT_EQ(f.game->stage_fade_phase, 1);

    // Variant 5 under skip mode keeps the old variant and its rule.
    f.game->skip_mode = true;
    transition(f, {"2", "500", "5"});
    EXPECT_EQ(f.game->transition_variant, 2);
    EXPECT_EQ(f.game->transition.rule, rule_texture(f, "RULE_03"));
    f.game->skip_mode = false;

    // Variant 0 clears it: no rule.
    transition(f, {"2", "500", "0"});
    EXPECT_EQ(f.game->transition_variant, -1);
    EXPECT_EQ(f.game->transition.rule, nullptr);
    EXPECT_EQ(f.game->transition.state, 0);

    // A variant without its rule image runs without a rule.
    transition(f, {"2", "500", "9"});
    // The number is stored although no rule was found, so a variant of 0 or more does not mean
    // that a rule texture exists.
    EXPECT_EQ(f.game->transition_variant, 8);
    EXPECT_EQ(f.game->transition.rule, nullptr);
}

TEST(StageTransition, FastForwardKeepsTheVariantAndCapturesTheOldFrame) {
    StageFixture f(0);
    transition(f, {"2", "500", "3"});
    // A normal start sets the phase to 1, so starting from 2 shows below that fast forward leaves
    // the phase alone.
    f.game->stage_fade_phase = 2;
    f.game->fast_forward = true;
    f.game->delay_ms = 0;
    transition(f, {"2", "500", "4"});
    // The "4" would be stored as 3; fast forward keeps the 2 from the first command.
    EXPECT_EQ(f.game->transition_variant, 2);
    EXPECT_TRUE(f.game->capture_old_frame);
    EXPECT_EQ(f.game->stage_fade_phase, 2);
    EXPECT_EQ(f.game->transition.state, 0);
    // Without a duration nothing is captured nor delayed.
    f.game->capture_old_frame = false;
    // The duration is what makes fast forward capture the old frame. With 0 the transition ends in
    // state 2, and the delay stays at the 0 set above.
    transition(f, {"2", "0", "4"});
    EXPECT_FALSE(f.game->capture_old_frame);
    EXPECT_EQ(f.game->transition.state, 2);
    EXPECT_EQ(f.game->delay_ms, 0.0f);
}

TEST(StageTransition, KindOneHoldsOnlyAfterAVariant) {
    StageFixture f(0);
    // A kind 1 transition without a variant has nothing to hold, so it adds a delay and does not
    // wait.
    transition(f, {"1"});
    EXPECT_EQ(f.game->transition.state, 2);
    EXPECT_EQ(f.game->delay_ms, 29.166666f);
    EXPECT_FALSE(f.game->wait.is(WaitKind::Transition));
    transition(f, {"1", "0", "2"});  // v0 was -1: still nothing held
    EXPECT_EQ(f.game->transition.state, 2);
    EXPECT_EQ(f.game->transition_variant, 1);
    // The same command now holds, because the test reads the variant stored before it: -1 the
    // first time, 1 this time.
    transition(f, {"1", "0", "2"});
    EXPECT_EQ(f.game->transition.state, 1);
    // The argument is "0", yet a held transition gets a duration of 1.
    EXPECT_EQ(f.game->transition.duration, 1.0f);
    // Rewinding cancels the hold even though the earlier variant is still set.
    f.game->rewinding = true;
    transition(f, {"1", "0", "2"});
    EXPECT_EQ(f.game->transition.state, 2);
    // Skip turns a running kind into none.
    f.game->rewinding = false;
    f.game->skip = true;
    // Kind 2 with 500 would run in state 0; skip alone turns it into state 2, as rewinding has
    // been switched off again.
    transition(f, {"2", "500", "3"});
    EXPECT_EQ(f.game->transition.state, 2);
}

TEST(StageTransition, RuleSoftnessPerTitle) {
    // In variant 2 both 0 and 255 give 64, while 1 and 128 are taken as they are. Variant 0
    // ignores the argument, and -1 in the table stands for a softness that must not change.
    const struct {
        unsigned variant;
        const char* arg;
        float soft;
    } cases[] = {{2, "0", 64}, {2, "255", 64}, {2, "128", 128}, {2, "1", 1}, {0, "128", -1}, {0, "5", -1}};
    for (const auto& c : cases) {
        StageFixture f(c.variant);
        const float before = f.game->layers.rule_soft;
        // The empty fourth argument leaves the window rule unset so that the fifth can carry the
        // softness.
        transition(f, {"2", "500", "3", "", c.arg});
        EXPECT_EQ(f.game->layers.rule_soft, c.soft < 0 ? before : c.soft) << c.variant << " " << c.arg;
    }
}

// The window rule reads the window's fade rate, not its level: a window shown half-faded
// but standing still counts as still, one fading in from fully shown does not.
TEST(StageTransition, WindowRule) {
    // An F1103 of 1 means that the window was closed. In variant 0, rule 2 closes a still window
    // for duration 2 but not for 1, and a rate of 0.002 in either direction prevents it. An empty
    // rule closes the window in variant 2 and leaves it open in variant 0.
    const struct {
        unsigned variant;
        const char* w;
        const char* d;
        float level, rate;
        int32_t f1103;
    } cases[] = {
        {0, "1", "0", 0.5f, 0.01f, 1},  {0, "2", "2", 0, 0, 1},        {0, "2", "1", 0, 0, 0},
        {0, "2", "2", 0.5f, 0, 1},      {0, "2", "2", 0, -0.002f, 0},  {0, "2", "2", 0, 0.002f, 0},
        {0, "", "500", 0, 0, 0},        {2, "", "500", 0, 0, 1},       {2, "-1", "500", 1, 0, 1},
        {2, "-1", "500", 0, 0.01f, 0},  {2, "3", "500", 0, 0, 0},
    };
    for (const auto& c : cases) {
        StageFixture f(c.variant);
        f.game->message.window_fade = c.level;
        f.game->message.window_fade_rate = c.rate;
        // F996 starts at 1 so that the check below can see the transition clear it, whichever way
        // the window rule goes.
        f.game->set_var("F996", 1);
        transition(f, {"2", c.d, "0", c.w});
        EXPECT_EQ(f.game->var("F1103"), c.f1103)
            << c.variant << " w=" << c.w << " d=" << c.d << " level=" << c.level << " rate=" << c.rate;
        EXPECT_EQ(f.game->var("F996"), 0);
    }
}

TEST(StageTransition, CommitsThePendingStage) {
    StageFixture f(0);
    f.run_image("STCH", {"0", "BG10"});
    EXPECT_TRUE(f.layer(0)->pending_show);
    // Starting the transition takes over the pending picture at once, without a separate reload
    // call.
    transition(f, {"2", "300", "3"});
    EXPECT_FALSE(f.layer(0)->pending_show);
    EXPECT_FALSE(f.game->reload_layers);
}

TEST(LayerImages, EveryDecodeStartsBeforeTheFirstWait) {
    StageFixture f(0);
    const char* names[] = {"BG10", "STAGE_RED", "X_12_03", "BG10_02_05"};
    for (size_t i = 0; i < 4; ++i) {
        f.run_image("STCH", {std::to_string(i + 2), names[i]});
        auto& r = *f.game->layers.records[i + 2];
        // The grade request becomes part of the store's key: 0, 1.25 and 1 after "BG10" give
        // "BG10#0#1.25#1", so one picture with two grades is decoded under two keys.
        r.grade_request = {0, 1.25f, 1.0f, false};
        r.regrade_pending = true;
    }
    // The reload has two halves: this one starts the decodes and the finish call waits for them.
    // Waiting inside the loop over the layers would leave fewer than four pending here and make
    // the decodes run one after another.
    const auto reloads = f.game->request_layer_image_reloads();
    ASSERT_EQ(reloads.size(), 4u);
    auto& store = *f.game->assets;
    EXPECT_EQ(store.pending_images.size(), 4u);
    for (const char* name : names) EXPECT_TRUE(store.pending_images.contains(std::string(name) + "#0#1.25#1")) << name;
    f.game->finish_layer_image_reloads(*f.renderer, reloads);
    EXPECT_TRUE(store.pending_images.empty());
    for (size_t i = 0; i < 4; ++i) {
        const auto& r = *f.layer(i + 2);
        EXPECT_FALSE(r.regrade_pending);
        // Finishing also completes the pending show, so no commit_pending call is needed after a
        // reload.
        EXPECT_FALSE(r.pending_show);
        EXPECT_EQ(f.image(i + 2)->texture,
                  store.texture(*f.renderer, names[i], {0, 1.25f, 1.0f, false})->texture);
    }
}

TEST(LayerImages, SecondTitleReloadMarksShownPicturesSeen) {
    StageFixture f(2);
    f.run_image("STCH", {"3", "BG10_02_05"});
    f.game->reload_layer_images(*f.renderer);
    // The layer shows BG10_02_05, but the bit that is set belongs to the base picture BG10.
    EXPECT_TRUE(bitset_test(f.game->seen_bits, f.image_index("BG10")));
}

TEST(LayerImages, NoiseTexturesLoadOnce) {
    StageFixture f(0);
    f.game->load_noise_textures(*f.renderer);
    ASSERT_TRUE(f.game->layers.noise_textures);
    // The handle is copied so that the second load can be checked against it; loading again would
    // put a different texture there.
    const auto first = f.game->layers.noise_textures->first;
    EXPECT_NE(first, f.game->layers.noise_textures->second);
    f.game->load_noise_textures(*f.renderer);
    EXPECT_EQ(f.game->layers.noise_textures->first, first);
}

// A sample with the given channels sampled.
motion::MotionSample sample_of(std::initializer_list<std::pair<size_t, float>> values, uint64_t flags) {
    motion::MotionSample s;
    for (const auto& [c, v] : values) {
        s.value[c] = v;
        // There is one bit per channel in a 32-bit word, so channels must stay below 32. The flags
        // are passed separately and have to name the same channels, since they are not derived
        // from the values.
        s.sampled |= 1u << c;
    }
    s.flags = flags;
    return s;
}

TEST(MotionBinding, ImageNamesOfVariantChannels) {
    StageFixture f(0);
    // The channels replace the two numbers in a picture's name. One that is missing keeps the
    // current number, so X_12_03 with 5 gives X_05_03, or 00 if the name has none. Two zeros
    // select the base picture, and no name is returned when nothing changes or the picture is not
    // in the table.
    const struct {
        const char* name;
        std::optional<float> ch22, ch23;
        std::optional<std::string> selected;
    } cases[] = {
        {"BG10", 2.0f, std::nullopt, "BG10_02_00"},
        {"BG10_02_05", 0.0f, 0.0f, "BG10"},
        {"X_12_03", 5.0f, std::nullopt, "X_05_03"},
        {"X_12_03", 12.0f, 3.0f, std::nullopt},     // the same numbers
        {"BG10", 7.0f, std::nullopt, std::nullopt}, // BG10_07_00 is not in the table
        {"BG10", std::nullopt, std::nullopt, std::nullopt},
        {"BG10_02_05", -1.0f, 0.0f, "BG10_02_00"},  // a negative number keeps its digits
    };
    for (const auto& c : cases) {
        motion::MotionSample s;
        if (c.ch22) s = sample_of({{22, *c.ch22}}, mask::kCh22);
        // Channel 23 is added to the existing sample, because another call to sample_of would drop
        // channel 22.
        if (c.ch23) {
            s.value[23] = *c.ch23;
            s.sampled |= 1u << 23;
            s.flags |= mask::kCh23;
        }
        EXPECT_EQ(f.game->motion_image_name(c.name, s), c.selected) << c.name;
    }
    EXPECT_EQ(f.game->variant_offset("BG10_03_12"), (std::array<float, 2>{10, 9}));
    EXPECT_EQ(f.game->variant_offset("BG10"), (std::array<float, 2>{0, 0}));
}

TEST(MotionBinding, ChannelValuesOfALayer) {
    StageFixture f(0);
    // An empty slot, a negative one and one past the last layer all give the default values, so
    // callers need no range check of their own.
    EXPECT_EQ(f.game->layer_channel_values(3), LayerChannelValues{});
    EXPECT_EQ(f.game->layer_channel_values(-1), LayerChannelValues{});
    EXPECT_EQ(f.game->layer_channel_values(40), LayerChannelValues{});
    // After the slot and the name come x, y, the scale in thousandths and the alpha out of 255, so
    // 1500 is a scale of 1.5 and 51 an alpha of 0.2.
    f.run_image("STCH", {"3", "BG10_02_05", "100", "50", "1500", "51"});
    auto& r = *f.game->layers.records[3];
    r.rotation = stage::Tween::at(12.345f);
    r.colour_mode = 4;
    r.layer_kind = 1;
    r.noise_variant = 3;
    const LayerChannelValues v = f.game->layer_channel_values(3);
    EXPECT_EQ(v[3], 100);
    EXPECT_EQ(v[4], 50);
    EXPECT_FLOAT_EQ(v[5], 51);
    EXPECT_EQ(v[6], 324 * 2);
    EXPECT_EQ(v[7], 187 * 1.5f);
    EXPECT_EQ(v[8], float(int32_t(r.rotation.sample_hundredths() * 100)));
    // The rotation is cut to a whole number, so the expected value goes through the same integer
    // cast.
    EXPECT_EQ(v[9], 1500);
    EXPECT_EQ(v[17], -1);
    EXPECT_EQ(v[18], 4);
    // Channels 22 and 23 are read from the numbers in the picture's name, here the _02 and _05 of
    // BG10_02_05.
    EXPECT_EQ(v[22], 2);
    EXPECT_EQ(v[23], 5);
    EXPECT_EQ(v[26], 3);
}

TEST(MotionBinding, ApplyingASample) {
    StageFixture f(0);
    f.run_image("STCH", {"3", "BG10", "", "", "", "128"});
    // The picture is still pending after run_image, and the samples below are checked against the
    // committed layer.
    f.game->layers.commit_pending();
    // Channel 17 = 8 on a translucent layer is the default blend.
    f.game->apply_motion_sample(*f.renderer, 3, sample_of({{17, 8}}, mask::kCh17));
    EXPECT_EQ(f.layer(3)->blend_number, -1);
    EXPECT_EQ(f.layer(3)->blend, stage::kBlendAlpha);
    f.game->apply_motion_sample(*f.renderer, 3, sample_of({{17, 3}}, mask::kCh17));
    EXPECT_EQ(f.layer(3)->blend_number, 3);
    EXPECT_EQ(f.layer(3)->blend, script_blend_mode(3, false));
    // Channel 27 does not show a hidden layer.
    f.game->layers.records[3]->priority = 0;
    f.game->apply_motion_sample(*f.renderer, 3, sample_of({{27, 44}}, mask::kCh27));
    EXPECT_EQ(f.layer(3)->priority, 0);
    f.game->layers.records[3]->priority = 5;
    f.game->apply_motion_sample(*f.renderer, 3, sample_of({{27, 44}}, mask::kCh27));
    EXPECT_EQ(f.layer(3)->priority, 44);
    // Position, alpha, scale and clip.
    f.game->apply_motion_sample(*f.renderer, 3,
                                sample_of({{3, 10}, {4, 20}, {5, 255}, {9, 2000}, {13, 64}},
                                          mask::kX | mask::kY | mask::kAlpha | mask::kScaleX | mask::kCh11And13));
    const stage::LayerRecord& r = *f.layer(3);
    EXPECT_EQ(r.x, stage::Tween::at(10));
    EXPECT_EQ(r.y, stage::Tween::at(20));
    // Samples use the script's units: an alpha of 255 becomes 1 and a scale of 2000 becomes 2.
    EXPECT_EQ(r.alpha, stage::Tween::at(1));
    EXPECT_EQ(r.scale_x, stage::Tween::at(2));
    ASSERT_TRUE(r.clip);
    // Channel 13 alone was sampled, so the clip has 64 as its third value and 0 for the others.
    EXPECT_EQ(r.clip->rect, (std::array<float, 4>{0, 0, 64, 0}));
    // Noise: the textures load and the layer becomes a noise layer.
    f.game->apply_motion_sample(*f.renderer, 3, sample_of({{26, 2}}, mask::kCh26));
    EXPECT_TRUE(f.game->layers.noise_textures);
    EXPECT_EQ(f.layer(3)->layer_kind, 1u);
    EXPECT_EQ(f.layer(3)->noise_variant, 2);
    // An empty slot changes nothing.
    f.game->apply_motion_sample(*f.renderer, 9, sample_of({{3, 10}}, mask::kX));
    EXPECT_FALSE(f.layer(9));
}

TEST(MotionBinding, AVariantChannelSwapsThePictureAndKeepsItsPlace) {
    StageFixture f(0);
    f.run_image("STCH", {"3", "BG10_02_05"});
    f.game->layers.commit_pending();
    // Both the picture and its placement depend on these channels: the name changes from _02_05 to
    // _03_12, and the new picture brings another anchor.
    f.game->apply_motion_sample(*f.renderer, 3, sample_of({{22, 3}, {23, 12}}, mask::kCh22 | mask::kCh23));
    const stage::LayerRecord& r = *f.layer(3);
    EXPECT_EQ(r.name, "BG10_03_12");
    EXPECT_EQ(f.image(3)->anchor, StageFixture::picture("BG10_03_12").anchor);
    // The committed size follows the variant's anchor; the pending one moves by the
    // difference of the anchors: (330, 190) + (324, 187) - (324, 187).
    EXPECT_EQ(r.size_override, (std::array<float, 2>{330, 190}));
    // The origin is the negated size, so the two have to be updated together or the picture would
    // jump.
    EXPECT_EQ(r.origin, (std::array<float, 2>{-330, -190}));
    EXPECT_EQ(r.pending_size_override, (std::array<float, 2>{330, 190}));
    EXPECT_EQ(r.pending_origin, (std::array<float, 2>{-330, -190}));
    // Back to the base picture: the committed size moves by the offsets' difference.
    f.game->apply_motion_sample(*f.renderer, 3, sample_of({{22, 0}, {23, 0}}, mask::kCh22 | mask::kCh23));
    EXPECT_EQ(f.layer(3)->name, "BG10");
    // The variant's offset is (10, 9) and the base picture's is (0, 0), so (330, 190) becomes
    // (320, 181).
    EXPECT_EQ(f.layer(3)->size_override, (std::array<float, 2>{320, 181}));
}

}  // namespace
}  // namespace ostrel::game
