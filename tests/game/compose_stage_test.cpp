// The frame composition's stage and effect steps: layer groups through the group targets,
// the captured old frame, the noise layer, the focus and screen effects, the menu
// backdrop and the lazily made targets; structurally on the headless backend.

#include <gtest/gtest.h>

#include "game/frame/compose.hpp"
#include "testing/canvas_model.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace compose_stage_test {
namespace {

using Trace = std::vector<std::string>;

render::SharedTexture solid(render::Renderer& r, std::array<uint8_t, 4> rgba) {
    return r.create_texture(1, 1, {render::PixelKind::Rgba8, rgba}, "solid");
}

// A whole-pixel image layer: a 1x1 texture stretched over (x, y, w, h) in 1920x1080 units.
stage::LayerRecord image_layer(render::SharedTexture tex, float x, float y, float w, float h, int32_t priority,
                               uint8_t blend = stage::kBlendAlpha) {
    stage::LayerRecord r;
    // Anchor 0: the top-left corner at the position; sizes in 640x362 image units.
    r.content = std::make_shared<const stage::StageImage>(
        stage::StageImage{std::move(tex), {w / 3.0f, h / 2.9834254f}, {0, 0}, 1.0f, false});
    r.x = motion::Tween::at(x / 4.0f);
    r.y = motion::Tween::at(y / 3.9705882f);
    r.priority = priority;
    r.blend = blend;
    return r;
}

struct StageFrame : test::GameFixture {
    explicit StageFrame(unsigned variant = 0) : GameFixture(variant) { renderer->device().set_trace(true); }
    Trace compose() {
        renderer->device().take_trace();
        compose_game_frame(*game, *renderer, {});
        return testing::trace_summary(*renderer);
    }
    void put(int32_t slot, stage::LayerRecord r) {
        game->layers.replace_layer(slot, std::move(r));
        game->layers.commit_pending();
    }
};

// The part of a trace from the first line that starts with `from` up to, not including,
// the first that starts with `to`.
Trace between(const Trace& t, std::string_view from, std::string_view to) {
    auto starts = [](std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; };
    auto a = std::find_if(t.begin(), t.end(), [&](const std::string& s) { return starts(s, from); });
    auto b = std::find_if(a, t.end(), [&](const std::string& s) { return starts(s, to); });
    return Trace(a, b);
}

// Without the focus effect the stage is drawn straight into "scene".
const std::string kStageClear = "draw into scene clear 0 0 0 1";

TEST(ComposeStage, GroupOperationsGoThroughTheGroupTargets) {
    StageFrame f;
    auto white = f.renderer->white();
    f.put(0, image_layer(white, 0, 0, 400, 400, 1));
    // A group root and its member, both added: the group picture is composited with the
    // root's blend and alpha. Each group target's draws are one list; the stage's list,
    // with the composite, is drawn once the composite is made.
    f.put(1, image_layer(white, 100, 100, 200, 200, 2, uint8_t(render::BlendMode::Add)));
    stage::LayerRecord member = image_layer(white, 200, 200, 200, 200, 3, uint8_t(render::BlendMode::Add));
    member.group_parent = 1;
    f.put(2, member);
    const Trace t = f.compose();
    EXPECT_EQ(between(t, "draw into group", "copy scene"),
              (Trace{"draw into group mask clear 0 0 0 0 draws 1", "draw into group pixel clear 0 0 0 0 draws 2",
                     "copy group pixel to group composite", "draw into group composite draws 1",
                     kStageClear + " draws 2"}));
    ASSERT_TRUE(f.game->group_targets);
    EXPECT_EQ((*f.game->group_targets)[2].texture->texture->desc.label, "group composite");

    // A group as the first operation: the stage is cleared by the pass that draws it.
    f.game->layers.clear_layers(0);
    EXPECT_EQ(between(f.compose(), "draw into scene", "copy scene"), Trace{kStageClear + " draws 1"});
}

// The group picture is copied, cut and composited over the pixels its footprint can
// cover (physical pixels at scale 1.5, whole pixels outward); under a blend that changes
// the stage where the picture is transparent, over the whole target.
TEST(ComposeStage, GroupsAreCompositedOverTheirFootprint) {
    struct Case {
        const char* name;
        uint8_t blend;
        std::array<uint32_t, 4> rect;  // x, y, width, height
    };
    const Case cases[] = {
        {"added", uint8_t(render::BlendMode::Add), {150, 150, 301, 301}},
        {"alpha", uint8_t(render::BlendMode::Alpha), {150, 150, 301, 301}},
        {"layer-blend overlay", uint8_t(render::PsBlendOp::Overlay), {150, 150, 301, 301}},
        {"layer-blend without alpha", uint8_t(render::PsBlendOp::NoAlpha), {0, 0, 2880, 1620}},
        {"opaque", uint8_t(render::BlendMode::Opaque), {0, 0, 2880, 1620}},
    };
    for (const Case& c : cases) {
        StageFrame f;
        f.renderer->set_render_scale(1.5f);
        auto white = f.renderer->white();
        f.put(1, image_layer(white, 100, 100, 200.5f, 200.5f, 2, uint8_t(render::BlendMode::Add)));
        stage::LayerRecord member = image_layer(white, 200, 200, 200, 200, 3, uint8_t(render::BlendMode::Add));
        member.group_parent = 1;
        f.put(2, member);
        f.game->layers.records[1]->blend = c.blend;
        f.compose();  // the targets are remade at the new scale
        f.renderer->device().take_trace();
        compose_game_frame(*f.game, *f.renderer, {});
        const std::vector<gpu::Command> commands = testing::trace_commands(*f.renderer);
        const gpu::CopyTextureToTexture* copy = nullptr;
        for (const gpu::Command& cmd : commands) {
            const auto* cp = std::get_if<gpu::CopyTextureToTexture>(&cmd);
            if (cp && cp->dst->label == "group composite") copy = cp;
        }
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ((std::array<uint32_t, 4>{copy->x, copy->y, copy->width, copy->height}), c.rect) << c.name;
    }
}

// Of two groups the first, whose picture the second's draws clear, is cut in place (no
// copy), in the pass that draws the picture after the mask, in "group composite"; the
// last is drawn in "group pixel" and copied, as its picture may be kept into the next
// frame, into "group spare", as the stage's list reads "group composite"; the stage's
// list is drawn once, after both. In the plain order both are copied.
TEST(ComposeStage, GroupPictureClearedAfterItsCompositeIsCutInPlace) {
    StageFrame f;
    auto white = f.renderer->white();
    for (int32_t root : {1, 3}) {
        f.put(root, image_layer(white, 100.0f * root, 100, 200, 200, root + 1, uint8_t(render::BlendMode::Add)));
        stage::LayerRecord member = image_layer(white, 100.0f * root + 50, 150, 200, 200, root + 2,
                                                uint8_t(render::BlendMode::Add));
        member.group_parent = uint64_t(root);
        f.put(root + 1, member);
    }
    EXPECT_EQ(between(f.compose(), "draw into group", "copy scene"),
              (Trace{"draw into group mask clear 0 0 0 0 draws 1", "draw into group composite clear 0 0 0 0 draws 3",
                     "draw into group mask clear 0 0 0 0 draws 1", "draw into group pixel clear 0 0 0 0 draws 2",
                     "copy group pixel to group spare", "draw into group spare draws 1",
                     kStageClear + " draws 2"}));
    f.renderer->device().take_trace();
    compose_game_frame(*f.game, *f.renderer, {}, ComposeForm::Plain);
    const Trace plain = testing::trace_summary(*f.renderer);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "copy group pixel to group composite"), 2);
}

// A group whose footprint covers no pixel is not composited; the stage is drawn as one
// list around it.
TEST(ComposeStage, GroupWithoutFootprintIsLeftOut) {
    StageFrame f;
    auto white = f.renderer->white();
    f.put(0, image_layer(white, 0, 0, 400, 400, 1));
    f.put(1, image_layer(white, 100, 100, 0, 0, 2, uint8_t(render::BlendMode::Add)));
    stage::LayerRecord member = image_layer(white, 200, 200, 200, 200, 3, uint8_t(render::BlendMode::Add));
    member.group_parent = 1;
    f.put(2, member);
    f.put(3, image_layer(white, 500, 500, 100, 100, 4));
    const Trace t = f.compose();
    EXPECT_EQ(std::count(t.begin(), t.end(), "copy group pixel to group composite"), 0);
    EXPECT_EQ(between(t, "draw into scene", "copy scene"), Trace{kStageClear + " draws 1"});
}

TEST(ComposeStage, OldFrameCaptureAndNoiseLayer) {
    StageFrame f;
    f.game->capture_old_frame = true;
    auto grain = solid(*f.renderer, {90, 90, 90, 255});
    f.game->layers.noise_textures = std::pair{grain, grain};
    stage::LayerRecord noise = image_layer(grain, 0, 0, 1920, 1080, 1);
    noise.layer_kind = 1;
    f.put(4, noise);
    Trace t = f.compose();
    EXPECT_EQ(Trace(t.begin(), t.begin() + 4),
              (Trace{"copy scene to old frame", "draw into noise rt40 clear 0 0 0 1 draws 1",
                     "draw into noise rt40 draws 1", kStageClear + " draws 1"}));
    EXPECT_FALSE(f.game->capture_old_frame);
    EXPECT_EQ(f.game->layers.noise_slot, f.game->noise_target.texture);
    // Later frames draw the grain without filling the target first.
    t = f.compose();
    EXPECT_EQ(t.at(0), "draw into noise rt40 draws 1");
}

TEST(ComposeStage, FocusAndScreenEffectsDrawOntoTheScene) {
    StageFrame f;
    f.game->focus.kind = 4;
    f.game->focus.strength = 0.5f;
    f.game->focus.target = -40;
    // The stage is drawn into "stage"; the tints of -40 keep a colour channel each, and
    // without an offset every channel moves by whole pixels: no channel picture is drawn.
    // The maps of their two tinted draws are drawn (256 texels each), and the overlay that
    // covers "scene" reads "stage" through them, each colour channel moved, and in place
    // of a copy of "scene".
    EXPECT_EQ(between(f.compose(), "draw into stage", "copy scene to canvas"),
              (Trace{"draw into stage clear 0 0 0 1 draws 0", "draw into tint map draws 1",
                     "draw into tint map twice draws 1", "draw into scene clear 0 0 0 1 draws 1"}));
    EXPECT_EQ(f.game->focus.previous, -40.0f);  // no transition: the value is taken
    // The next frame of the same tints keeps the maps.
    EXPECT_EQ(between(f.compose(), "draw into stage", "copy scene to canvas"),
              (Trace{"draw into stage clear 0 0 0 1 draws 0", "draw into scene clear 0 0 0 1 draws 1"}));
    // Channels moved by parts of a pixel: the three pictures are made from the stage as
    // one in "blur" (the first replacing, the others added), and the overlay reads "blur"
    // through the map of their tinted draw into the channels.
    f.game->focus.offset_factor = 3;
    f.game->focus.angle = 30;
    EXPECT_EQ(between(f.compose(), "draw into stage", "copy scene to canvas"),
              (Trace{"draw into stage clear 0 0 0 1 draws 0", "draw into blur clear 0 0 0 0 draws 2",
                     "draw into tint map draws 1", "draw into scene clear 0 0 0 1 draws 1"}));
    // A stage that may be transparent somewhere (a record replaces the target's alpha):
    // each picture in a scratch target of its own ("scene" the last, as it is drawn anew
    // after), the three joining the channels in one pass.
    f.put(0, image_layer(f.renderer->white(), 0, 0, 400, 400, 1, uint8_t(render::BlendMode::Opaque)));
    EXPECT_EQ(between(f.compose(), "draw into stage", "copy scene to canvas"),
              (Trace{"draw into stage clear 0 0 0 1 draws 1", "draw into blur clear 0 0 0 0 draws 1",
                     "draw into ghost frame clear 0 0 0 0 draws 1", "draw into scene clear 0 0 0 0 draws 1",
                     "draw into ghost channels clear 0 0 0 0 draws 3", "draw into scene clear 0 0 0 1 draws 1"}));
    f.game->layers.clear_layers(0);
    // In the plain order each picture goes through "blur" into the channels in turn, and
    // the overlay reads a copy of "scene".
    f.renderer->device().take_trace();
    compose_game_frame(*f.game, *f.renderer, {}, ComposeForm::Plain);
    EXPECT_EQ(between(testing::trace_summary(*f.renderer), "draw into stage", "copy scene to canvas"),
              (Trace{"draw into stage clear 0 0 0 1 draws 0", "copy stage to scene",
                     "draw into blur clear 0 0 0 0 draws 1", "draw into ghost channels clear 0 0 0 0 draws 1",
                     "draw into blur clear 0 0 0 0 draws 1", "draw into ghost channels draws 1",
                     "draw into blur clear 0 0 0 0 draws 1", "draw into ghost channels draws 1",
                     "copy scene to backdrop", "draw into scene draws 1"}));
    // While a transition runs the value moves with it and is not kept.
    f.game->transition = {nullptr, 100, 50, 0};
    f.game->focus.target = 0;
    f.compose();
    EXPECT_EQ(f.game->focus.previous, -40.0f);
    f.game->transition.release();
    f.game->focus = fx::FocusEffect{};

    // The screen effect: nothing without its parts; F963 = 1 hides it. Its particles join
    // the stage's list.
    fx::ScreenEffect& e = f.game->screen_effect;
    e.state = 2;
    e.kind = 1;
    e.progress = 1;
    e.particles[0] = {0, 10, 10, 1.0f, 0, 0, 0, 0, 0, 0, 96, 4, 0, 0};
    e.particles[1] = {0, 90, 10, 1.0f, 0, 0, 0, 0, 2, 0, 64, 4, 0, 0};
    EXPECT_EQ(between(f.compose(), "draw into scene", "copy scene to canvas"), Trace{kStageClear + " draws 0"});
    EXPECT_FALSE(e.parts);
    auto w = f.renderer->white();
    e.parts = fx::EffectParts{w, w, w, w};
    EXPECT_EQ(between(f.compose(), "draw into scene", "copy scene to canvas"),
              Trace{kStageClear + " draws 1"});  // one batch of both notes
    // Under the focus effect they join the overlay's pass.
    f.game->focus.kind = 4;
    f.game->focus.strength = 0.5f;
    EXPECT_EQ(between(f.compose(), kStageClear, "copy scene to canvas"), Trace{kStageClear + " draws 2"});
    f.game->focus = fx::FocusEffect{};
    f.game->set_var("F963", 1);
    EXPECT_EQ(between(f.compose(), "draw into scene", "copy scene to canvas"), Trace{kStageClear + " draws 0"});
}

TEST(ComposeStage, MenuBackdropIsBlurredOnceWhileFrozen) {
    for (unsigned variant : {0u, 2u}) {
        StageFrame f(variant);
        const std::string pair = variant == 2 ? "backbuffer defocus" : "filter defocus";
        f.game->menu_backdrop.shown = 1;
        f.game->menu_backdrop.alpha = 0.5f;
        EXPECT_EQ(between(f.compose(), "copy scene to canvas", "present"),
                  (Trace{"copy scene to canvas", "draw into " + pair + " clear 0 0 0 1 draws 1",
                         "blur into defocus pass draws 1", "blur into " + pair + " draws 1",
                         "draw into menu blur clear 0 0 0 1 draws 1", "draw into canvas draws 1"}))
            << variant;
        EXPECT_TRUE(f.game->menu_backdrop.frozen);
        EXPECT_EQ(between(f.compose(), "copy scene to canvas", "present"),
                  (Trace{"copy scene to canvas", "draw into canvas draws 1"}));
        f.game->menu_backdrop.shown = 0;
        f.compose();
        EXPECT_FALSE(f.game->menu_backdrop.frozen);
        // The reduced pair has its title's size.
        const auto& targets = variant == 2 ? f.game->small_defocus_targets : f.game->defocus_targets;
        ASSERT_TRUE(targets);
        EXPECT_EQ((*targets)[0].logical_width, variant == 2 ? 480.0f : 960.0f);
    }
}

TEST(ComposeStage, LazyTargetsAreRemadeAfterAScaleChange) {
    StageFrame f;
    f.game->menu_backdrop.shown = 1;
    f.game->ensure_group_targets(*f.renderer);
    f.compose();
    f.renderer->set_render_scale(1.5f);
    const Trace t = f.compose();
    const Trace remade(t.begin(), t.begin() + 11);
    EXPECT_EQ(remade[5], "draw into menu blur clear 0 0 0 0 draws 1");
    EXPECT_EQ(std::count(remade.begin(), remade.end(), "draw into scratch clear 0 0 0 0 draws 1"), 5);
    EXPECT_EQ((*f.game->group_targets)[1].texture->width, 2880u);
    EXPECT_EQ((*f.game->defocus_targets)[0].texture->width, 1440u);
}

}  // namespace
}  // namespace compose_stage_test
}  // namespace ostrel::game
