/*
 * Hit-tests and steps a fixed list of layout-space objects, and turns their sprite lists into
 * canvas draw items. update_focus runs in each step: it picks a candidate through hit_test, steers
 * the help tip, then sets the states and fade weights that orvain_objects_draw_matching reads
 * later. Drawing descends from group to object to sprite, and orvain_draw_part does the scaling
 * and anchoring before it appends a quad. Hit-testing compares whole layout units, while drawing
 * stays in floats.
 */
#include "ui/orvain/objs.hpp"

#include <algorithm>
#include <cmath>

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "gpu/gpu.hpp"
#include "text/draw_trace.hpp"
#include "ui/core/hover_hint.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {

namespace {

constexpr float kCanvasWidth = 1920, kCanvasHeight = 1080;
// These bounds serve the pointer tests only; the drawing takes its layout size from the context.
constexpr int64_t kLayoutWidth = 640, kLayoutHeight = 448;
// The tap bits' copies that only count while the pointer stays on the focused object.
constexpr uint32_t kTapOnFocusedObject = 0x1000 | 0x4000;

// The fraction of a part's size its anchor subtracts from its position; anchors 9..15
// draw like 0.
constexpr std::array<std::array<float, 2>, 16> kAnchorFractions{{
    {0, 0}, {0.5f, 0}, {1, 0}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1},
}};

// A state past the end of the table gives an empty span, which draws nothing and leaves the hit
// rectangle unshifted.
std::span<const OrvainSprite> state_sprites(const OrvainStateSprites& sprites, uint8_t state) {
    return state < sprites.states.size() ? sprites.states[state] : std::span<const OrvainSprite>();
}

bool valid_index(int32_t i) { return i >= 0 && i < OrvainObjList::kObjects; }

// Pointer and object positions both pass through here, so they are compared in the same whole
// units. Callers widen the result to 64 bits before adding to it.
int32_t layout_unit(float v) { return trunc_sat<int32_t>(v); }

// The hit rectangle moved by the first sprite's anchor the way the drawing moves the
// part, except that anchors 9..15 hit like 8 (left and up by the whole size).
std::array<int64_t, 2> anchored_corner(const OrvainUiObject& o) {
    const int64_t x0 = o.hit_rect[0], y0 = o.hit_rect[1];
    const int64_t w = int64_t(o.hit_rect[2]) - x0, h = int64_t(o.hit_rect[3]) - y0;
    const auto first = state_sprites(*o.sprites, o.state);
    if (first.empty()) return {x0, y0};
    const uint32_t a = first.front().flags & kSpriteAnchorMask;
    // The anchor is a cell of a 3 x 3 grid, columns left to right and rows top to bottom. With
    // anchor 4 and the rectangle 10, 20, 50, 40, w is 40 and h is 20, so the corner moves to -10,
    // 10. An odd size loses its half unit in the division.
    const int64_t left = (a == 0 || a == 3 || a == 6) ? x0 : (a == 1 || a == 4 || a == 7) ? x0 - w / 2 : x0 - w;
    const int64_t top = a < 3 ? y0 : a < 6 ? y0 - h / 2 : y0 - h;
    return {left, top};
}

}  // namespace

// Returns the lowest index whose rectangle holds the point, or -1. Taking the lowest agrees with
// the drawing order, where lower indices lie on top.
int32_t OrvainObjList::hit_test(float x, float y) const {
    if (std::isnan(x) || std::isnan(y)) return -1;
    const int32_t start = std::max(range_first, 0);
    // A negative range_first searches the whole list, whatever range_last holds. Otherwise
    // range_last is inclusive, so 3 and 5 try objects 3, 4 and 5, and a negative range_last leaves
    // nothing to search.
    const int32_t end = range_first < 0 ? kObjects : range_last < 0 ? 0 : std::min(range_last + 1, kObjects);
    const int64_t px = layout_unit(x), py = layout_unit(y);
    for (int32_t i = start; i < end; ++i) {
        const OrvainUiObject& o = objects[size_t(i)];
        if (!o.sprites || !(o.flags & kObjActive)) continue;
        const int64_t w = int64_t(o.hit_rect[2]) - o.hit_rect[0], h = int64_t(o.hit_rect[3]) - o.hit_rect[1];
        auto [left, top] = anchored_corner(o);
        left += layout_unit(o.pos[0]);
        top += layout_unit(o.pos[1]);
        int64_t right = left + w, bottom = top + h;
        // These objects keep their vertical extent on a 480-unit scale, so it is squeezed to 448
        // after the position is added: 240 becomes 224. The horizontal extent needs no change.
        if (o.flags & kObjRescale480) {
            top = top * kLayoutHeight / 480;
            bottom = bottom * kLayoutHeight / 480;
        }
        // Clamping to the layout means that a pointer outside it hits nothing, even where an
        // object hangs over the edge.
        if (top < 1) top = 0;
        if (bottom > kLayoutHeight - 1) bottom = kLayoutHeight;
        if (left < 1) left = 0;
        if (right > kLayoutWidth - 1) right = kLayoutWidth;
        // Both edges count as inside, so on an edge shared by two objects the lower index wins.
        if (top <= py && py <= bottom && left <= px && px <= right) return i;
    }
    return -1;
}

// Returns the candidate, which is the object hit or else the current focus; it can be -1 or name
// an unset object. Between steps it relies on pointed, last_candidate and the tip fields, so it
// has to run once per step.
int32_t OrvainObjList::update_focus(TouchState& touch) {
    // Under a lock the hit test below is skipped as well, so candidate equals pointed and the
    // first tip branch is taken.
    if (hover_lock != 0) pointed = focus;
    // Present is this step's own activity: a resting mouse must not take the focus back
    // from the pad.
    const bool present = touch.active_this_step != 0;
    const bool pressed = touch.phase != TouchState::kUp;

    int32_t candidate = focus;
    if (present && hover_lock == 0 && range_last >= 0) {
        const int32_t hit = hit_test(touch.position[0], touch.position[1]);
        // A pressed miss records -1 in pointed, while a hovering miss keeps its old value. Either
        // way candidate stays on the focus, so moving over empty space does not drop it.
        if (pressed || hit >= 0) pointed = hit;
        if (hit >= 0) candidate = hit;
    }

    // candidate may come straight from focus, so it is range-checked before it indexes the list.
    const bool names_object = valid_index(candidate) && objects[size_t(candidate)].sprites;
    if (names_object) {
        const OrvainUiObject& o = objects[size_t(candidate)];
        const int64_t x = layout_unit(o.pos[0]), y = layout_unit(o.pos[1]);
        const int64_t left = std::max<int64_t>(x + o.hit_rect[0], 0);
        const int64_t right = std::min<int64_t>(x + o.hit_rect[2], kLayoutWidth);
        const int64_t top = std::max<int64_t>(y + o.hit_rect[1], 0);
        const int64_t bottom = std::min<int64_t>(y + o.hit_rect[3], kLayoutHeight);
        const bool nan = std::isnan(touch.position[0]) || std::isnan(touch.position[1]);
        const int64_t px = layout_unit(touch.position[0]), py = layout_unit(touch.position[1]);
        // Only the two focused-object bits are dropped; the other gesture bits stay for later
        // readers. NaN has its own test because it no longer shows once the position is a whole
        // number.
        if (nan || px < left || px > right || py < top || py > bottom) touch.gestures &= ~kTapOnFocusedObject;
    }

    const bool eligible = names_object && objects[size_t(candidate)].tip > 0 && tips_enabled;
    // Pointing at the object that already has the tip changes nothing, so its fade-in goes on; a
    // new object starts again from 0.
    auto point_tip = [&] {
        if (!eligible)
            clear_tip();
        else if (tip_index != candidate) {
            tip_message = objects[size_t(candidate)].tip;
            tip_index = candidate;
            tip_alpha = 0;
        }
    };
    if (pointed == candidate) {
        // A lock of 1 still lets the tip follow the focus; 2 or more leaves the tip where it is.
        if (hover_lock < 2) point_tip();
        last_candidate = candidate;
    } else {
        if (pressed && pointed == -1)
            clear_tip();
        else
            pointed = -2;  // the pointer is elsewhere
        // This side also serves a focus moved by something other than the pointer: the tip goes to
        // the new candidate although the pointer is elsewhere.
        if (candidate == -1) {
            clear_tip();
        } else if (candidate != last_candidate) {
            point_tip();
            last_candidate = candidate;
        } else if (tip_index != candidate) {
            point_tip();
        }
    }
    // The tip reaches full strength in about 20 steps, the first of them in the step that set it.
    if (tip_message > 0 && tip_alpha < 1) tip_alpha = std::min(tip_alpha + 0.05f, 1.0f);

    for (int32_t i = 0; i < kObjects; ++i) {
        OrvainUiObject& o = objects[size_t(i)];
        if (!o.sprites) continue;
        // Selection adds 2 and focus adds 1, so 0 is plain, 1 focused, 2 selected and 3 both.
        // Pressed overrides all four while press_steps counts down, and a pressed candidate is not
        // written to focus in that time.
        const uint8_t selected = (o.flags & kObjSelected) ? 2 : 0;
        uint8_t state = selected;
        if (o.press_steps > 0) {
            --o.press_steps;
            state = Pressed;
        } else if (i == candidate) {
            focus = i;
            state = uint8_t(selected + 1);
        }
        o.state = state;
        if (state != o.shown_state) {
            o.prev_state = o.shown_state;
            o.shown_state = state;
            // The step of the change already counts as part of the fade. With fade_speed 0.25 the
            // weight runs 0.75, 0.5, 0.25, 0; at 0 prev_state joins state, which ends the fade. A
            // speed of 1 or more switches at once.
            o.fade_weight = 1 - o.fade_speed;
            if (o.fade_weight <= 0) o.fade_weight = 0, o.prev_state = state;
        } else if (o.prev_state != state) {
            o.fade_weight -= o.fade_speed;
            if (o.fade_weight <= 0) o.fade_weight = 0, o.prev_state = state;
        }
    }
    return candidate;
}

// Puts the tip on an object from outside the focus step. Without restart, a tip already on that
// object keeps its message and fade; an object that cannot have a tip clears the current one.
void OrvainObjList::set_tip(int32_t index, bool restart) {
    const bool eligible = valid_index(index) && objects[size_t(index)].sprites && objects[size_t(index)].tip > 0 &&
                          tips_enabled;
    if (!eligible) return clear_tip();
    if (!restart && tip_index == index) return;
    tip_message = objects[size_t(index)].tip;
    tip_index = index;
    tip_alpha = 0;
}

// A zero message both stops the fade-in in update_focus and keeps orvain_draw_help_bubble from
// drawing.
void OrvainObjList::clear_tip() {
    tip_index = -1;
    tip_message = 0;
    tip_alpha = 0;
}

void orvain_draw_part(const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                      const render::SharedTexture& texture, uint32_t flags, std::optional<OrvainSource> source, float x,
                      float y) {
    // Written as a negated comparison so that a NaN alpha is refused too. The size test protects
    // the divisions by tw and th below.
    if (!(ctx.tint[3] > 0) || !texture || texture->width == 0 || texture->height == 0) return;
    const float tw = float(texture->width), th = float(texture->height);
    const auto [x0, y0, x1, y1] = source.value_or(OrvainSource{0, 0, tw, th});
    const float kx = kCanvasWidth / ctx.layout_size[0], ky = kCanvasHeight / ctx.layout_size[1];
    const std::array<float, 2> s = (flags & kSpritePartScale) ? ctx.part_scale : std::array<float, 2>{1, 1};
    // One source texel counts as one layout unit. On a 640-wide layout kx is 3, so a 64-texel part
    // is 192 wide; at x 100 with anchor 1 and no origin its left edge is 300 - 96 = 204. The part
    // scale goes in before the anchor, so a scaled part grows about its anchor point.
    const float w = (x1 - x0) * kx * s[0], h = (y1 - y0) * ky * s[1];
    const auto [ax, ay] = kAnchorFractions[flags & kSpriteAnchorMask];
    // The origin is added after the scaling, so it is in canvas pixels, not layout units.
    const float left = x * kx + ctx.origin[0] - ax * w, top = y * ky + ctx.origin[1] - ay * h;
    if (text::DrawTrace* trace = text::draw_trace_slot()) [[unlikely]]
        text::draw_trace_part(*trace, texture->texture ? std::string_view(texture->texture->label) : std::string_view(),
                              left, top, w, h);

    render::DrawItem& item = items.emplace_back();
    item.texture = texture;
    item.corners = {{{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}}};
    const float u0 = x0 / tw, v0 = y0 / th, u1 = x1 / tw, v1 = y1 / th;
    // The order must match the corners: top left, top right, bottom right, bottom left.
    item.uvs = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    item.color = ctx.tint;
    item.kind = render::ShaderKind::Sprite;
    item.blend = render::BlendMode::Alpha;
}

void orvain_draw_surface(const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                         const render::SharedTexture& texture, float x, float y, float w, float h) {
    if (!(ctx.tint[3] > 0) || !texture) return;
    const float kx = kCanvasWidth / ctx.layout_size[0], ky = kCanvasHeight / ctx.layout_size[1];
    const float left = x * kx + ctx.origin[0], top = y * ky + ctx.origin[1];
    // The caller's rectangle alone sets the size; the texture's own size, the anchor and the part
    // scale play no part.
    const float cw = w * kx, ch = h * ky;
    render::DrawItem& item = items.emplace_back();
    item.texture = texture;
    item.corners = {{{left, top}, {left + cw, top}, {left + cw, top + ch}, {left, top + ch}}};
    item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    item.color = ctx.tint;
    item.kind = render::ShaderKind::Sprite;
    item.blend = render::BlendMode::Alpha;
}

void orvain_draw_object(const OrvainDrawContext& ctx, std::span<const OrvainSprite> sprites,
                        std::vector<render::DrawItem>& items, const OrvainPartRegistry& registry, float x, float y,
                        float alpha, std::array<float, 2> scale) {
    for (const OrvainSprite& sprite : sprites) {
        const auto* texture = registry.texture_by_id(sprite.part_id);
        // A part that is not bound drops only its own sprite; the rest of the object is still
        // drawn.
        if (!texture) continue;
        // Working on a copy keeps the caller's context unchanged. The caller's tint is replaced,
        // not multiplied; its origin and layout size carry over.
        OrvainDrawContext c = ctx;
        const uint32_t rgb = sprite.colour & 0xFFFFFF;
        // The top byte is the sprite's alpha: 0x80 at object alpha 0.5 gives 128 * 0.5 / 255,
        // about 0.25.
        const float a = float(sprite.colour >> 24) * alpha / 255;
        c.tint = rgb == 0xFFFFFF ? render::Color{1, 1, 1, a}
                                 : render::Color{float((rgb >> 16) & 0xFF) / 255, float((rgb >> 8) & 0xFF) / 255,
                                                 float(rgb & 0xFF) / 255, a};
        c.part_scale = scale;
        const OrvainSource source{float(sprite.source[0]), float(sprite.source[1]), float(sprite.source[2]),
                                  float(sprite.source[3])};
        // The offset is in layout units and is not multiplied by the part scale.
        orvain_draw_part(c, items, *texture, sprite.flags, source, x + sprite.offset[0], y + sprite.offset[1]);
    }
}

void orvain_objects_draw_matching(const OrvainObjList& list, const OrvainDrawContext& ctx, uint8_t group,
                                  std::vector<render::DrawItem>& items, const OrvainPartRegistry& registry) {
    // Last to first, so lower indices end on top.
    for (auto o = list.objects.rbegin(); o != list.objects.rend(); ++o) {
        if (!o->sprites || o->group != group) continue;
        if (o->alpha > 0)
            orvain_draw_object(ctx, state_sprites(*o->sprites, o->state), items, registry, o->pos[0], o->pos[1],
                               o->alpha, o->scale);
        // The old state is drawn over the new one and thins out as its weight falls: object alpha
        // 0.8 at weight 0.5 draws it at 0.4. The new state keeps the object's full alpha
        // throughout.
        if (o->fade_weight > 0 && (o->flags & kObjCrossfade) && o->prev_state != o->state)
            orvain_draw_object(ctx, state_sprites(*o->sprites, o->prev_state), items, registry, o->pos[0], o->pos[1],
                               o->fade_weight * o->alpha, o->scale);
    }
}

void orvain_draw_mode_panel_button(const Ui& ui, const OrvainStateSprites& button, uint8_t state,
                                   std::vector<render::DrawItem>& items, float x, float y, float alpha) {
    // The check has to come before state indexes the button's table below.
    OSTREL_CHECK(state <= Pressed, "mode-panel button state {}", state);
    const OrvainPartRegistry& registry = ui.orvain->registry;
    if (registry.empty()) return;
    OrvainDrawContext ctx;
    for (const OrvainSprite& sprite : button.states[state]) {
        const auto* texture = registry.texture_by_id(sprite.part_id);
        if (!texture) continue;
        // The button's look comes from its part; only the sprite's alpha byte counts.
        ctx.tint = {1, 1, 1, float(sprite.colour >> 24) * alpha / 255};
        const OrvainSource source{float(sprite.source[0]), float(sprite.source[1]), float(sprite.source[2]),
                                  float(sprite.source[3])};
        orvain_draw_part(ctx, items, *texture, sprite.flags, source, x + sprite.offset[0], y + sprite.offset[1]);
    }
}

void orvain_draw_help_bubble(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    const OrvainObjList& list = ui.orvain->objects;
    // The tip fields are tested again here because drawing is separate from the step that set
    // them. The positive message also keeps the cast to an unsigned id from wrapping.
    if (list.tip_index < 0 || list.tip_index >= OrvainObjList::kObjects || list.tip_message <= 0) return;
    const OrvainUiObject& o = list.objects[size_t(list.tip_index)];
    if (!o.sprites || !(o.flags & kObjActive)) return;
    const std::array<float, 4> hit{float(o.hit_rect[0]), float(o.hit_rect[1]), float(o.hit_rect[2]),
                                   float(o.hit_rect[3])};
    // The two alphas multiply, so an object at 0.5 with its tip at 0.6 shows the bubble at 0.3.
    draw_mode_help_panel(ui, game, renderer, items, uint64_t(list.tip_message), o.pos, o.alpha * list.tip_alpha, hit,
                         o.flags);
}

}  // namespace ostrel::ui
