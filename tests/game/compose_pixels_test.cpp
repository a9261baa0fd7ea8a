// Whole frames of the composition on the GLES backend (llvmpipe) against the CPU model of
// solid quads: stage layers with a group, a rule transition, and the focus effect. The
// layer tables are filled as the stage commands fill them (replace, then commit).

#include <gtest/gtest.h>

#include <random>

#include "base/log.hpp"
#include "game/frame/compose.hpp"
#include "stage/image_adapter.hpp"
#include "testing/canvas_model.hpp"
#include "tests/game/pixel_game.hpp"

namespace ostrel::game {
namespace compose_pixels_test {
namespace {

using render::BlendMode;
using testing::CanvasModel;
using testing::Rgba;

// Half scale: 960x540 physical pixels, two logical units per pixel.
constexpr uint32_t kW = 960, kH = 540;
constexpr float kScale = 0.5f;

struct StageGame : test::PixelGame {
    StageGame(uint32_t width = kW, uint32_t height = kH, float scale = kScale) : PixelGame(width, height, scale) {}
    render::SharedTexture solid(std::array<uint8_t, 4> rgba) {
        return renderer->create_texture(1, 1, {render::PixelKind::Rgba8, rgba}, "solid");
    }
    // A solid image over (x, y, w, h) in logical units, placed the way the asset store's
    // images are: through the stage image adapter, anchor 0.
    void image(int32_t slot, render::SharedTexture tex, float x, float y, float w, float h, int32_t priority,
               BlendMode blend, float alpha = 1, std::optional<uint64_t> group = std::nullopt) {
        assets::ImageTexture asset{std::move(tex), {w / 3.0f, h / 2.9834254f}, {0, 0}, 1.0f, false};
        stage::LayerRecord r;
        r.content = stage::shared_stage_image(std::make_shared<const assets::ImageTexture>(asset));
        r.x = motion::Tween::at(x / 4.0f);
        r.y = motion::Tween::at(y / 3.9705882f);
        r.alpha = motion::Tween::at(alpha);
        r.pending_priority = priority;
        r.pending_blend = {0, uint8_t(blend)};
        r.group_parent = group;
        r.pending_show = true;
        game->layers.replace_layer(slot, std::move(r));
    }
    void fill(int32_t slot, stage::LayerColour c, int32_t priority) {
        stage::LayerRecord r;
        r.content = c;
        r.x = motion::Tween::at(240);
        r.y = motion::Tween::at(136);
        r.pending_priority = priority;
        game->layers.replace_layer(slot, std::move(r));
    }
    // The focus effect shown at the given strength, value, offset and angle.
    void focus(float strength, float target, float offset_factor, float angle) {
        fx::FocusEffect& f = game->focus;
        f.kind = 4;
        f.strength = strength;
        f.target = target;
        f.offset_factor = offset_factor;
        f.angle = angle;
    }
    std::vector<uint8_t> frame(ComposeForm form = ComposeForm::Merged) {
        game->layers.commit_pending();
        compose_game_frame(*game, *renderer, {}, form);
        return testing::read_texture(renderer->device(), game->canvas_target.texture->texture);
    }
};

// Logical rectangle to pixels.
void draw(CanvasModel& m, float x, float y, float w, float h, const std::array<uint8_t, 4>& texel,
          const render::Color& c, BlendMode b, render::ShaderKind k = render::ShaderKind::Sprite) {
    m.draw(uint32_t(x * kScale), uint32_t(y * kScale), uint32_t((x + w) * kScale), uint32_t((y + h) * kScale), texel,
           c, b, k);
}

TEST(ComposePixels, LayersAndAGroupThroughTheMask) {
    log::ScopedCapture log;
    StageGame g;
    REQUIRE_GLES(g);
    const std::array<uint8_t, 4> a{200, 100, 50, 160}, b{40, 80, 200, 255}, root{250, 200, 150, 200},
        member{60, 120, 180, 255};
    g.image(0, g.solid(a), 0, 0, 800, 600, 1, BlendMode::Alpha);
    g.image(1, g.solid(b), 400, 200, 800, 600, 2, BlendMode::Add);
    // The root sits at the layout centre, so its member is not moved by it.
    g.image(2, g.solid(root), 960, 540, 400, 300, 3, BlendMode::Add);
    g.image(3, g.solid(member), 1100, 600, 400, 300, 4, BlendMode::Add, 0.5f, 2);
    const std::vector<uint8_t> got = g.frame();

    CanvasModel stage(kW, kH), pixel(kW, kH), mask(kW, kH);
    stage.clear({0, 0, 0, 1});
    draw(stage, 0, 0, 800, 600, a, {1, 1, 1, 1}, BlendMode::Alpha);
    draw(stage, 400, 200, 800, 600, b, {1, 1, 1, 1}, BlendMode::Add);
    // The root's footprint and its picture drawn Over; the member added to the picture.
    mask.clear({0, 0, 0, 0});
    draw(mask, 960, 540, 400, 300, root, {1, 1, 1, 1}, BlendMode::FootprintMask);
    pixel.clear({0, 0, 0, 0});
    draw(pixel, 960, 540, 400, 300, root, {1, 1, 1, 1}, BlendMode::Over);
    draw(pixel, 1100, 600, 400, 300, member, {1, 1, 1, 0.5f}, BlendMode::Add);
    // The composite keeps the picture where the mask is opaque, and is added to the stage
    // with the group's alpha.
    CanvasModel composite = pixel;
    composite.draw(mask, {1, 1, 1, 1}, BlendMode::MaskAlpha);
    stage.draw(composite, {1, 1, 1, 1}, BlendMode::Add);
    const std::string diff = testing::compare_images("compose_group", kW, kH, got, stage.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
    for (const auto& rec : log.capture().records()) EXPECT_NE(rec.level, log::Level::Error) << rec.message;
}

TEST(ComposePixels, RuleTransitionHalfWay) {
    StageGame g;
    REQUIRE_GLES(g);
    g.fill(0, {0.9f, 0.2f, 0.1f}, 1);
    g.frame();  // the old scene
    g.game->layers.clear_layers(0);
    g.fill(1, {0.1f, 0.4f, 0.8f}, 1);
    g.game->capture_old_frame = true;
    auto rule = g.renderer->create_texture(1, 1, {render::PixelKind::R8, std::vector<uint8_t>{90}}, "rule");
    g.game->transition = {rule, 400, 200, 0};
    const std::vector<uint8_t> got = g.frame();

    CanvasModel from(kW, kH), to(kW, kH), canvas(kW, kH);
    from.clear({0, 0, 0, 1});
    from.draw(0, 0, kW, kH, Rgba{1, 1, 1, 1}, {0.9f, 0.2f, 0.1f, 1}, BlendMode::Alpha);
    to.clear({0, 0, 0, 1});
    to.draw(0, 0, kW, kH, Rgba{1, 1, 1, 1}, {0.1f, 0.4f, 0.8f, 1}, BlendMode::Alpha);
    // The first title's vague width of 128, as the pass's flags (8 x width).
    canvas.transition(from, to, testing::model_rule_mask(90 / 255.0, 0.5, 8 * 128));
    const std::string diff = testing::compare_images("compose_rule_transition", kW, kH, got, canvas.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST(ComposePixels, FocusEffectOverlaysThreeChannels) {
    StageGame g;
    REQUIRE_GLES(g);
    const render::Color colour{0.8f, 0.5f, 0.3f, 1};
    g.fill(0, {colour[0], colour[1], colour[2]}, 1);
    g.focus(0.75f, -40, 3, 30);
    // The plain order draws the channels into their target; the merged passes read their
    // picture through a colour map instead and make the same frame.
    const std::vector<uint8_t> got = g.frame(ComposeForm::Plain);

    CanvasModel scene(kW, kH), blur(kW, kH), channels(kW, kH);
    scene.clear({0, 0, 0, 1});
    scene.draw(0, 0, kW, kH, Rgba{1, 1, 1, 1}, colour, BlendMode::Alpha);
    const CanvasModel ghost = scene;
    const auto tints = fx::focus_tints(-40);
    // A uniform scene: the shifted copy equals the unshifted one wherever it lands.
    for (size_t ch = 0; ch < 3; ++ch) {
        blur.draw(ghost, tints[ch], BlendMode::Opaque);
        channels.draw(blur, tints[ch], ch == 0 ? BlendMode::Opaque : BlendMode::Add);
    }
    // Each pass within one step: the channel image, then the overlay of the channel image
    // the GPU made (the overlay doubles a step of its input).
    const std::vector<uint8_t> got_channels =
        testing::read_texture(g.renderer->device(), (*g.game->ghost_targets)[1].texture->texture);
    std::string diff = testing::compare_images("compose_focus_channels", kW, kH, got_channels, channels.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
    channels = CanvasModel::from_stored(kW, kH, got_channels);
    scene.draw(channels, {1, 1, 1, 0.75f}, render::ps_blend(render::PsBlendOp::Overlay));
    diff = testing::compare_images("compose_focus", kW, kH, got, scene.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
    diff = testing::compare_images("compose_focus_merged", kW, kH, g.frame(), got, 0);
    EXPECT_TRUE(diff.empty()) << diff;
}

// A scene with a differently coloured bottom-right quarter: each channel shows it moved
// by its own offset (3 pixels, 3 the other way, 6 that way; along x at angle 0, along y
// at angle 90), and unmoved in the rows or columns the move uncovers.
TEST(ComposePixels, FocusEffectMovesEachChannel) {
    struct Case {
        float angle;
        std::array<std::array<int, 2>, 3> shift;  // pixels, per channel
    };
    const Case cases[] = {{0, {{{3, 0}, {-3, 0}, {-6, 0}}}}, {90, {{{0, -3}, {0, 3}, {0, 6}}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        StageGame g;
        REQUIRE_GLES(g);
        const render::Color rest{0.8f, 0.5f, 0.3f, 1};
        const std::array<uint8_t, 4> quarter{40, 160, 220, 255};
        g.fill(0, {rest[0], rest[1], rest[2]}, 1);
        g.image(1, g.solid(quarter), 960, 540, 960, 540, 2, BlendMode::Alpha);
        fx::FocusEffect& focus = g.game->focus;
        focus.kind = 4;
        focus.strength = 0.75f;
        focus.target = -40;
        focus.offset_factor = 3;
        focus.angle = c.angle;
        const std::vector<uint8_t> got = g.frame(ComposeForm::Plain);  // with the channels' target

        CanvasModel scene(kW, kH), channels(kW, kH);
        scene.clear({0, 0, 0, 1});
        scene.draw(0, 0, kW, kH, Rgba{1, 1, 1, 1}, rest, BlendMode::Alpha);
        draw(scene, 960, 540, 960, 540, quarter, {1, 1, 1, 1}, BlendMode::Alpha);
        const auto tints = fx::focus_tints(-40);
        for (size_t ch = 0; ch < 3; ++ch) {
            CanvasModel moved(kW, kH);
            for (int y = 0; y < int(kH); ++y)
                for (int x = 0; x < int(kW); ++x) {
                    const int sx = x - c.shift[ch][0], sy = y - c.shift[ch][1];
                    const bool inside = sx >= 0 && sx < int(kW) && sy >= 0 && sy < int(kH);
                    const Rgba& texel =
                        inside ? scene.at(uint32_t(sx), uint32_t(sy)) : scene.at(uint32_t(x), uint32_t(y));
                    moved.draw(uint32_t(x), uint32_t(y), uint32_t(x + 1), uint32_t(y + 1), texel, tints[ch],
                               BlendMode::Opaque);
                }
            channels.draw(moved, tints[ch], ch == 0 ? BlendMode::Opaque : BlendMode::Add);
        }
        const std::vector<uint8_t> got_channels =
            testing::read_texture(g.renderer->device(), (*g.game->ghost_targets)[1].texture->texture);
        std::string diff =
            testing::compare_images("compose_focus_moved_channels", kW, kH, got_channels, channels.stored(), 1);
        EXPECT_TRUE(diff.empty()) << diff;
        channels = CanvasModel::from_stored(kW, kH, got_channels);
        scene.draw(channels, {1, 1, 1, 0.75f}, render::ps_blend(render::PsBlendOp::Overlay));
        diff = testing::compare_images("compose_focus_moved", kW, kH, got, scene.stored(), 1);
        EXPECT_TRUE(diff.empty()) << diff;
        diff = testing::compare_images("compose_focus_moved_merged", kW, kH, g.frame(), got, 0);
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

// A stage of 3x3-pixel blocks that shows every 8-bit value in each colour channel, under
// the focus effect with its channels moved by whole blocks, at tints of one channel each:
// the overlay, which reads the stage's channels moved through the colour map by their
// linear values, gives the picture of the plain order bit for bit at each block's centre
// (where the plain order's filtered reads find equal neighbours).
TEST(ComposePixels, FocusOverlayMatchesThePlainOrderOverEveryValue) {
    struct Case {
        float offset_factor, angle, target;
    };
    // Offsets of 3 and 6 pixels at half scale.
    const Case cases[] = {{3, 0, -40}, {3, 90, -12}, {6, 180, 0}, {6, -90, -40}};
    constexpr uint32_t kBlock = 3;
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t v = x / kBlock + (y / kBlock) * (kW / kBlock);
            for (uint32_t c = 0; c < 4; ++c) px[(size_t(y) * kW + x) * 4 + c] = c == 3 ? 255 : uint8_t(v * (2 * c + 1));
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("offset {} angle {} target {}", c.offset_factor, c.angle, c.target));
        StageGame g;
        REQUIRE_GLES(g);
        const render::RenderTarget values = g.renderer->create_target_texture(kW, kH, "values");
        g.renderer->device().queue().write_texture(values.texture->texture, 0, 0, kW, kH, kW * 4, px);
        g.image(0, values.texture, 0, 0, 1920, 1080, 1, BlendMode::Alpha);
        fx::FocusEffect& focus = g.game->focus;
        focus.kind = 4;
        focus.strength = 0.8f;
        focus.target = c.target;
        focus.offset_factor = c.offset_factor;
        focus.angle = c.angle;
        const auto scene = [&](ComposeForm form) {
            g.frame(form);
            return testing::read_texture(g.renderer->device(), g.game->scene_target.texture->texture);
        };
        const std::vector<uint8_t> plain = scene(ComposeForm::Plain);
        const std::vector<uint8_t> stage =
            testing::read_texture(g.renderer->device(), g.game->stage_target.texture->texture);
        const std::vector<uint8_t> merged = scene(ComposeForm::Merged);
        std::array<std::array<bool, 256>, 3> shown{};
        size_t differing = 0;
        for (uint32_t y = kBlock / 2; y < kH; y += kBlock)
            for (uint32_t x = kBlock / 2; x < kW; x += kBlock) {
                const size_t at = (size_t(y) * kW + x) * 4;
                for (size_t ch = 0; ch < 3; ++ch) shown[ch][stage[at + ch]] = true;
                differing += std::equal(merged.begin() + ptrdiff_t(at), merged.begin() + ptrdiff_t(at + 4),
                                        plain.begin() + ptrdiff_t(at))
                                 ? 0
                                 : 1;
            }
        for (const auto& channel : shown) EXPECT_EQ(std::count(channel.begin(), channel.end(), true), 256);
        EXPECT_EQ(differing, 0u);
    }
}

// Random stages of layers and groups under falling notes, most under the focus effect (its
// channels moved by parts of a pixel or, in two stages, by whole pixels): the merged passes
// make the picture of the plain order (each step drawn on its own) bit for bit, in "scene"
// and in "canvas", with fewer passes and copies.
TEST(ComposePixels, MergedPassesMatchThePlainOrderOnRandomStages) {
    const BlendMode blends[] = {BlendMode::Alpha,
                                BlendMode::Add,
                                BlendMode::Sub,
                                BlendMode::Multiply,
                                BlendMode::Screen,
                                BlendMode::Opaque,
                                render::ps_blend(render::PsBlendOp::Overlay),
                                render::ps_blend(render::PsBlendOp::Normal),
                                render::ps_blend(render::PsBlendOp::Add)};
    // Focus values of tints of one channel each, and 200, whose red tint is transparent.
    const float values[] = {-40, -12, 0, 30, 200};
    std::mt19937 rng(42);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    for (int stage_no = 0; stage_no < 8; ++stage_no) {
        SCOPED_TRACE(stage_no);
        StageGame g;
        REQUIRE_GLES(g);
        const int32_t layers = 4 + int32_t(pick(8));
        std::vector<int32_t> roots;
        for (int32_t slot = 0; slot < layers; ++slot) {
            const std::array<uint8_t, 4> texel{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()),
                                               uint8_t(pick(3) == 0 ? 255 : rng())};
            const BlendMode blend = blends[pick(std::size(blends))];
            std::optional<uint64_t> group;
            if (!roots.empty() && pick(3) == 0) group = uint64_t(roots[pick(roots.size())]);
            g.image(slot, g.solid(texel), uniform(-200, 1600), uniform(-200, 900), uniform(50, 1200),
                    uniform(50, 700), slot + 1, blend, pick(2) == 0 ? 1.0f : uniform(0.2f, 1), group);
            if (!group && pick(4) == 0) roots.push_back(slot);
        }
        g.game->layers.commit_pending();
        for (int32_t root : roots)
            if (pick(2) == 0) {
                g.game->layers.records[size_t(root)]->clip =
                    stage::LayerClip{{uniform(0, 800), uniform(0, 400), uniform(200, 1000), uniform(200, 600)}};
                g.game->layers.records[size_t(root)]->clip_soft_width = uint16_t(pick(2) * 24);
            }
        fx::FocusEffect& focus = g.game->focus;
        focus.kind = stage_no % 4 == 3 ? 0 : 4;
        focus.strength = uniform(0.2f, 1);
        focus.target = values[pick(std::size(values))];
        focus.offset_factor = uniform(0.5f, 4);
        focus.angle = uniform(-30, 30);
        if (stage_no % 4 == 1) {
            // Whole-pixel moves: the overlay reads the stage with its channels moved.
            focus.offset_factor = float(1 + pick(4));
            focus.angle = float(90 * int(pick(4)) - 180);
        }
        fx::ScreenEffect& e = g.game->screen_effect;
        e.state = 2;
        e.kind = 1;
        e.progress = 1;
        for (size_t i = 0; i < 6; ++i)
            e.particles[i] = {0, uniform(0, 600), uniform(0, 400), uniform(0.3f, 1), 0, 0, 0, 0, int16_t(i % 3), 0,
                              64, 4, 0, 0};
        const auto note = g.solid({240, 230, 120, 200});
        e.parts = fx::EffectParts{note, note, note, note};

        g.renderer->device().set_trace(true);
        const auto passes = [&] {
            size_t n = 0;
            for (const gpu::Command& c : testing::trace_commands(*g.renderer))
                n += std::holds_alternative<gpu::RenderPassCommand>(c) ||
                             std::holds_alternative<gpu::CopyTextureToTexture>(c)
                         ? 1
                         : 0;
            return n;
        };
        const auto picture = [&](ComposeForm form) {
            g.game->layers.commit_pending();
            compose_game_frame(*g.game, *g.renderer, {}, form);
            return std::pair{testing::read_texture(g.renderer->device(), g.game->scene_target.texture->texture),
                             testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture)};
        };
        const auto plain = picture(ComposeForm::Plain);
        const size_t plain_passes = passes();
        const auto merged = picture(ComposeForm::Merged);
        EXPECT_LT(passes(), plain_passes);
        std::string diff = testing::compare_images("compose_merged_scene", kW, kH, merged.first, plain.first, 0);
        EXPECT_TRUE(diff.empty()) << diff;
        diff = testing::compare_images("compose_merged_canvas", kW, kH, merged.second, plain.second, 0);
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

// A busy stage under a crossfade 40 % of the way: layers of five blends, two groups cut by
// soft clips and falling notes, and the screens' items over the crossfade
// (one a layer blend, which reads what lies under it). Merged, the crossfade is drawn in
// the pass of the items over it; the frame is the plain order's bit for bit, at two render
// scales.
TEST(ComposePixels, MergedPassesMatchThePlainOrderUnderACrossfade) {
    for (const float scale : {0.5f, 0.75f}) {
        SCOPED_TRACE(scale);
        const uint32_t w = uint32_t(1920 * scale), h = uint32_t(1080 * scale);
        StageGame s(w, h, scale);
        REQUIRE_GLES(s);
        test::PixelGame& g = s;
        const BlendMode blends[] = {BlendMode::Alpha, BlendMode::Add, BlendMode::Screen, BlendMode::Multiply,
                                    render::ps_blend(render::PsBlendOp::Overlay)};
        const auto layers = [&](int seed) {
            std::mt19937 rng(seed);
            auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
            for (int32_t slot = 0; slot < 24; ++slot) {
                const std::array<uint8_t, 4> texel{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()),
                                                   uint8_t(slot % 3 == 0 ? 255 : rng())};
                std::optional<uint64_t> group;
                if (slot % 12 > 8) group = uint64_t(slot - slot % 12 + 8);
                s.image(slot, s.solid(texel), uniform(0, 1400), uniform(0, 700), uniform(100, 900), uniform(80, 600),
                        slot + 1, blends[size_t(slot) % std::size(blends)], slot % 4 == 0 ? 0.6f : 1.0f, group);
            }
            g.game->layers.commit_pending();
            for (size_t root : {8u, 20u}) {
                g.game->layers.records[root]->clip = stage::LayerClip{{200.0f + float(root) * 20, 100, 900, 700}};
                g.game->layers.records[root]->clip_soft_width = 24;
            }
        };
        layers(1);
        compose_game_frame(*g.game, *g.renderer, {});  // the old frame
        layers(2);
        fx::ScreenEffect& e = g.game->screen_effect;
        e.state = 2;
        e.kind = 1;
        e.progress = 1;
        for (size_t i = 0; i < 6; ++i)
            e.particles[i] = {0, 100.0f * float(i), 60.0f * float(i), 0.8f, 0, 0, 0, 0, int16_t(i % 3), 0, 64, 4, 0, 0};
        const auto note = s.solid({240, 230, 120, 200});
        e.parts = fx::EffectParts{note, note, note, note};
        g.game->capture_old_frame = true;
        g.game->transition = {nullptr, 1000, 400, 0};
        const auto screens = [&](Game&, render::Renderer& r, std::vector<render::DrawItem>& items) {
            items.push_back(full_screen_item(r.white(), {0.2f, 0.1f, 0.6f, 0.3f}));
            render::DrawItem box = full_screen_item(s.solid({30, 200, 90, 180}));
            box.corners = {{{300, 200}, {1500, 200}, {1500, 900}, {300, 900}}};
            box.blend = render::ps_blend(render::PsBlendOp::Overlay);
            items.push_back(box);
        };
        g.renderer->device().set_trace(true);
        // The picture in "canvas", and the draws of the crossfade's pass.
        const auto frame = [&](ComposeForm form) {
            compose_game_frame(*g.game, *g.renderer, screens, form);
            size_t draws = 0;
            for (const gpu::Command& c : testing::trace_commands(*g.renderer))
                if (const auto* p = std::get_if<gpu::RenderPassCommand>(&c); p && p->label == "transition")
                    draws = p->draws.size();
            return std::pair{testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture),
                             draws};
        };
        const auto plain = frame(ComposeForm::Plain);
        const auto merged = frame(ComposeForm::Merged);
        EXPECT_EQ(plain.second, 1u);
        // The mix, then the screens' items up to the layer blend, which reads a copy of both.
        EXPECT_EQ(merged.second, 2u);
        const std::string diff = testing::compare_images("compose_merged_crossfade", w, h, merged.first, plain.first, 0);
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

}  // namespace
}  // namespace compose_pixels_test
}  // namespace ostrel::game
