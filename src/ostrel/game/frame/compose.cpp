#include "game/frame/compose.hpp"

#include <algorithm>
#include <cmath>

#include "assets/asset_store.hpp"
#include "fx/screen_effect.hpp"
#include "game/choice/choice_draw.hpp"
#include "game/game.hpp"
#include "game/model/message_layers.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "game/model/script_var_names.hpp"
#include "stage/stage_draw.hpp"

namespace ostrel::game {
namespace {

constexpr float kLogicalWidth = 1920.0f;
constexpr float kLogicalHeight = 1080.0f;
// The stage is cleared to white instead of black while the layer table asks for it.
constexpr render::Color kOpaqueBlack{0, 0, 0, 1};
constexpr render::Color kOpaqueWhite{1, 1, 1, 1};
constexpr render::Color kTransparent{0, 0, 0, 0};
// Transition states.
constexpr uint8_t kTransitionRunning = 0;
constexpr uint8_t kTransitionNone = 2;
// Screen capture states.
constexpr uint8_t kCaptureShowing = 0;
constexpr uint8_t kCaptureRequested = 1;

void draw_into(render::Renderer& renderer, render::FrameEncoder& encoder, const render::RenderTarget& target,
               std::optional<render::Color> clear, std::span<const render::DrawItem> items) {
    renderer.draw_items(encoder, target, clear, items);
}

void ensure_target(render::Renderer& renderer, render::RenderTarget& target, std::string_view label) {
    if (!target.texture)
        target = renderer.create_render_target(uint32_t(kLogicalWidth), uint32_t(kLogicalHeight), label);
}

// Step 2: targets whose physical size no longer matches the render scale are made anew
// with their old content.
void rescale_targets(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    renderer.rescale_target(encoder, game.stage_target, "stage");
    renderer.rescale_target(encoder, game.scene_target, "scene");
    renderer.rescale_target(encoder, game.old_frame_target, "old frame");
    renderer.rescale_target(encoder, game.blur_target, "blur");
    renderer.rescale_target(encoder, game.canvas_target, "canvas");
    for (auto [target, label] : {std::pair{&game.menu_blur_target, "menu blur"},
                                 std::pair{&game.screen_capture_target, "screen capture"},
                                 std::pair{&game.noise_target, "noise rt40"},
                                 std::pair{&game.choice_text_target, "choice text"},
                                 std::pair{&game.choice_glow_target, "choice glow"}})
        if (target->texture) renderer.rescale_target(encoder, *target, label);
    // The pairs and the triple are remade under one label.
    auto scratch = [&](auto& group) {
        if (group)
            for (render::RenderTarget& t : *group) renderer.rescale_target(encoder, t, "scratch");
    };
    scratch(game.defocus_targets);
    scratch(game.small_defocus_targets);
    scratch(game.ghost_targets);
    scratch(game.group_targets);
}

// Step 8: the noise layer's image this frame into "noise rt40", which the layer shows.
void draw_noise(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    const std::optional<render::DrawItem> item = fx::noise_layer_item(game.layers);
    if (!item) return;
    if (!game.noise_target.texture) {
        ensure_target(renderer, game.noise_target, "noise rt40");
        const render::DrawItem fill = full_screen_item(item->texture);
        draw_into(renderer, encoder, game.noise_target, kOpaqueBlack, std::span(&fill, 1));
    }
    draw_into(renderer, encoder, game.noise_target, std::nullopt, std::span(&*item, 1));
    game.layers.noise_slot = game.noise_target.texture;
}

// Step 10: the stage's group operations. Consecutive draws go into "stage" as one list;
// the first flush of the frame clears it black (white with the layer table's backdrop
// flag), even when the list is empty. A group is drawn into "group pixel", its footprint
// into "group mask", and the composite cut by the mask joins the stage's list. Then
// "stage" is copied into "scene".
void draw_stage(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    std::vector<stage::StageGroupOp> ops = stage::stage_composite_groups(game.layers, renderer.white(), game.rule_images);
    std::vector<render::DrawItem> pending;
    std::optional<render::Color> clear = game.layers.backdrop ? kOpaqueWhite : kOpaqueBlack;
    const auto flush = [&] {
        renderer.draw_items(encoder, game.stage_target, clear, pending);
        clear.reset();
        pending.clear();
    };
    for (stage::StageGroupOp& op : ops) {
        if (op.kind == stage::StageGroupOp::End) break;
        if (op.kind == stage::StageGroupOp::Draw) {
            pending.push_back(std::move(op.item));
            continue;
        }
        flush();
        auto& [pixel, mask, composite] = game.ensure_group_targets(renderer);
        if (op.kind == stage::StageGroupOp::Pixel || op.kind == stage::StageGroupOp::Mask) {
            const std::optional<render::Color> group_clear =
                op.flag == 1 ? std::optional<render::Color>(kTransparent) : std::nullopt;
            draw_into(renderer, encoder, op.kind == stage::StageGroupOp::Pixel ? pixel : mask, group_clear,
                      std::span(&op.item, 1));
        } else if (op.kind == stage::StageGroupOp::Composite) {
            renderer.copy_target(encoder, pixel, composite);
            render::DrawItem cut = full_screen_item(mask.texture);
            cut.blend = render::BlendMode::MaskAlpha;
            draw_into(renderer, encoder, composite, std::nullopt, std::span(&cut, 1));
            render::DrawItem group = full_screen_item(composite.texture, {1, 1, 1, op.alpha});
            group.blend = static_cast<render::BlendMode>(op.flag);
            pending.push_back(std::move(group));
        }
    }
    flush();
    renderer.copy_target(encoder, game.stage_target, game.scene_target);
}

// Step 12: the screen effect's particles over "scene". The part textures are looked up
// on first use; when the set or a part is missing nothing is drawn and the next frame
// tries again.
void draw_screen_effect(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    fx::ScreenEffect& effect = game.screen_effect;
    if (effect.state == 0 || game.var(var_names::kScreenEffectHidden) == 1) return;
    if (!effect.parts) {
        auto set = game.assets->load_part_set(renderer, "EFFECT_PARTS");
        if (!set) return;
        static constexpr std::array<std::string_view, 4> kNames{"FallNote0", "FallNote1", "FallNote2", "FocusLine"};
        fx::EffectParts parts;
        for (size_t i = 0; i < kNames.size(); ++i) {
            const auto it = std::find_if(set->begin(), set->end(), [&](const auto& p) { return p.first == kNames[i]; });
            if (it == set->end() || !it->second) return;
            parts[i] = it->second;
        }
        effect.parts = std::move(parts);
    }
    const std::vector<render::DrawItem> items = fx::screen_effect_items(effect, *effect.parts);
    draw_into(renderer, encoder, game.scene_target, std::nullopt, items);
}

// Step 13: the transition into "canvas"; without one "canvas" is a copy of "scene".
void draw_transition(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    const TransitionState& t = game.transition;
    if (t.state == kTransitionNone) {
        renderer.copy_target(encoder, game.scene_target, game.canvas_target);
        return;
    }
    // A held transition (or a state of no meaning) shows the old frame. A running one
    // without a positive duration is complete.
    float progress = 0.0f;
    if (t.state == kTransitionRunning)
        progress = t.duration > 0 ? std::clamp(t.elapsed / t.duration, 0.0f, 1.0f) : 1.0f;
    renderer.transition_pass(encoder, game.canvas_target, *game.old_frame_target.texture, *game.scene_target.texture,
                             t.rule.get(), progress, game.layers.rule_soft);
}

// Step 15: the blurred frame behind a menu. Blurred once at reduced size, then frozen
// until the backdrop is hidden again.
void draw_menu_backdrop(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    MenuBackdrop& backdrop = game.menu_backdrop;
    if (backdrop.shown == 0) {
        backdrop.frozen = false;
        return;
    }
    ensure_target(renderer, game.menu_blur_target, "menu blur");
    if (!backdrop.frozen) {
        const bool second = game.second_title();
        auto& pair = second ? game.small_defocus_targets : game.defocus_targets;
        const uint32_t w = second ? 480 : 960, h = second ? 270 : 540;
        if (!pair)
            pair = std::array<render::RenderTarget, 2>{
                renderer.create_render_target(w, h, second ? "backbuffer defocus" : "filter defocus"),
                renderer.create_render_target(w, h, "defocus pass")};
        // The first title's step spreads the taps over the larger reduced copy.
        const float step = second ? 1.0f : 1.5666426f;
        const int8_t mode = second ? 1 : 0;
        constexpr float kSigma = 1.25f;
        render::DrawItem reduce = full_screen_item(game.canvas_target.texture);
        reduce.corners = {{{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}}};
        draw_into(renderer, encoder, (*pair)[0], kOpaqueBlack, std::span(&reduce, 1));
        renderer.blur_pass(encoder, *(*pair)[0].texture, (*pair)[1], step, 0, kSigma, mode);
        renderer.blur_pass(encoder, *(*pair)[1].texture, (*pair)[0], 0, step, kSigma, mode);
        const render::DrawItem blurred = full_screen_item((*pair)[0].texture);
        draw_into(renderer, encoder, game.menu_blur_target, kOpaqueBlack, std::span(&blurred, 1));
        backdrop.frozen = true;
    }
    const float q = std::floor(std::min(backdrop.alpha, 1.0f) * 255.0f) / 255.0f;
    render::DrawItem item = full_screen_item(game.menu_blur_target.texture, {1, 1, 1, q});
    item.kind = render::ShaderKind::ForceAlpha;
    draw_into(renderer, encoder, game.canvas_target, std::nullopt, std::span(&item, 1));
}

// Steps 16 to 18: the screens' items (after the game's own, when the list starts with
// them), the queued surface draws, then the list into "canvas".
void draw_overlay(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder,
                  const OverlayCallback& overlay, std::vector<render::DrawItem>& ui_items) {
    if (overlay) overlay(game, renderer, ui_items);
    for (SurfaceDraw& d : game.surface_draws) {
        draw_into(renderer, encoder, d.target, d.clear, d.items);
        // The entry goes to the spares with its textures released and its list's storage kept.
        d.target = {};
        d.items.clear();
        game.spare_surface_draws.push_back(std::move(d));
    }
    game.surface_draws.clear();
    if (!ui_items.empty()) draw_into(renderer, encoder, game.canvas_target, std::nullopt, ui_items);
}

// Step 19: a requested capture copies "canvas"; a showing capture is drawn over it.
void draw_screen_capture(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    ScreenCapture& c = game.capture;
    if (c.state == kCaptureRequested) {
        ensure_target(renderer, game.screen_capture_target, "screen capture");
        renderer.copy_target(encoder, game.canvas_target, game.screen_capture_target);
        c.state = kCaptureShowing;
    } else if (c.state == kCaptureShowing) {
        ensure_target(renderer, game.screen_capture_target, "screen capture");
        const render::DrawItem item =
            full_screen_item(game.screen_capture_target.texture, {1, 1, 1, std::clamp(c.alpha, 0.0f, 1.0f)});
        draw_into(renderer, encoder, game.canvas_target, std::nullopt, std::span(&item, 1));
    }
}

}  // namespace

SurfaceDraw& Game::queue_surface_draw(const render::RenderTarget& target, std::optional<render::Color> clear) {
    if (spare_surface_draws.empty()) {
        surface_draws.emplace_back();
    } else {
        surface_draws.push_back(std::move(spare_surface_draws.back()));
        spare_surface_draws.pop_back();
    }
    SurfaceDraw& d = surface_draws.back();
    d.target = target;
    d.clear = clear;
    d.items.clear();
    return d;
}

std::vector<render::DrawItem> movie_overlay_items(const Game& game, render::Renderer& renderer) {
    std::vector<render::DrawItem> items;
    append_movie_overlay_items(game, renderer, items);
    return items;
}

void append_movie_overlay_items(const Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    if (!game.hide_movie && game.movie && game.movie->frame_shown && game.movie->texture)
        items.push_back(full_screen_item(game.movie->texture, {1, 1, 1, game.movie->alpha}));
    const ScreenFade& fade = game.screen_fade;
    // The opening draws its own covering; a story movie is covered by 1 - progress.
    if (fade.active() && !fade.reset_f36 && 1.0f - fade.progress > 0) {
        const float g = fade.effect_level;
        items.push_back(full_screen_item(renderer.white(), {g, g, g, 1.0f - fade.progress}));
    }
}

render::DrawItem full_screen_item(render::SharedTexture texture, render::Color color) {
    render::DrawItem item;
    item.texture = std::move(texture);
    item.corners = {{{0, 0}, {kLogicalWidth, 0}, {kLogicalWidth, kLogicalHeight}, {0, kLogicalHeight}}};
    item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    item.color = color;
    item.kind = render::ShaderKind::Sprite;
    item.blend = render::BlendMode::Alpha;
    return item;
}

std::array<render::RenderTarget, 3>& Game::ensure_group_targets(render::Renderer& renderer) {
    // New targets are zero-filled: transparent black.
    if (!group_targets)
        group_targets = std::array<render::RenderTarget, 3>{
            renderer.create_render_target(uint32_t(kLogicalWidth), uint32_t(kLogicalHeight), "group pixel"),
            renderer.create_render_target(uint32_t(kLogicalWidth), uint32_t(kLogicalHeight), "group mask"),
            renderer.create_render_target(uint32_t(kLogicalWidth), uint32_t(kLogicalHeight), "group composite")};
    return *group_targets;
}

void compose_game_frame(Game& game, render::Renderer& renderer, const OverlayCallback& overlay) {
    render::FrameEncoder encoder = renderer.begin_frame();
    rescale_targets(game, renderer, encoder);
    if (game.noise_target.texture) game.layers.noise_slot = game.noise_target.texture;
    drop_stale_previews(game.previews, renderer);
    game.assets->poll_loads(renderer);
    render_ready_previews(game, renderer, encoder);
    if (game.capture_old_frame) {
        renderer.copy_target(encoder, game.scene_target, game.old_frame_target);
        game.capture_old_frame = false;
    }
    draw_noise(game, renderer, encoder);
    draw_choice_sheet(game, renderer, encoder);
    draw_stage(game, renderer, encoder);
    fx::draw_focus_effect(game.focus, {game.transition.duration, game.transition.elapsed, game.transition.state},
                          renderer, encoder, game.scene_target, game.blur_target, game.ghost_targets);
    draw_screen_effect(game, renderer, encoder);
    draw_transition(game, renderer, encoder);
    // Step 14: the movie and fade items, then the message layers. The second title draws
    // them into "canvas" under the menu backdrop; the first title starts the screens' list
    // with them, so that they stay sharp above the backdrop.
    std::vector<render::DrawItem>& overlay_items = game.overlay_scratch;
    overlay_items.clear();
    append_movie_overlay_items(game, renderer, overlay_items);
    draw_message_layers(game, renderer, overlay_items);
    if (game.second_title()) {
        if (!overlay_items.empty()) draw_into(renderer, encoder, game.canvas_target, std::nullopt, overlay_items);
        overlay_items.clear();
    } else if (game.menu_backdrop.shown != 0 && !game.menu_backdrop.frozen) {
        // The first title blurs the choice backdrop with the scene.
        const float a = game.choice_backdrop_hidden ? 0.0f : game.message.window_alpha;
        if (auto backdrop = game.choice_backdrop_item(renderer, a))
            draw_into(renderer, encoder, game.canvas_target, std::nullopt, std::span(&*backdrop, 1));
    }
    draw_menu_backdrop(game, renderer, encoder);
    draw_overlay(game, renderer, encoder, overlay, overlay_items);
    overlay_items.clear();
    draw_screen_capture(game, renderer, encoder);
    renderer.present(std::move(encoder), game.canvas_target);
}

}  // namespace ostrel::game
