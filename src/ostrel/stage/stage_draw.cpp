/*
 * Turns the layer table into things to draw. stage_draw_order sorts the visible slots by priority,
 * and stage_layer_draw_items converts one slot's resolved transform into a textured quad in
 * 1920x1080 units with colour, clip, soft mask, rule and haze. stage_composite_groups walks that
 * order and emits a flat list of ops: layers drawn directly, and runs of grouped layers built from
 * masks and pixels that a composite op closes. The run in progress lives in the table's
 * group_flag, group_state, group_blend and group_alpha, so members must be handled in draw order
 * and stage_finish_group must follow a member's own ops.
 */
#include "stage/stage_draw.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "stage/texture_extent.hpp"

namespace ostrel::stage {
namespace {

using render::BlendMode;
using render::Quad;
using render::ShaderKind;
using Rect = std::array<float, 4>;

constexpr std::string_view kGroupLog = "ostrel::group";

// The 480x272 layout grid on the 1920x1080 screen.
constexpr float kLayoutX = 1920.0f / 480.0f;
constexpr float kLayoutY = 3.9705882f;  // 1080 / 272
// The 640x448 space of offsets, sways and shakes on the screen.
constexpr float kUiX = 1920.0f / 640.0f;
constexpr float kUiY = 2.4107143f;  // 1080 / 448
// The 640x362 image space on the screen.
constexpr float kImageX = 3.0f;
constexpr float kImageY = 2.9834254f;  // 1080 / 362
// pi / 180, cut to nine decimals.
constexpr float kDegToRad = 0.017453292f;
// A colour fill is a quad 20% larger than the screen, centred on its position.
constexpr float kFillWidth = 2304.0f, kFillHeight = 1296.0f;
constexpr float kScreenW = 1920.0f, kScreenH = 1080.0f;
// The footprint of a rotated member is kept just below full so its soft edge stays.
constexpr float kRotatedMaskAlpha = 0.98823529f;
// Full alpha squared: the group-alpha division of an untinted coloured member.
constexpr uint32_t kFullAlphaSquared = 65025;

// The low 16 bits are read as signed, so 0xFFFF gives -1. Widths below zero yield neither a soft
// mask nor frame pieces further down.
int16_t soft_width_of(uint32_t bits) { return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF)); }
uint8_t shape_of(uint32_t bits) { return static_cast<uint8_t>((bits >> 16) & 0xFF); }
bool framed_shape(uint8_t k) { return k >= 1 && k <= 6; }

// Size class of a soft edge of width r (half units) and its LUT step count.
uint32_t size_class(float r) {
    // r is in half units, where the screen is 960x540. A width of 20 falls in class 1 and gets 32
    // steps; 128 and above share class 5 with 256 steps. The comparisons are strict, so exactly 10
    // already belongs to class 1.
    if (r < 10) return 0;
    if (r < 32) return 1;
    if (r < 40) return 2;
    if (r < 64) return 3;
    if (r < 128) return 4;
    return 5;
}
constexpr std::array<uint32_t, 6> kClassSteps{10, 32, 40, 64, 128, 256};

// The four corners of a rect rotated by `rad` about (cx, cy): top-left, top-right,
// bottom-right, bottom-left.
Quad rotated_rect(float x, float y, float w, float h, float rad, float cx, float cy) {
    // y grows downwards, so a positive angle turns the rect clockwise on the screen: at 90 degrees
    // a point to the right of the centre moves below it.
    const float c = std::cos(rad), s = std::sin(rad);
    const std::array<std::array<float, 2>, 4> pts{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
    Quad q{};
    for (size_t i = 0; i < 4; ++i) {
        const float dx = pts[i][0] - cx, dy = pts[i][1] - cy;
        q[i] = {cx + dx * c - dy * s, cy + dx * s + dy * c};
    }
    return q;
}
Quad rotated_rect(const Rect& r, float rad) {
    return rotated_rect(r[0], r[1], r[2], r[3], rad, r[0] + r[2] * 0.5f, r[1] + r[3] * 0.5f);
}
constexpr Quad kUnitUv{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

// The rect inset by `w` on each axis that does not span the screen.
Rect inset_unless_full(Rect r, float w) {
    // A rect 800 wide at x 100 with w 10 becomes 780 wide at x 110. The test looks at the size
    // alone, not at the position, and each axis is decided separately.
    if (r[2] < kScreenW) {
        r[0] += w;
        r[2] -= 2 * w;
    }
    if (r[3] < kScreenH) {
        r[1] += w;
        r[3] -= 2 * w;
    }
    return r;
}

// Gives null for no slot, a slot number out of range or an empty slot, so callers can pass a
// parent link unchecked. The pointer refers into the table and holds only while that record stays
// in place.
const LayerRecord* record_at(const LayerTable& t, std::optional<uint64_t> slot) {
    if (!slot || *slot >= kLayerSlots || !t.records[*slot]) return nullptr;
    return &*t.records[*slot];
}

bool shows_unpinned_image(const LayerRecord& r) {
    const StageImage* img = r.image();
    return img && !img->pinned;
}

// The stage sway in screen units, and the part of it that moves this record.
std::array<float, 2> stage_sway(const LayerTable& t) {
    // One unit of stage offset moves a picture 6 pixels across and about 4.82 down.
    return {t.stage_offset[0] * 2 * kUiX, t.stage_offset[1] * 2 * kUiY};
}
std::array<float, 2> own_sway(const LayerTable& t, const LayerRecord& r) {
    return shows_unpinned_image(r) ? stage_sway(t) : std::array<float, 2>{0, 0};
}

// The quake offset of the record in `slot` (first title), in 640x448 units before the /3.
std::array<float, 2> quake_offset(const LayerTable& t, size_t slot) {
    // The slot must hold a record; it is dereferenced without a check. Quake slots are matched by
    // index, so slot 0 of a parent can only steer slot 0 of the child.
    const LayerRecord& r = *t.records[slot];
    std::array<float, 2> sum{};
    for (size_t q = 0; q < r.quake.size(); ++q) {
        const QuakeSlot& own = r.quake[q];
        if (own.kind == 0) continue;
        std::array<float, 2> off = own.offset;
        // Random jumps are shared between related layers so that they move together, while the
        // other kinds keep the record's own offset. Without a group, a shaking base parent leads,
        // and one with a clip holds the child still by giving it a zero offset.
        if (own.kind == 1) {
            const bool grouped = r.group_parent && *r.group_parent < kLayerSlots;
            if (!grouped) {
                if (const LayerRecord* base = record_at(t, r.base_parent); base && base->quake[q].kind != 0)
                    off = base->clip ? std::array<float, 2>{0, 0} : base->quake[q].offset;
            } else {
                // The nearest group ancestor that shakes with the same slot leads.
                std::optional<uint64_t> at = r.group_parent;
                // The bound of 40 equals the number of slots, so parent links that form a ring
                // still end the walk. If no ancestor shakes in this slot, the record's own offset
                // stays in use.
                for (int steps = 0; steps < 40; ++steps) {
                    const LayerRecord* g = record_at(t, at);
                    if (!g) break;
                    if (g->quake[q].kind != 0) {
                        off = g->quake[q].offset;
                        break;
                    }
                    if (!g->group_parent) break;
                    at = g->group_parent;
                }
            }
        }
        sum[0] += off[0];
        sum[1] += off[1];
    }
    return sum;
}

// A layer that names itself, an empty slot or a parent still waiting to be shown has no live
// parent. The clip and alpha choices in stage_composite_groups depend on this answer.
bool live_group_parent(const LayerTable& t, size_t s, const LayerRecord& r) {
    if (!r.group_parent || *r.group_parent == s || *r.group_parent >= kLayerSlots) return false;
    const auto& p = t.records[*r.group_parent];
    return p && !p->pending_show;
}

bool is_white(const render::Color& c) { return c[0] == 1 && c[1] == 1 && c[2] == 1; }
// haze_params sets the fourth x value to 1 as its on mark, and group_mask_item clears it.
bool has_haze(const DrawItem& item) { return item.hx[3] > 0.5f; }

// A white quad over a clip rect (inset for framed shapes), drawn Opaque: the footprint
// of a clipped layer.
DrawItem white_clip_quad(Rect rect, float angle, uint32_t bits, const render::SharedTexture& white) {
    if (angle == 0 && framed_shape(shape_of(bits))) rect = inset_unless_full(rect, float(soft_width_of(bits)));
    DrawItem q;
    q.texture = white;
    q.corners = rotated_rect(rect, angle * kDegToRad);
    q.uvs = kUnitUv;
    q.color = {1, 1, 1, 1};
    q.blend = BlendMode::Opaque;
    return q;
}

// The lines of the group log for one frame, built only when they are logged.
struct GroupLines {
    bool on = log::enabled(log::Level::Debug);
    std::vector<std::string> lines;
    template <typename... A>
    void add(fmt::format_string<A...> f, A&&... a) {
        if (on) lines.push_back(fmt::format(f, std::forward<A>(a)...));
    }
    // Logs the ops added since `from`. The flag field has two readings: for a Pixel op it asks for
    // a clear, for a Composite op it is the blend mode. Draw and Mask ops leave no line.
    void ops(const std::vector<StageGroupOp>& ops, size_t from, size_t slot, uint8_t state) {
        if (!on) return;
        for (size_t i = from; i < ops.size(); ++i) {
            const StageGroupOp& op = ops[i];
            if (op.kind == StageGroupOp::Pixel)
                add("{} (mode {}): pixel{}", slot, state, op.flag ? " (clear)" : "");
            else if (op.kind == StageGroupOp::Composite)
                add("{}: composite {} {:.3f}", slot, static_cast<BlendMode>(op.flag), op.alpha);
        }
    }
};

// The alpha member stays 0 here because only Composite ops carry one, and those are built
// separately.
StageGroupOp op_of(uint8_t kind, DrawItem item, bool clear = false) {
    return StageGroupOp{kind, uint8_t(clear ? 1 : 0), 0, std::move(item)};
}

}  // namespace

StageOrder stage_draw_order(const LayerTable& table) {
    StageOrder order;
    // Insertion by priority, after equal priorities: stable, and cheap for 40 slots.
    for (size_t i = 0; i < kLayerSlots; ++i) {
        const auto& r = table.records[i];
        // Layers waiting for their first show and those with priority 0 or below are left out.
        // Callers may therefore dereference the record of each slot in the order without a check.
        if (!r || r->pending_show || r->priority <= 0) continue;
        size_t at = order.count;
        // The comparison is strict, so equal priorities keep slot order. Priorities 5, 3, 5 in
        // slots 0, 1, 2 give the order 1, 0, 2.
        while (at > 0 && table.records[order.slots[at - 1]]->priority > r->priority) {
            order.slots[at] = order.slots[at - 1];
            --at;
        }
        order.slots[at] = i;
        ++order.count;
    }
    return order;
}

// Builds the quad in steps: position with its offsets, content size and pivot, then scale,
// rotation and translation, and last colour, rule, haze and clip. Returns none for an empty slot,
// an alpha not above zero or an image without a texture. Callers must treat that as an invisible
// layer and not as an error.
std::optional<DrawItem> stage_layer_draw_items(const LayerTable& table, size_t s, const render::SharedTexture& white) {
    if (s >= kLayerSlots || !table.records[s]) return std::nullopt;
    const LayerRecord& rec = *table.records[s];
    const ResolvedLayer R = table.resolve_transform(s, 0);
    // Written as a negation so that a NaN alpha is rejected along with zero and negative ones.
    if (!(R.alpha > 0)) return std::nullopt;
    const bool second = is_second_title();
    const StageImage* img = rec.image();
    const auto* fill = std::get_if<LayerColour>(&rec.content);

    const std::array<float, 2> sway = stage_sway(table);
    const std::array<float, 2> own = own_sway(table, rec);
    std::array<float, 2> p{R.x * kLayoutX, R.y * kLayoutY};
    const LayerRecord* group = (rec.group_parent && *rec.group_parent != s) ? record_at(table, rec.group_parent) : nullptr;
    // A clipped member of a group takes the stage sway from the group's picture and not from its
    // own, so that it stays in step with the clip it is seen through. Members that share only the
    // group's alpha, and layers without a clip, follow their own content.
    if (group && R.clip_present && !rec.group_alpha_only) {
        if (group->clip && shows_unpinned_image(*group)) {
            p[0] += sway[0];
            p[1] += sway[1];
        }
    } else {
        p[0] += own[0];
        p[1] += own[1];
    }
    // The factors nearly cancel: 0.33333 x 3 and 0.41481 x 2.4107143 are both about 1, so one unit
    // of offset is close to one screen pixel on either axis.
    p[0] += float(rec.offset.first) * 0.33333f * kUiX;
    p[1] += float(rec.offset.second) * 0.41481f * kUiY;
    if (!second) {
        const std::array<float, 2> q = quake_offset(table, s);
        // One quake unit is one pixel across and about 0.8 down after the division by 3.
        p[0] += q[0] / 3 * kUiX;
        p[1] += q[1] / 3 * kUiY;
    }

    DrawItem item;
    float A, B, C, D, eu = 1, ev = 1;
    if (fill) {
        item.texture = white;
        // A and B are the full width and height of the quad, C and D the pivot inside it, measured
        // from the top-left corner. Scale and rotation act about that pivot.
        A = kFillWidth;
        B = kFillHeight;
        C = kFillWidth / 2;
        D = kFillHeight / 2;
    } else {
        if (!img || !img->texture) return std::nullopt;
        std::array<float, 2> n = img->anchor;
        // The first title works with whole-number anchors; truncation goes towards zero, so -2.7
        // becomes -2.
        if (!second) n = {std::trunc(n[0]), std::trunc(n[1])};
        const std::array<float, 2> m = rec.size_override.value_or(n);
        std::array<float, 2> o;
        if (second) o = {-img->anchor[0], -img->anchor[1]};
        else o = rec.origin.value_or(std::array<float, 2>{-n[0], -n[1]});
        // Moves the position to make up for a changed pivot. With anchor 100 and a size override
        // of 120 the position goes right by 20 x 3 = 60 pixels, while the pivot lies 360 instead
        // of 300 pixels into the image. An unscaled, unrotated picture therefore keeps its left
        // edge. Without overrides the sum is zero.
        p[0] += (o[0] + m[0]) * 1.0f * kUiX;
        p[1] += (o[1] + m[1]) * 1.25f * kUiY;
        A = img->size[0] * kImageX;
        B = img->size[1] * kImageY;
        C = m[0] * kImageX;
        D = m[1] * kImageY;
        item.texture = img->texture;
        const std::array<float, 2> extent = image_extent(*img->texture);
        eu = extent[0];
        ev = extent[1];
    }
    // A layer of non-zero kind shows the shared noise texture over the same quad, with the full uv
    // range since the extent belonged to the replaced image. While no noise texture is set it
    // keeps its own content.
    if (rec.layer_kind != 0 && table.noise_slot) {
        item.texture = table.noise_slot;
        eu = ev = 1;
    }

    const float rad = R.rotation * kDegToRad;
    const float c = std::cos(rad), sn = std::sin(rad);
    // The corners are laid out relative to the pivot and scaled first, then rotated, then moved to
    // p. Scaling after the rotation would skew the picture when the two scales differ.
    const float lx0 = -C * R.scale_x, lx1 = (A - C) * R.scale_x;
    const float ly0 = -D * R.scale_y, ly1 = (B - D) * R.scale_y;
    const std::array<std::array<float, 2>, 4> local{{{lx0, ly0}, {lx1, ly0}, {lx1, ly1}, {lx0, ly1}}};
    for (size_t i = 0; i < 4; ++i)
        item.corners[i] = {p[0] + local[i][0] * c - local[i][1] * sn, p[1] + local[i][0] * sn + local[i][1] * c};
    item.uvs = {{{0, 0}, {eu, 0}, {eu, ev}, {0, ev}}};

    if (second && rec.sway.period > 0 && (rec.sway.offset[0] != 0 || rec.sway.offset[1] != 0) &&
        !(fill && *fill == LayerColour{0, 0, 0})) {
        // The sway distance depends on where the quad's bounding box begins before the shift. With
        // an offset of 2, a quad starting at x 100 moves 2 x 2 x 3 = 12 pixels, while one starting
        // at x 80 moves 6. The axes are judged separately, and black fills were already excluded
        // by the condition above.
        float min_x = item.corners[0][0], min_y = item.corners[0][1];
        for (const auto& pt : item.corners) {
            min_x = std::min(min_x, pt[0]);
            min_y = std::min(min_y, pt[1]);
        }
        const float fx = min_x > 90.0f ? 2.0f : 1.0f;
        const float fy = min_y > 72.724022f ? 2.0f : 1.0f;
        for (auto& pt : item.corners) {
            pt[0] += rec.sway.offset[0] * fx * kUiX;
            pt[1] += rec.sway.offset[1] * fy * kUiY;
        }
    }

    const float alpha = std::min(R.alpha, 1.0f);
    // A tint takes the place of both the fill colour and the colour multiplier. Without one,
    // colour_mode 1 switches the multiplier off for fills and images alike.
    if (rec.tint) {
        item.color = {rec.tint->r, rec.tint->g, rec.tint->b, alpha};
        item.kind = fill ? ShaderKind::Sprite : ShaderKind::Fill;
    } else if (fill) {
        LayerColour col = *fill;
        if (rec.colour_mode != 1) col = {col.r * rec.colour_mul.r, col.g * rec.colour_mul.g, col.b * rec.colour_mul.b};
        item.color = {col.r, col.g, col.b, alpha};
        item.kind = ShaderKind::Sprite;
    } else {
        const LayerColour col = rec.colour_mode == 1 ? LayerColour{1, 1, 1} : rec.colour_mul;
        item.color = {col.r, col.g, col.b, alpha};
        item.kind = static_cast<ShaderKind>(rec.shader_kind);
    }
    item.blend = static_cast<BlendMode>(rec.blend);

    if (const auto& [mask, flip] = table.rule_masks[s]; mask)
        item.rule = render::RuleMask{mask, alpha, table.rule_soft, uint8_t(flip < 4 ? flip : 0), false};

    // Noise layers get no haze, because the haze scales are worked out from the image's own
    // texture size.
    if (img && rec.layer_kind == 0) {
        if (auto h = haze_params(rec.haze, float(img->texture->width), float(img->texture->height), {eu, ev})) {
            item.hx = h->first;
            item.hy = h->second;
        }
    }

    if (R.clip_present) {
        Rect rect = R.clip_rect;
        rect[0] += own[0];
        rect[1] += own[1];
        // An empty rect sets no clip quad, and clip_soft_mask also returns none for it because a
        // quarter of a zero side leaves no room for a soft edge. The mask receives the rect before
        // the inset, since unrotated framed shapes, the ones that are inset, have no soft mask.
        if (rect[2] != 0 && rect[3] != 0) {
            Rect inset = rect;
            if (R.clip_angle == 0 && framed_shape(shape_of(R.clip_bits)))
                inset = inset_unless_full(rect, float(soft_width_of(R.clip_bits)));
            item.clip = rotated_rect(inset, R.clip_angle * kDegToRad);
        }
        item.mask = clip_soft_mask(rect, R.clip_angle, R.clip_bits);
    }
    return item;
}

std::vector<DrawItem> stage_collect_draw_items(const LayerTable& table, const render::SharedTexture& white) {
    std::vector<DrawItem> out;
    for (size_t s : stage_draw_order(table))
        if (auto item = stage_layer_draw_items(table, s, white)) out.push_back(std::move(*item));
    return out;
}

// Works in half units and converts back at the end. Returns none for a zero or negative width, for
// an empty rect, and for an unrotated framed shape, whose soft edge comes from clip_frame_items
// instead.
std::optional<render::SoftMask> clip_soft_mask(const Rect& rect, float angle, uint32_t bits) {
    const int32_t W = soft_width_of(bits);
    const uint8_t K = shape_of(bits);
    if (W == 0 || (framed_shape(K) && angle == 0)) return std::nullopt;
    // Odd widths round up before halving: 15 gives 8, and shape 7 doubles that to 16.
    float e = float((W + (W & 1)) / 2);
    if (K == 7) e *= 2;
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // A quarter of the side in screen units is half of it in half units, so soft edges from
    // opposite sides can meet in the middle but not overlap.
    const float r = std::min({w / 4, h / 4, e});
    if (!(r > 0)) return std::nullopt;
    const float t = ((K == 0 || K >= 7) && angle != 0) ? 0.25f : 0.0f;
    float il = 0, ir = 0, it = 0, ib = 0;
    if (angle != 0) {
        // A rotated clip is softened on all four sides, because the screen-edge tests below hold
        // only for upright rects.
        il = ir = it = ib = t + r;
    } else {
        const bool full_w = x == 0 && w == kScreenW;
        const bool full_h = y == 0 && h == kScreenH;
        // An upright side stays hard when its soft strip would lie wholly beyond the screen edge
        // or when the rect spans that axis. This keeps full-width clips from fading at the screen
        // border.
        if (!(x / 2 + r <= 0 || full_w)) il = r;
        if (!((x + w) / 2 - r >= 960 || full_w)) ir = r;
        if (y / 2 + r > 0 && !full_h) it = r;
        if ((y + h) / 2 - r < 540 && !full_h) ib = r;
    }
    const float cx = x + w / 2, cy = y + h / 2;
    render::SoftMask m;
    // The rect is stored relative to the centre, in screen units. With x 100, width 400 and r 8,
    // the left side is (50 + 8) x 2 - 300 = -184, which is 16 pixels inside the clip edge at -200.
    // The radius is then 16 as well.
    m.rect = {(x / 2 + il) * 2 - cx, (y / 2 + it) * 2 - cy, ((x + w) / 2 - ir) * 2 - cx, ((y + h) / 2 - ib) * 2 - cy};
    m.center = {cx, cy};
    m.angle = angle * kDegToRad;
    // For a rotated unframed shape t is 0.25, so with r 8 the inset is 16.5 pixels and the radius
    // 17: the soft edge reaches half a pixel past the clip edge.
    m.radius = 2 * (2 * t + r);
    const uint32_t cls = size_class(r);
    // Shape 7 uses a separate set of rows starting at 12. For r 16, class 1, it picks row 13 with
    // 32 steps.
    m.lut_row = cls + (K == 7 ? 12 : 0);
    m.steps = kClassSteps[cls];
    m.inner = angle == 0 ? 1.0f : kRotatedMaskAlpha;
    return m;
}

// Builds the coloured frame of shapes 1 to 6 from solid strips and stretched parts of gradation
// images. An empty result means no frame, which callers use as the test: width below 2, another
// shape, fewer than 12 border textures, or a rect with no area.
std::vector<DrawItem> clip_frame_items(const Rect& rect, float angle, uint32_t bits,
                                       std::span<const render::SharedTexture> borders,
                                       const render::SharedTexture& white) {
    std::vector<DrawItem> out;
    const float W = float(soft_width_of(bits));
    const uint8_t K = shape_of(bits);
    const float o = W * 0.5f;
    if (!(o >= 1) || !framed_shape(K) || borders.size() < 12) return out;
    const float X0 = rect[0] / 2, Y0 = rect[1] / 2, X1 = (rect[0] + rect[2]) / 2, Y1 = (rect[1] + rect[3]) / 2;
    const float hw = X1 - X0, hh = Y1 - Y0;
    // std::min keeps the first operand when the second is NaN; fmin keeps the number.
    const float r = std::fmin(std::fmin(o, hw / 2), hh / 2);
    if (!(r > 0)) return out;
    const uint32_t cls = size_class(r);
    const float n = float(kClassSteps[cls]);
    static constexpr std::array<render::Color, 6> kColours{{{0, 0, 0, 1},
                                                            {1, 1, 1, 1},
                                                            {1, 0, 0, 1},
                                                            {45 / 255.0f, 19 / 255.0f, 0, 1},
                                                            {246 / 255.0f, 244 / 255.0f, 232 / 255.0f, 1},
                                                            {1, 232 / 255.0f, 210 / 255.0f, 1}}};
    // The framed_shape test above guarantees K is 1 to 6, so the index stays within the table.
    const render::Color colour = kColours[K - 1];
    const float rad = angle * kDegToRad;
    const float cx = rect[0] + rect[2] / 2, cy = rect[1] + rect[3] / 2;
    std::optional<Quad> clip;
    if (angle == 0) {
        // The clip inset is in screen pixels while the pieces are in half units. With W 16 and r 8
        // the gradation strips begin 16 pixels inside the rect, exactly on this edge. A rotated
        // frame carries no clip.
        const Rect in = inset_unless_full(rect, W);
        clip = rotated_rect(in, 0);
    }
    auto piece = [&](const render::SharedTexture& tex, Quad uv, float px, float py, float pw, float ph) {
        // Each piece turns about the centre of the whole rect and not its own, so the frame stays
        // in one piece when rotated.
        DrawItem d;
        d.texture = tex;
        d.corners = rotated_rect(px * 2, py * 2, pw * 2, ph * 2, rad, cx, cy);
        d.uvs = uv;
        d.color = colour;
        d.clip = clip;
        d.blend = BlendMode::Over;
        out.push_back(std::move(d));
    };
    auto solid = [&](float px, float py, float pw, float ph) { piece(white, kUnitUv, px, py, pw, ph); };
    // Orientation o picks a quadrant or a one-texel line of the 2n x 2n gradation image.
    auto grad = [&](size_t tex, int orient, float px, float py, float pw, float ph) {
        static constexpr std::array<std::array<float, 4>, 8> kRanges{{{0, 1, 0, 1},  // u0, u1, v0, v1 in n
                                                                      {-1, 1, 0, 1},
                                                                      {1, 2, 0, 1},
                                                                      {0, 1, -1, 1},
                                                                      {1, 2, -1, 1},
                                                                      {0, 1, 1, 2},
                                                                      {-1, 1, 1, 2},
                                                                      {1, 2, 1, 2}}};
        // -1 marks the start of a one-texel line: n - 1.
        const auto& g = kRanges[size_t(orient)];
        // For n 10 the image is 20 texels wide: the marker -1 gives 9/20 = 0.45, while 1 gives 0.5
        // and 2 gives 1. The range -1 to 1 is thus the single texel before the middle, which can
        // be stretched along an edge without changing its gradient.
        auto at = [&](float k) { return k < 0 ? (n - 1) / (2 * n) : k * n / (2 * n); };
        const float u0 = at(g[0]), u1 = at(g[1]), v0 = at(g[2]), v1 = at(g[3]);
        piece(borders[tex], Quad{{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}, px, py, pw, ph);
    };
    // Two sets of six images, one per size class: the straight edges use the first, the inner
    // corners the second. This is why 12 border textures are required.
    const size_t c = cls, ci = cls + 6;
    if (angle == 0) {
        // Each variable is both the strip width and the sign that the side is drawn; 0 means the
        // strip would be off screen. With X0 -8 and r 8 the strip ends exactly at 0, so the left
        // side is dropped.
        float bl = X0 + r > 0 ? r : 0, br = X1 - r < 960 ? r : 0;
        float bt = Y0 + r > 0 ? r : 0, bb = Y1 - r < 540 ? r : 0;
        if (X0 == 0 && hw == 960) bl = br = 0;
        if (Y0 == 0 && hh == 540) bt = bb = 0;
        // A corner is drawn only where both of its sides are.
        if (bt > 0 && bl > 0) {
            solid(X0, Y0, r, r);
            grad(ci, 0, X0 + r, Y0 + r, r, r);
        }
        if (bb > 0 && bl > 0) {
            solid(X0, Y1 - r, r, r);
            grad(ci, 5, X0 + r, Y1 - 2 * r, r, r);
        }
        if (bt > 0 && br > 0) {
            solid(X1 - r, Y0, r, r);
            grad(ci, 2, X1 - 2 * r, Y0 + r, r, r);
        }
        if (bb > 0 && br > 0) {
            solid(X1 - r, Y1 - r, r, r);
            grad(ci, 7, X1 - 2 * r, Y1 - 2 * r, r, r);
        }
        // The corners are left out of the strips. With hw 200 and r 8 on both sides, the solid
        // strip is 184 long, and the gradation is 168 long starting 16 in, past both the solid
        // corner and its gradation.
        if (bt > 0) {
            solid(X0 + bl, Y0, hw - bl - br, bt);
            grad(c, 6, X0 + 2 * bl, Y0 + bt, hw - 2 * bl - 2 * br, r);
        }
        if (bb > 0) {
            solid(X0 + bl, Y1 - bb, hw - bl - br, bb);
            grad(c, 1, X0 + 2 * bl, Y1 - 2 * bb, hw - 2 * bl - 2 * br, r);
        }
        if (bl > 0) {
            solid(X0, Y0 + bt, bl, hh - bt - bb);
            grad(c, 4, X0 + bl, Y0 + 2 * bt, r, hh - 2 * bt - 2 * bb);
        }
        if (br > 0) {
            solid(X1 - br, Y0 + bt, br, hh - bt - bb);
            grad(c, 3, X1 - 2 * br, Y0 + 2 * bt, r, hh - 2 * bt - 2 * bb);
        }
        return out;
    }
    // The rotated frame has no solid strips and no screen tests. Each outer piece and its inner
    // partner meet r/2 inside the rect, so for r 8 the top pair joins 4 half units below the top
    // edge.
    const float h = r / 2, mx = (X0 + X1) / 2, my = (Y0 + Y1) / 2;
    grad(c, 0, X0 - h, Y0 - h, r, r);
    grad(ci, 0, X0 + h, Y0 + h, r, r);
    grad(c, 5, X0 - h, Y1 - h, r, r);
    grad(ci, 5, X0 + h, Y1 - h - r, r, r);
    grad(c, 2, X1 - h, Y0 - h, r, r);
    grad(ci, 2, X1 - h - r, Y0 + h, r, r);
    grad(c, 7, X1 - h, Y1 - h, r, r);
    grad(ci, 7, X1 - h - r, Y1 - h - r, r, r);
    grad(c, 1, mx - (hw - 2 * r) / 2, Y0 + h - 2 * r, hw - 2 * r, 2 * r);
    grad(c, 6, mx - (hw - 4 * r) / 2, Y0 + h, hw - 4 * r, r);
    grad(c, 1, mx - (hw - 2 * r) / 2, Y1 - h - 2 * r, hw - 2 * r, 2 * r);
    grad(c, 6, mx - (hw - 4 * r) / 2, Y1 - h, hw - 4 * r, r);
    grad(c, 3, X0 + h - 2 * r, my - (hh - 2 * r) / 2, 2 * r, hh - 2 * r);
    grad(c, 4, X0 + h, my - (hh - 4 * r) / 2, r, hh - 4 * r);
    grad(c, 3, X1 - h - 2 * r, my - (hh - 2 * r) / 2, 2 * r, hh - 2 * r);
    grad(c, 4, X1 - h, my - (hh - 4 * r) / 2, r, hh - 4 * r);
    return out;
}

// Returns the haze values for the x and the y displacement, or none unless `on` is exactly 1. tw
// and th are the texture's size, and extent is the part of it in use.
std::optional<std::pair<std::array<float, 4>, std::array<float, 4>>> haze_params(const HazeState& H, float tw,
                                                                                 float th,
                                                                                 std::array<float, 2> extent) {
    if (H.on != 1) return std::nullopt;
    const float n = float(H.phase);
    // The strength runs from 0 to 1000. A fade-in of 500 ms at phase 15 has run 250 ms and gives
    // 500; a fade-out with 30 of 60 left also gives 500. A fade-in takes precedence, and with
    // neither the haze is at full strength.
    float e = 1000.0f;
    if (H.fade_in_end != 0) {
        e = std::trunc(std::min(std::trunc(H.fade_in_ms), n * 1000.0f / 60.0f) * 1000.0f / H.fade_in_ms);
    } else if (H.fade_out_total > 0) {
        e = std::trunc(float(H.fade_out_left) * 1000.0f / float(H.fade_out_total));
    }
    const auto& P = H.params;  // x freq add, x phase, x amp, y freq add, y phase, y amp, amp, freq, speed
    const float a = e * 0.001874995f * P[6];
    const float s = P[8] * 0.33333f;
    const float f = P[7] * 0.1f;
    // Truncation goes towards zero, so a negative phase keeps its sign: -1.25 becomes -0.25.
    auto fract = [](float v) { return v - std::trunc(v); };
    // Amplitudes are divided by the texture size to turn texels into uv, then scaled to the used
    // part. A texture of zero size gets no displacement instead of a division by zero. The phase
    // counts frames, so n / 60 is seconds at 60 frames per second.
    std::array<float, 4> hx{tw != 0 ? a * P[2] / tw * extent[0] : 0.0f, (f + P[0]) * th / 1080.0f * 0.5f / extent[1],
                            fract((P[1] + n / 60.0f) * s), 1.0f};
    std::array<float, 4> hy{th != 0 ? a * P[5] / th * extent[1] : 0.0f, (f + P[3]) * tw / 1920.0f * 0.5f / extent[1],
                            fract((P[4] + n / 60.0f) * s), 0.0f};
    return std::pair{hx, hy};
}

// The copy keeps the corners, texture, clip and soft mask, so the footprint matches what the layer
// covers. Colour, rule and haze are dropped, and only a NoAlpha item keeps its shader kind.
// Callers that need the rule or haze put them back.
DrawItem group_mask_item(const DrawItem& item, float alpha) {
    DrawItem m = item;
    m.rule.reset();
    m.hx = {};
    m.hy = {};
    m.color = {1, 1, 1, alpha};
    m.kind = item.kind == ShaderKind::NoAlpha ? ShaderKind::NoAlpha : ShaderKind::Sprite;
    m.blend = BlendMode::FootprintMask;
    return m;
}

// Closes the run in progress: adds the frame pieces of the last member's clip, then one composite
// op with the blend and alpha stored by the members. Does nothing unless this is the last member
// and some member has opened the run, so a group with no visible member makes no composite.
void stage_finish_group(LayerTable& table, std::vector<StageGroupOp>& ops, size_t s,
                        const render::SharedTexture& white, std::span<const render::SharedTexture> borders) {
    if (table.group_state != 2 || table.group_flag != 0) return;
    if (s < kLayerSlots && table.records[s]) {
        const LayerRecord& rec = *table.records[s];
        ResolvedLayer src = table.resolve_transform(s, 0);
        const LayerRecord* parent =
            (rec.group_parent && *rec.group_parent != s) ? record_at(table, rec.group_parent) : nullptr;
        // A member that shares only the group's alpha borrows the parent's clip rectangle and
        // angle but keeps its own shape and soft width.
        if (parent && rec.group_alpha_only) {
            const ResolvedLayer P = table.resolve_transform(size_t(*rec.group_parent), 0);
            src.clip_present = P.clip_present;
            src.clip_rect = P.clip_rect;
            src.clip_angle = P.clip_angle;
            src.clip_bits = (uint32_t{rec.clip_shape} << 16) | rec.clip_soft_width;
        }
        Rect rect = src.clip_rect;
        const auto own = own_sway(table, rec);
        rect[0] += own[0];
        rect[1] += own[1];
        // The frame goes into the group before the composite, so it receives the group's blend and
        // alpha together with the picture.
        if (src.clip_present && rect[2] != 0 && rect[3] != 0)
            for (DrawItem& piece : clip_frame_items(rect, src.clip_angle, src.clip_bits, borders, white))
                ops.push_back(op_of(StageGroupOp::Pixel, std::move(piece)));
    }
    ops.push_back(StageGroupOp{StageGroupOp::Composite, table.group_blend, float(table.group_alpha) / 255.0f, {}});
    // Back to 0 so that a second call cannot composite the same run again.
    table.group_state = 0;
}

// Turns the draw order into ops for one frame. It changes the table's group fields, so it is not a
// pure query like stage_collect_draw_items. Each member is judged by its place in the run, its
// clip, its blend and whether its parent is live.
std::vector<StageGroupOp> stage_composite_groups(LayerTable& table, const render::SharedTexture& white,
                                                 std::span<const render::SharedTexture> borders) {
    std::vector<StageGroupOp> ops;
    const StageOrder order = stage_draw_order(table);
    std::array<int32_t, kLayerSlots> group_of;
    group_of.fill(-1);
    for (size_t i = 0; i < kLayerSlots; ++i) {
        const auto& r = table.records[i];
        if (r && !r->pending_show && r->priority != 0 && r->group_parent && *r->group_parent < kLayerSlots)
            group_of[i] = int32_t(*r->group_parent);
    }
    // The parent joins its own group. If slots 5 and 6 name slot 3 and slot 3 has no parent, slot
    // 3 gets the number 3 and all three can form one run. A parent that already belongs to a group
    // keeps that number.
    for (size_t i = 0; i < kLayerSlots; ++i)
        if (group_of[i] >= 0 && group_of[size_t(group_of[i])] < 0) group_of[size_t(group_of[i])] = group_of[i];
    table.group_flag = 1;
    table.group_state = 0;
    GroupLines log;
    const std::array<float, 2> sway = stage_sway(table);

    for (size_t k = 0; k < order.size(); ++k) {
        const size_t s = order[k];
        const int32_t g = group_of[s];
        uint8_t state = 0;
        // State 0 is ungrouped, 1 means the next layer drawn is in the same group, 2 is the last
        // of a run. Only neighbours in draw order form a run: group numbers 3, 3, none, 3 give the
        // states 1, 2, 0, 2.
        if (g >= 0) state = (k + 1 < order.size() && group_of[order[k + 1]] == g) ? 1 : 2;
        if (state == 1 && table.group_state == 0) table.group_flag = 1;
        table.group_state = state;
        const size_t first_op = ops.size();

        std::optional<DrawItem> made = stage_layer_draw_items(table, s, white);
        // An invisible last member must still close the run, or the pixels gathered by earlier
        // members would never be composited.
        if (!made) {
            stage_finish_group(table, ops, s, white, borders);
            if (state != 0) log.add("{} (mode {}): alpha 0{}", s, state, ops.size() > first_op ? ", composite" : "");
            continue;
        }
        DrawItem item = std::move(*made);
        const LayerRecord& rec = *table.records[s];
        const ResolvedLayer R = table.resolve_transform(s, 0);
        const bool live = live_group_parent(table, s, rec);
        // A live parent's clip decides for its members; otherwise the layer's own clip does. A
        // clip with a zero side counts as no clip.
        ResolvedLayer decide = live ? table.resolve_transform(size_t(*rec.group_parent), 0) : R;
        bool clip_on = false;
        Rect clip = decide.clip_rect;
        if (decide.clip_present && clip[2] != 0 && clip[3] != 0) {
            if (shows_unpinned_image(rec)) {
                clip[0] += sway[0];
                clip[1] += sway[1];
            }
            // Tests the clip's unrotated bounds, with the sway already added. A rect that only
            // touches a screen edge counts as outside.
            if (clip[0] + clip[2] <= 0 || clip[1] + clip[3] <= 0 || clip[0] >= kScreenW || clip[1] >= kScreenH) {
                if (state != 0) log.add("{} (mode {}): off screen", s, state);
                continue;
            }
            clip_on = true;
        }
        const float angle = decide.clip_angle;
        const uint32_t bits = decide.clip_bits;
        const int16_t W = soft_width_of(bits);

        // Noise layers are drawn directly, outside the group, unless they have a clip of their own
        // and no live parent.
        if (rec.layer_kind != 0 && !(!live && clip_on)) {
            ops.push_back(op_of(StageGroupOp::Draw, std::move(item)));
            continue;
        }
        const float alpha01 = std::min(std::max(R.alpha, 0.0f), 1.0f);
        // The fraction is cut, not rounded: alpha 0.5 becomes 127. This byte is what group_alpha
        // stores and what later members divide by.
        const uint8_t A = uint8_t(std::clamp(std::trunc(alpha01 * 255.0f), 0.0f, 255.0f));
        // Tells whether this member opens the run and clears the mark at once, so it may be called
        // only once per member; a second call would answer false.
        auto take_first = [&] {
            const bool first = table.group_flag != 0;
            table.group_flag = 0;
            return first;
        };
        const bool haze = has_haze(item);

        if (!clip_on) {
            if (state == 0) {
                ops.push_back(op_of(StageGroupOp::Draw, std::move(item)));
            } else if (!live && alpha01 < 1 && table.rule_masks[s].first && item.blend == BlendMode::Alpha) {
                ops.push_back(op_of(StageGroupOp::Draw, std::move(item)));
            } else if (item.blend == BlendMode::Alpha && !haze) {
                // The footprint goes into the group mask while the picture itself is drawn
                // directly, so later members are limited to the area it covers. The first such
                // member clears the old mask.
                const bool first = take_first();
                ops.push_back(op_of(StageGroupOp::Mask, group_mask_item(item, item.color[3]), first));
                ops.push_back(op_of(StageGroupOp::Draw, std::move(item)));
            } else if (take_first()) {
                DrawItem I = item;
                // The opening member is written at full alpha because its real alpha moves to
                // group_alpha and is applied by the composite. Keeping both would fade it twice.
                I.color[3] = 1.0f;
                if (haze && rec.clip_soft_width > 0) {
                    I.kind = ShaderKind::NoAlpha;
                    I.blend = BlendMode::Opaque;
                } else {
                    I.kind = ShaderKind::Sprite;
                    I.blend = BlendMode::Over;
                }
                table.group_blend = rec.blend;
                table.group_alpha = A;
                ops.push_back(op_of(StageGroupOp::Mask, group_mask_item(I, 1.0f), true));
                ops.push_back(op_of(StageGroupOp::Pixel, std::move(I), true));
            } else {
                ops.push_back(op_of(StageGroupOp::Pixel, std::move(item)));
            }
            if (state != 0 && live) stage_finish_group(table, ops, s, white, borders);
        } else if (state == 0) {
            std::vector<DrawItem> pieces = clip_frame_items(clip, angle, bits, borders, white);
            if (pieces.empty()) {
                ops.push_back(op_of(StageGroupOp::Draw, std::move(item)));
            } else if (item.rule || haze) {
                // The frame pieces carry neither the rule nor the haze, so they are drawn over the
                // picture and take only its alpha.
                const float a = item.color[3];
                ops.push_back(op_of(StageGroupOp::Draw, std::move(item)));
                for (DrawItem& p : pieces) {
                    p.color[3] *= a;
                    ops.push_back(op_of(StageGroupOp::Draw, std::move(p)));
                }
            } else {
                // A framed layer is a small group of its own: picture and frame are
                // composited together, cut by the clip.
                DrawItem q = white_clip_quad(clip, angle, bits, white);
                q.clip = item.clip;
                // The soft mask moves from the picture to the footprint quad so that it cuts
                // picture and frame alike and is applied once. The reset is needed because a
                // moved-from optional still holds a value.
                q.mask = std::move(item.mask);
                item.mask.reset();
                const BlendMode blend = item.blend;
                const float a = item.color[3];
                item.color[3] = 1.0f;
                item.blend = BlendMode::Over;
                ops.push_back(op_of(StageGroupOp::Mask, std::move(q), true));
                ops.push_back(op_of(StageGroupOp::Pixel, std::move(item), true));
                for (DrawItem& p : pieces) ops.push_back(op_of(StageGroupOp::Pixel, std::move(p)));
                ops.push_back(StageGroupOp{StageGroupOp::Composite, uint8_t(blend), a, {}});
            }
            stage_finish_group(table, ops, s, white, borders);
        } else {
            const bool first = take_first();
            const DrawItem orig = item;
            DrawItem I = std::move(item);
            const bool fill_kind = orig.kind == ShaderKind::Fill;
            const uint32_t u = (fill_kind || is_white(orig.color) || live) ? uint32_t(A) * 255 : kFullAlphaSquared;
            float a = 1.0f;
            // The composite multiplies the whole group by group_alpha, so a member's own alpha is
            // divided by it first. With group_alpha 128 and A 64 this is 64 x 255 / 128 = 127,
            // about 0.5, and 0.5 x 128 is 64 again. A member more opaque than the group is capped
            // at 1, and a zero group_alpha gives 0 instead of a division by zero.
            if (!first) a = table.group_alpha == 0 ? 0.0f : float(std::min<uint32_t>(u / table.group_alpha, 255)) / 255.0f;
            if (fill_kind) I.color[3] = a;
            else I.color = {1, 1, 1, a};
            if (I.blend == BlendMode::Alpha) I.blend = render::ps_blend(render::PsBlendOp::Normal);
            I.rule.reset();
            I.mask.reset();
            if (angle != 0) I.clip.reset();
            DrawItem m1;
            if (live && angle != 0) {
                m1 = group_mask_item(I, kRotatedMaskAlpha);
                m1.clip = orig.clip;
            } else {
                m1 = group_mask_item(I, 1.0f);
            }
            // A member without a live parent lays down a second footprint that later members are
            // cut by: the picture's own shape for a hard-edged clip, or the clip area for a soft
            // one.
            std::optional<DrawItem> m2;
            if (!live) {
                if (W == 0) {
                    // A rule mask already carries the alpha, so the footprint is then left at 1.
                    const float a2 = orig.rule                                 ? 1.0f
                                     : (fill_kind || is_white(orig.color)) ? orig.color[3]
                                                                           : 1.0f;
                    m2 = group_mask_item(I, a2);
                    m2->blend = BlendMode::Opaque;
                    m2->hx = orig.hx;
                    m2->hy = orig.hy;
                    m2->rule = orig.rule;
                } else {
                    Rect r = clip;
                    if (angle == 0 && framed_shape(shape_of(bits))) r = inset_unless_full(r, float(W));
                    // A clip that still covers the whole screen after its inset cuts nothing, so
                    // no second footprint is made.
                    if (!(r[0] == 0 && r[1] == 0 && r[2] >= kScreenW && r[3] >= kScreenH)) {
                        m2 = white_clip_quad(clip, angle, bits, white);
                        m2->clip = I.clip;
                        m2->mask = orig.mask;
                    }
                    if (!has_haze(orig)) I.kind = ShaderKind::NoAlpha;
                }
            }
            if (first) {
                table.group_blend = rec.blend;
                table.group_alpha = A;
                ops.push_back(op_of(StageGroupOp::Mask, std::move(m1), true));
            }
            if (m2) {
                // The second footprint clears the mask and so replaces the one pushed just before.
                // group_alpha may change only here, after I's alpha was worked out from the
                // previous value.
                ops.push_back(op_of(StageGroupOp::Mask, std::move(*m2), true));
                table.group_alpha = A;
            }
            ops.push_back(op_of(StageGroupOp::Pixel, std::move(I), first));
            stage_finish_group(table, ops, s, white, borders);
        }
        log.ops(ops, first_op, s, state);
    }

    if (log.on) {
        std::string joined = fmt::format("{}", fmt::join(log.lines, ", "));
        // The text is logged only when it differs from the last one kept in the table, so an
        // unchanged stage does not fill the log each frame.
        if (joined != table.group_log) {
            LOG_DEBUG(kGroupLog, "{}", joined);
            table.group_log = std::move(joined);
        }
    }
    return ops;
}

}  // namespace ostrel::stage
