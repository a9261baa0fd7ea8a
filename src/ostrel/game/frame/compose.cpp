#include "game/frame/compose.hpp"

#include <algorithm>
#include <cmath>

#include "assets/asset_store.hpp"
#include "fx/screen_effect.hpp"
#include "game/choice/choice_draw.hpp"
#include "game/frame/soft_mask_pieces.hpp"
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
constexpr uint8_t kComposeTransitionRunning = 0;
constexpr uint8_t kComposeTransitionNone = 2;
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
                                 std::pair{&game.choice_glow_target, "choice glow"},
                                 std::pair{&game.group_spare_target, "group spare"}})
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

// A rectangle of logical units, left, top, right, bottom.
using Bounds = std::array<float, 4>;
constexpr Bounds kNoBounds{0, 0, 0, 0};

Bounds united(const Bounds& a, const Bounds& b) {
    if (a[0] >= a[2] || a[1] >= a[3]) return b;
    if (b[0] >= b[2] || b[1] >= b[3]) return a;
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

Bounds quad_bounds(const render::Quad& q) {
    Bounds b{q[0][0], q[0][1], q[0][0], q[0][1]};
    for (const render::Point& p : q)
        b = {std::fmin(b[0], p[0]), std::fmin(b[1], p[1]), std::fmax(b[2], p[0]), std::fmax(b[3], p[1])};
    return b;
}

// What an item can draw on: its corners' bounds, within its clip's; the whole target when
// a coordinate is not a number.
Bounds item_bounds(const render::DrawItem& item) {
    Bounds b = quad_bounds(item.corners);
    if (item.clip) {
        const Bounds c = quad_bounds(*item.clip);
        b = {std::fmax(b[0], c[0]), std::fmax(b[1], c[1]), std::fmin(b[2], c[2]), std::fmin(b[3], c[3])};
    }
    for (float v : b)
        if (std::isnan(v)) return {0, 0, kLogicalWidth, kLogicalHeight};
    return b;
}

// True when a group picture drawn with `blend` leaves the stage as it is wherever the
// picture is transparent (alpha 0, whatever its colour): the group then only needs to
// be composited where its footprint lies.
bool transparent_keeps_target(uint8_t blend) {
    using render::BlendMode;
    switch (static_cast<BlendMode>(blend)) {
        case BlendMode::Alpha:
        case BlendMode::Add:
        case BlendMode::Sub:
        case BlendMode::Multiply:
        case BlendMode::Screen:
        case BlendMode::Over:
        case BlendMode::FootprintMask: return true;
        default: break;
    }
    // The layer-blend operations that keep the backdrop under a transparent source.
    return (blend >= 1 && blend <= 15) || blend == 19 || blend == 20 || blend == 23 || blend == 24;
}

// The target's whole pixels that cover a logical rectangle, outward, within the target.
render::TexelRect covered_texels(const render::RenderTarget& t, const Bounds& b) {
    const float kx = float(t.texture->width) / t.logical_width, ky = float(t.texture->height) / t.logical_height;
    auto at = [](float v, uint32_t limit) { return std::min(uint32_t(std::clamp(v, 0.0f, float(limit))), limit); };
    const uint32_t x0 = at(std::floor(b[0] * kx), t.texture->width), y0 = at(std::floor(b[1] * ky), t.texture->height);
    const uint32_t x1 = at(std::ceil(b[2] * kx), t.texture->width), y1 = at(std::ceil(b[3] * ky), t.texture->height);
    return {x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
}

// A texture of the target's size over the given pixels of it, texel for pixel.
render::DrawItem texels_item(const render::RenderTarget& t, const render::SharedTexture& texture,
                             const render::TexelRect& r, render::Color color = {1, 1, 1, 1}) {
    const float tw = float(t.texture->width), th = float(t.texture->height);
    const float u0 = float(r.x) / tw, v0 = float(r.y) / th, u1 = float(r.x + r.w) / tw, v1 = float(r.y + r.h) / th;
    render::DrawItem item = full_screen_item(texture, color);
    const float x0 = u0 * t.logical_width, y0 = v0 * t.logical_height, x1 = u1 * t.logical_width,
                y1 = v1 * t.logical_height;
    item.corners = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    item.uvs = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    return item;
}

// True when "group pixel" is cleared by a group draw after the operation at `at` before
// any draw keeps what it holds (so its picture is not needed once that operation's
// composite is drawn).
bool group_picture_cleared_after(std::span<const stage::StageGroupOp> ops, size_t at) {
    for (size_t i = at + 1; i < ops.size() && ops[i].kind != stage::StageGroupOp::End; ++i)
        if (ops[i].kind == stage::StageGroupOp::Pixel) return ops[i].flag == 1;
    return false;
}

// Step 10: the stage's group operations. The draws go into `target` as one list, cleared
// black first (white with the layer table's backdrop flag), even when the list is empty.
// A group is drawn into "group pixel", its footprint into "group mask", and the composite
// cut by the mask joins the stage's list; the list is drawn before a group target it reads
// is drawn again; `tail` ends the last list. The composite is a copy of the group picture,
// cut in "group composite". Merged, a picture that the group draws clear before they keep
// anything of it is cut in place, in the pass that ends its list; such a picture that
// starts clear, and a copy, go to a target of the three ("group spare" the third) that
// the list does not read, so that the list goes on. "group pixel" keeps each picture that
// is not cut in place, as the plain order has it. True when the picture is opaque in
// every pixel (no record replaces the target's alpha).
bool draw_stage(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder,
                const render::RenderTarget& target, std::span<const render::DrawItem> tail, ComposeForm form) {
    const bool merged = form == ComposeForm::Merged;
    std::vector<stage::StageGroupOp> ops = stage::stage_composite_groups(game.layers, renderer.white(), game.rule_images);
    std::vector<render::DrawItem> pending;
    std::optional<render::Color> clear = game.layers.backdrop ? kOpaqueWhite : kOpaqueBlack;
    // The clear is opaque; every other blend keeps an alpha of 1 or adds to it, and the
    // layer blends write 1.
    bool opaque = true;
    // The group targets whose composites the list holds.
    std::array<const render::GpuTexture*, 3> shown{};
    size_t shown_count = 0;
    const auto flush = [&] {
        for (const render::DrawItem& item : pending) opaque = opaque && item.blend != render::BlendMode::Opaque;
        renderer.draw_items(encoder, target, clear, pending);
        clear.reset();
        pending.clear();
        shown_count = 0;
    };
    const auto unread = [&](const render::RenderTarget& t) {
        return std::find(shown.begin(), shown.begin() + ptrdiff_t(shown_count), t.texture.get()) ==
               shown.begin() + ptrdiff_t(shown_count);
    };
    // Where "group mask" may be above zero: unknown (the whole target) until a mask draw
    // clears it this frame, then the bounds of what was drawn into it since.
    std::optional<Bounds> mask_bounds;
    // The group targets' draws, each target's as one list up to the composite that reads
    // them (neither target reads the other); a clear drops what the list held before it.
    struct GroupList {
        std::vector<render::DrawItem> items;
        std::optional<render::Color> clear;
    };
    GroupList pixel_list, mask_list;
    // `cut`, when given, ends the picture's list: the cut in place, which reads the mask
    // drawn before it.
    const auto draw_group_lists = [&](const render::RenderTarget& picture, const render::DrawItem* cut = nullptr) {
        if (!game.group_targets) return;
        const render::RenderTarget& mask = (*game.group_targets)[1];
        if (cut) pixel_list.items.push_back(*cut);
        for (auto [list, target] : {std::pair{&mask_list, &mask}, std::pair{&pixel_list, &picture}}) {
            if (list->items.empty() && !list->clear) continue;
            renderer.draw_items(encoder, *target, list->clear, list->items);
            list->items.clear();
        }
    };
    // The first of the targets that the list does not read; none of them: the list drawn,
    // then the first.
    const auto unread_of = [&](std::initializer_list<const render::RenderTarget*> targets) {
        for (const render::RenderTarget* t : targets)
            if (unread(*t)) return t;
        flush();
        return *targets.begin();
    };
    for (size_t at = 0; at < ops.size(); ++at) {
        stage::StageGroupOp& op = ops[at];
        if (op.kind == stage::StageGroupOp::End) break;
        if (op.kind == stage::StageGroupOp::Draw) {
            pending.push_back(std::move(op.item));
            continue;
        }
        auto& [pixel, mask, composite] = game.ensure_group_targets(renderer);
        if (op.kind == stage::StageGroupOp::Pixel || op.kind == stage::StageGroupOp::Mask) {
            const bool to_mask = op.kind == stage::StageGroupOp::Mask;
            GroupList& list = to_mask ? mask_list : pixel_list;
            if (op.flag == 1) {
                list.items.clear();
                list.clear = kTransparent;
                if (to_mask) mask_bounds = kNoBounds;
            }
            if (to_mask && mask_bounds) mask_bounds = united(*mask_bounds, item_bounds(op.item));
            // Merged, a soft footprint leaves its mask out where the mask is whole.
            if (to_mask && merged)
                append_soft_mask_pieces(list.items, std::move(op.item), mask, renderer.white());
            else
                list.items.push_back(std::move(op.item));
        } else if (op.kind == stage::StageGroupOp::Composite) {
            // Each composite the list holds reads a target of its own (see below).
            if (shown_count == shown.size()) flush();
            const bool in_place = merged && group_picture_cleared_after(ops, at);
            // The picture's target, and the cut's.
            const render::RenderTarget* picture = &pixel;
            const render::RenderTarget* cut_target = &composite;
            if (!merged) {
                // Plain, the list holds at most one composite, read from "group composite".
            } else if (in_place && pixel_list.clear) {
                const auto spare = [&] {
                    ensure_target(renderer, game.group_spare_target, "group spare");
                    return &game.group_spare_target;
                };
                picture = unread(composite) ? &composite : unread(pixel) ? &pixel : unread_of({spare()});
            } else if (!unread(pixel)) {
                flush();
            }
            // A transparent composite changes nothing under most blends: the group is then
            // cut and composited only over its footprint, and not at all without one.
            render::TexelRect r{0, 0, pixel.texture->width, pixel.texture->height};
            if (mask_bounds && transparent_keeps_target(op.flag)) r = covered_texels(pixel, *mask_bounds);
            if (r.w == 0 || r.h == 0) {
                draw_group_lists(*picture);
                continue;
            }
            if (!merged && shown_count > 0) flush();
            if (in_place) {
                cut_target = picture;
            } else if (merged) {
                cut_target = unread(composite) ? &composite : [&] {
                    ensure_target(renderer, game.group_spare_target, "group spare");
                    return unread_of({&game.group_spare_target, &composite});
                }();
            }
            render::DrawItem cut = texels_item(*cut_target, mask.texture, r);
            cut.blend = render::BlendMode::MaskAlpha;
            // The blend keeps the picture's colour and reads the mask's alpha alone: the fill
            // program writes that alpha without reading the mask's colour.
            cut.kind = render::ShaderKind::Fill;
            if (in_place) {
                // Merged, the cut joins the picture's own pass.
                draw_group_lists(*picture, &cut);
            } else {
                draw_group_lists(*picture);
                encoder.commands().copy_texture_to_texture(picture->texture->texture, cut_target->texture->texture,
                                                           r.x, r.y, r.w, r.h);
                draw_into(renderer, encoder, *cut_target, std::nullopt, std::span(&cut, 1));
            }
            render::DrawItem group = texels_item(*cut_target, cut_target->texture, r, {1, 1, 1, op.alpha});
            group.blend = static_cast<render::BlendMode>(op.flag);
            pending.push_back(std::move(group));
            shown[shown_count++] = cut_target->texture.get();
        }
    }
    pending.insert(pending.end(), tail.begin(), tail.end());
    flush();
    if (game.group_targets) draw_group_lists((*game.group_targets)[0]);
    return opaque;
}

// Step 12: the screen effect's particles, appended to the list drawn over "scene". The
// part textures are looked up on first use; when the set or a part is missing nothing is
// drawn and the next frame tries again.
void append_screen_effect_items(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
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
    for (render::DrawItem& item : fx::screen_effect_items(effect, *effect.parts)) items.push_back(std::move(item));
}

// Steps 10 to 12: the stage into "scene", the focus effect's channels laid over it, and
// the screen effect's particles. Merged, the stage and the particles are drawn straight
// into "scene" as one list; with the focus effect the stage is drawn into "stage", the
// channels are made from there ("scene" serving as a scratch target) unless the overlay
// reads them from "stage" itself, and the overlay that covers "scene" reads "stage" in
// place of a copy of "scene", in one pass with the particles. Plain, the stage is drawn
// into "stage" and copied into "scene", and each step is drawn onto "scene" on its own.
void draw_scene(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder, ComposeForm form) {
    const bool merged = form == ComposeForm::Merged;
    std::vector<render::DrawItem>& items = game.overlay_scratch;
    items.clear();
    if (merged && !fx::focus_effect_shown(game.focus)) {
        append_screen_effect_items(game, renderer, items);
        draw_stage(game, renderer, encoder, game.scene_target, items, form);
        items.clear();
        return;
    }
    const bool opaque = draw_stage(game, renderer, encoder, game.stage_target, {}, form);
    if (!merged) renderer.copy_target(encoder, game.stage_target, game.scene_target);
    const fx::TransitionClock clock{game.transition.duration, game.transition.elapsed, game.transition.state};
    const std::optional<fx::FocusOverlay> over =
        fx::draw_focus_channels(game.focus, clock, renderer, encoder, game.stage_target, game.blur_target,
                                game.ghost_targets, merged ? &game.scene_target : nullptr, opaque);
    if (over) items.push_back(over->record);
    if (over && !merged) {
        draw_into(renderer, encoder, game.scene_target, std::nullopt, items);
        items.clear();
    }
    append_screen_effect_items(game, renderer, items);
    if (items.empty()) return;
    // The overlay read from "stage" covers the whole target: "scene" starts anew (cleared,
    // so that neither its last picture is loaded nor the frame seems to read it).
    const bool over_stage = over && merged;
    std::optional<render::Color> clear;
    if (over_stage) clear = kOpaqueBlack;
    renderer.draw_items(encoder, game.scene_target, clear, items, over_stage ? game.stage_target.texture.get() : nullptr,
                        over ? over->colour_map : nullptr, over && over->shifts ? &*over->shifts : nullptr);
    items.clear();
}

// The draws into "canvas" from step 13 on. Merged, the transition waits for the first
// list drawn into "canvas" after it and starts that list's first pass; a step that reads
// "canvas" before then, or may read it (the queued surface draws), has it drawn on its
// own first, as the present does. Plain, each step is drawn at once.
class CanvasDraws {
public:
    CanvasDraws(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder, ComposeForm form)
        : game_(game), renderer_(renderer), encoder_(encoder), merged_(form == ComposeForm::Merged) {}

    // Step 13: the transition into "canvas"; without one "canvas" is a copy of "scene".
    void transition() {
        const TransitionState& t = game_.transition;
        if (t.state == kComposeTransitionNone) {
            renderer_.copy_target(encoder_, game_.scene_target, game_.canvas_target);
            return;
        }
        // A held transition (or a state of no meaning) shows the old frame. A running one
        // without a positive duration is complete.
        float progress = 0.0f;
        if (t.state == kComposeTransitionRunning)
            progress = t.duration > 0 ? std::clamp(t.elapsed / t.duration, 0.0f, 1.0f) : 1.0f;
        waiting_ = true;
        progress_ = progress;
        if (!merged_) settle();
    }
    // The items drawn over "canvas", after the transition when it waits.
    void draw(std::span<const render::DrawItem> items) {
        if (waiting_) return settle(items);
        if (!items.empty()) draw_into(renderer_, encoder_, game_.canvas_target, std::nullopt, items);
    }
    // The transition, when it waits, drawn on its own.
    void settle(std::span<const render::DrawItem> over = {}) {
        if (!waiting_) return;
        const TransitionState& t = game_.transition;
        renderer_.transition_pass(encoder_, game_.canvas_target, *game_.old_frame_target.texture,
                                  *game_.scene_target.texture, t.rule.get(), progress_, game_.layers.rule_soft, over);
        waiting_ = false;
    }

private:
    Game& game_;
    render::Renderer& renderer_;
    render::FrameEncoder& encoder_;
    const bool merged_;
    bool waiting_ = false;  // a transition is still to be drawn
    float progress_ = 0.0f;  // and this is its progress
};

// Step 15: the blurred frame behind a menu. Blurred once at reduced size, then frozen
// until the backdrop is hidden again.
void draw_menu_backdrop(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder, CanvasDraws& canvas) {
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
        canvas.settle();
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
    canvas.draw(std::span(&item, 1));
}

// Steps 16 to 18: the screens' items (after the game's own, when the list starts with
// them), the queued surface draws, then the list into "canvas".
void draw_overlay(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder, CanvasDraws& canvas,
                  const OverlayCallback& overlay, std::vector<render::DrawItem>& ui_items) {
    if (overlay) overlay(game, renderer, ui_items);
    if (!game.surface_draws.empty()) canvas.settle();
    for (SurfaceDraw& d : game.surface_draws) draw_into(renderer, encoder, d.target, d.clear, d.items);
    recycle_surface_draws(game);
    canvas.draw(ui_items);
}

// Step 19: a requested capture copies "canvas"; a showing capture is drawn over it.
void draw_screen_capture(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder, CanvasDraws& canvas) {
    ScreenCapture& c = game.capture;
    if (c.state == kCaptureRequested) {
        ensure_target(renderer, game.screen_capture_target, "screen capture");
        canvas.settle();
        renderer.copy_target(encoder, game.canvas_target, game.screen_capture_target);
        c.state = kCaptureShowing;
    } else if (c.state == kCaptureShowing) {
        ensure_target(renderer, game.screen_capture_target, "screen capture");
        const render::DrawItem item =
            full_screen_item(game.screen_capture_target.texture, {1, 1, 1, std::clamp(c.alpha, 0.0f, 1.0f)});
        canvas.draw(std::span(&item, 1));
    }
}

}  // namespace

void recycle_surface_draws(Game& game) {
    for (SurfaceDraw& d : game.surface_draws) {
        d.target = {};
        d.items.clear();
        game.spare_surface_draws.push_back(std::move(d));
    }
    game.surface_draws.clear();
}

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

void compose_game_frame(Game& game, render::Renderer& renderer, const OverlayCallback& overlay, ComposeForm form) {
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
    draw_scene(game, renderer, encoder, form);
    CanvasDraws canvas(game, renderer, encoder, form);
    canvas.transition();
    // Step 14: the movie and fade items, then the message layers. The second title draws
    // them into "canvas" under the menu backdrop; the first title starts the screens' list
    // with them, so that they stay sharp above the backdrop.
    std::vector<render::DrawItem>& overlay_items = game.overlay_scratch;
    overlay_items.clear();
    append_movie_overlay_items(game, renderer, overlay_items);
    draw_message_layers(game, renderer, overlay_items);
    if (game.second_title()) {
        canvas.draw(overlay_items);
        overlay_items.clear();
    } else if (game.menu_backdrop.shown != 0 && !game.menu_backdrop.frozen) {
        // The first title blurs the choice backdrop with the scene.
        const float a = game.choice_backdrop_hidden ? 0.0f : game.message.window_alpha;
        if (auto backdrop = game.choice_backdrop_item(renderer, a))
            canvas.draw(std::span(&*backdrop, 1));
    }
    draw_menu_backdrop(game, renderer, encoder, canvas);
    draw_overlay(game, renderer, encoder, canvas, overlay, overlay_items);
    overlay_items.clear();
    draw_screen_capture(game, renderer, encoder, canvas);
    canvas.settle();
    renderer.present(std::move(encoder), game.canvas_target);
}

}  // namespace ostrel::game
