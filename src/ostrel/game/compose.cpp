#include "game/compose.hpp"

#include <algorithm>

#include "game/game.hpp"

namespace ostrel::game {
namespace {

constexpr float kLogicalWidth = 1920.0f;
constexpr float kLogicalHeight = 1080.0f;
// The stage is cleared to white instead of black while the layer table asks for it.
constexpr render::Color kOpaqueBlack{0, 0, 0, 1};
constexpr render::Color kOpaqueWhite{1, 1, 1, 1};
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
    if (game.screen_capture_target.texture)
        renderer.rescale_target(encoder, game.screen_capture_target, "screen capture");
}

// Step 10: the stage into "stage", cleared black (white with the layer table's backdrop
// flag) by the first draw of the frame, then copied into "scene".
void draw_stage(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    std::vector<render::DrawItem> pending;
    std::optional<render::Color> clear = game.layers.backdrop ? kOpaqueWhite : kOpaqueBlack;
    const auto flush = [&] {
        renderer.draw_items(encoder, game.stage_target, clear, pending);
        clear.reset();
        pending.clear();
    };
    flush();
    renderer.copy_target(encoder, game.stage_target, game.scene_target);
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

// Steps 16 to 18: the screens' items, the queued surface draws, then the screens' items
// into "canvas".
void draw_overlay(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder,
                  const OverlayCallback& overlay) {
    std::vector<render::DrawItem> ui_items;
    if (overlay) overlay(game, renderer, ui_items);
    std::vector<SurfaceDraw> queued = std::move(game.surface_draws);
    game.surface_draws.clear();
    for (SurfaceDraw& d : queued) draw_into(renderer, encoder, d.target, d.clear, d.items);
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

void compose_game_frame(Game& game, render::Renderer& renderer, const OverlayCallback& overlay) {
    render::FrameEncoder encoder = renderer.begin_frame();
    rescale_targets(game, renderer, encoder);
    game.assets->poll_loads(renderer);
    draw_stage(game, renderer, encoder);
    draw_transition(game, renderer, encoder);
    draw_overlay(game, renderer, encoder, overlay);
    draw_screen_capture(game, renderer, encoder);
    renderer.present(std::move(encoder), game.canvas_target);
}

}  // namespace ostrel::game
