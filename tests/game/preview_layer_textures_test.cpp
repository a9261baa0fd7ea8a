// Saved layers made layer records again: a captured stage comes back as the same saved
// layers on both kinds of title, and the edge cases of the conversion.

#include <gtest/gtest.h>

#include "game/model/text_helpers.hpp"
#include "stage/image_adapter.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace {

using stage::LayerColour;
using stage::LayerRecord;
using stage::Tween;

// Gives the three test layers a common position and no script blend; -1 is the blend number for
// none.
LayerRecord record(stage::LayerContent content, int32_t priority) {
    LayerRecord r;
    r.content = std::move(content);
    r.x = Tween::at(120);
    r.y = Tween::at(80);
    r.priority = priority;
    r.blend_number = -1;
    return r;
}

// Every field a saved layer keeps set to something other than its default, on three
// slots: an image, a tinted fill and a graded fill with a script blend.
void fill_stage(test::GameFixture& f) {
    // The titles keep different shaking state, so the first gets quakes and the second a sway.
    const bool second = f.game->second_title();
    LayerRecord a = record(stage::shared_stage_image(f.game->assets->texture(*f.renderer, "IMG0002", {})), 3);
    // Must match the texture loaded above, since a saved image layer is found again by its name.
    a.name = "IMG0002";
    a.scale_x = Tween::at(0.5f);
    a.scale_y = Tween::at(1.5f);
    a.alpha = Tween::at(0.75f);
    a.rotation = Tween::at(12.5f);
    a.clip = stage::LayerClip{{10, 20, 300, 200}, 0, 0, 0, 0};
    a.clip_soft_width = 12;
    a.clip_shape = 2;
    a.clip_angle = 450;
    a.motion = stage::LayerMotion{7, false, false, -3};
    a.size_override = a.pending_size_override = std::array<float, 2>{10, 20};
    a.origin = a.pending_origin = std::array<float, 2>{-5, -6};
    a.base_parent = 2;
    a.group_parent = 1;
    a.blend = uint8_t(render::BlendMode::Add);
    a.offset = {3, -4};
    a.group_alpha_only = true;
    a.shader_kind = 3;
    a.rule_on = 1;
    a.rule_number = 4;
    a.rule_flip = 2;
    a.grade_factors = {1, 1, 0.25f, 0.5f};
    a.colour_mul = {0.5f, 0.625f, 0.75f};
    a.fade_from = 40;
    a.fade_ease = 3;
    if (!second) {
        a.quake[0] = stage::QuakeSlot{};
        a.quake[0].kind = 2;
        a.quake[0].delay = 3;
        a.quake[0].duration = 40;
        a.quake[0].amp_x = 5;
        a.quake[0].amp_y = 6;
        a.quake[0].p0 = 1;
        a.quake[0].p3 = 4;
        a.quake[1].kind = 1;
        a.quake[1].duration = -1;
    } else {
        stage::SwayState& w = a.sway;
        w.mode = w.start_mode = 2;
        w.amp_x = w.start_amp_x = 10;
        w.amp_y = w.start_amp_y = 11;
        w.period = w.start_period = 12;
        w.ramp = 13;
        w.count = w.count_copy = 14;
        w.delay = w.delay_copy = 15;
    }
    // The tinted fill. Its first two grade factors, 0.5 and 1.25, are expected back as the
    // brightness and contrast of the grade request.
    LayerRecord b = record(LayerColour{0.1f, 0.2f, 0.3f}, 1);
    b.colour_mode = 1;
    b.colour_mul = {0.25f, 0.5f, 0.75f};
    b.grade_factors = {0.5f, 1.25f, 0, 0};
    b.layer_kind = 0x100;
    b.noise_variant = -2;
    LayerRecord c = record(LayerColour{1, 1, 1}, 2);
    c.colour_mode = 5;
    c.blend_number = 3;
    // Worked out from the number and the title, so that blend and blend_number agree in the record
    // that is captured.
    c.blend = script_blend_mode(3, second);
    c.shader_kind = 4;
    f.game->layers.replace_layer(0, std::move(a));
    f.game->layers.replace_layer(1, std::move(b));
    // Leaves slots 2 to 6 empty, so the saved list has gaps that restoring must step over.
    f.game->layers.replace_layer(7, std::move(c));
}

// Captures the filled stage, clears it, turns each saved layer into a record in its old slot and
// captures again. The two captures must be equal; the checks on single records cover values the
// saved form does not show directly.
TEST(PrepareLayerTextures, ACapturedStageComesBackAsTheSameSavedLayers) {
    for (unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        test::GameFixture f(variant);
        fill_stage(f);
        const std::vector<SavedLayer> saved = f.game->capture_layer_states();
        // Clears all the slots, so the second capture can only see what was restored.
        f.game->layers.clear_layers(-1);
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i].empty) continue;
            std::optional<LayerRecord> r = f.game->prepare_layer_textures(*f.renderer, saved[i]);
            ASSERT_TRUE(r) << i;
            // At rest: nothing pending, nothing animating.
            EXPECT_FALSE(r->pending_show);
            EXPECT_FALSE(r->pending_priority || r->pending_rotation || r->pending_offset);
            EXPECT_EQ(r->alpha, Tween::at(saved[i].alpha));
            f.game->layers.replace_layer(int32_t(i), std::move(*r));
        }
        EXPECT_EQ(f.game->capture_layer_states(), saved);
        const LayerRecord& tinted = *f.game->layers.records[1];
        EXPECT_EQ(tinted.colour_mode, 1);
        EXPECT_EQ(tinted.grade_request, (grade::GradeRequest{0, 0.5f, 1.25f, false}));
        // fill_stage sets only the tint's mode and colour, so the tint itself must have been made
        // while restoring.
        ASSERT_TRUE(tinted.tint);
        EXPECT_EQ(tinted.clip, std::nullopt);
        const LayerRecord& image = *f.game->layers.records[0];
        ASSERT_TRUE(image.image());
        EXPECT_EQ(image.clip->rect, (std::array<float, 4>{10, 20, 300, 200}));
        EXPECT_EQ(image.blend_number, -1);
    }
}

TEST(PrepareLayerTextures, WhatComesBackAndWhatDoesNot) {
    test::GameFixture f(0);
    const auto prepare = [&](const SavedLayer& s) { return f.game->prepare_layer_textures(*f.renderer, s); };
    // The smallest layer that can be restored; the cases below copy it and change what they test,
    // so none affects another.
    SavedLayer fill;
    fill.empty = false;
    fill.fill = {1, Rgb{0.25f, 0.5f, 1}};
    // On the 0 to 255 scale this is 127.5, which the fade start checked below gives rounded up as
    // 128.
    fill.alpha = 0.5f;

    EXPECT_FALSE(prepare(SavedLayer{}));
    // Not marked empty, but with neither a fill nor a name there is nothing to draw. The next case
    // has a name that no picture answers to.
    SavedLayer nothing = fill;
    nothing.fill = {};
    EXPECT_FALSE(prepare(nothing));
    SavedLayer missing = nothing;
    missing.name = "NOPE";
    EXPECT_FALSE(prepare(missing));

    // A colour fill touches no image.
    const size_t cached = f.game->assets->texture_cache.size();
    std::optional<LayerRecord> r = prepare(fill);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<LayerColour>(r->content), (LayerColour{0.25f, 0.5f, 1}));
    EXPECT_EQ(r->name, "");
    EXPECT_EQ(f.game->assets->texture_cache.size(), cached);
    EXPECT_TRUE(f.game->assets->pending_images.empty());
    // Without a saved fade the fade starts from the alpha.
    EXPECT_EQ(r->fade_from, 128);
    EXPECT_EQ(r->fade_ticks, 0);
    EXPECT_EQ(r->blend_number, -1);

    // A tint wins over the saved grade preset.
    SavedLayer tinted = fill;
    tinted.grade_preset = 5;
    tinted.tint = {1, Rgb{0.2f, 0.4f, 0.6f}};
    r = prepare(tinted);
    EXPECT_EQ(r->colour_mode, 1);
    EXPECT_EQ(r->colour_mul, (LayerColour{0.2f, 0.4f, 0.6f}));
    ASSERT_TRUE(r->tint);
    // The tolerance is half of one 1/255 step, which allows for a tint rounded to eight bits.
    EXPECT_NEAR(r->tint->g, 0.4f, 0.5f / 255);

    struct BlendCase {
        Flagged<int32_t> blend;
        uint8_t code;
        uint8_t want;
    };
    // Without a script blend number the mode is 25 plus the code, for codes 0 to 5: code 5 gives
    // 30. Code 6 falls back to 25. In the fourth case the flag is 0, so the number 4 is ignored
    // and code 2 gives 27.
    const BlendCase blends[] = {
        {{1, -1}, 1, 26}, {{1, -1}, 5, 30}, {{1, -1}, 6, 25}, {{0, 4}, 2, 27}, {{0, 0}, 0, 25},
    };
    for (const BlendCase& c : blends) {
        SavedLayer s = fill;
        s.blend = c.blend;
        s.blend_code = c.code;
        EXPECT_EQ(prepare(s)->blend, c.want) << c.blend.value << " " << int(c.code);
    }
    // Kinds 3 and 4 are kept; the other two tried here come back as 0.
    const std::pair<uint8_t, uint8_t> shaders[] = {{3, 3}, {4, 4}, {2, 0}, {7, 0}};
    for (auto [code, want] : shaders) {
        SavedLayer s = fill;
        s.shader_kind = code;
        EXPECT_EQ(prepare(s)->shader_kind, want) << int(code);
    }
    // The width is limited to the 16-bit range and cut towards zero: 40000 becomes 32767, and -5.7
    // becomes -5 where rounding would give -6.
    const std::pair<float, int16_t> widths[] = {{40000.0f, 32767}, {-5.7f, -5}, {7.9f, 7}};
    for (auto [width, want] : widths) {
        SavedLayer s = fill;
        s.clip = {1, SavedClip{{1, 2, 3, 4}, width}};
        EXPECT_EQ(int16_t(prepare(s)->clip_soft_width), want) << width;
    }
    SavedLayer moving = fill;
    // The second value is a signed 16-bit number stored unsigned: 0xFFFD is 65533, and 65533 -
    // 65536 is -3.
    moving.motion = {1, SavedMotion{9, 0xFFFD}};
    EXPECT_EQ(prepare(moving)->motion, (stage::LayerMotion{9, false, false, -3}));
}

TEST(PrepareLayerTextures, ARunningFadeOfTheSecondTitleStartsAgainFromItsAlpha) {
    test::GameFixture f(2);
    SavedLayer s;
    s.empty = false;
    s.fill = {1, Rgb{1, 1, 1}};
    s.alpha = 1;
    // The fade is packed into 64 bits, sixteen for each value: start, current level, ticks and
    // easing, from the lowest bits up. The alpha set above is where it is heading.
    s.fade_saved = 1;
    // From 0 towards 1 over 30 ticks with easing 2, at 100/255 when saved.
    s.fade = 0 | (uint64_t(100) << 16) | (uint64_t(30) << 32) | (uint64_t(2) << 48);
    // The tween expected below ends at 1 and starts 0 - 1 = -1 away from it, with a progress that
    // counts down from 4096. What is left is 4096 * 155 / 255 = 2489.7, cut to 2489, and a tick is
    // 4096 / 30 = 136.5, cut to 136.
    std::optional<LayerRecord> r = f.game->prepare_layer_textures(*f.renderer, s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fade_from, 0);
    EXPECT_EQ(r->fade_ticks, 30);
    EXPECT_EQ(r->fade_ease, 2);
    // 155/255 of the way left: progress 2489 of 4096, 136 a tick.
    EXPECT_EQ(r->alpha, (Tween{1, -1, 2, 2489, -136}));
    // A finished fade rests.
    s.fade = uint64_t(255) << 16;
    // The level is 255 of 255 with no ticks, so nothing is left to run and the alpha rests at its
    // target.
    EXPECT_EQ(f.game->prepare_layer_textures(*f.renderer, s)->alpha, Tween::at(1));
    // The second title keeps no quakes, and an idle sway stays idle.
    s.shake[0] = SavedShake{3, 4, 0, {1, 2, 3, 4, 0, 0}};
    r = f.game->prepare_layer_textures(*f.renderer, s);
    EXPECT_EQ(r->sway, stage::SwayState{});
    EXPECT_EQ(r->quake, (std::array<stage::QuakeSlot, 2>{}));
}

}  // namespace
}  // namespace ostrel::game
