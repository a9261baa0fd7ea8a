#include "fx/screen_effect.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "render/renderer.hpp"
#include "stage/texture_extent.hpp"

namespace ostrel::fx {
namespace {

using render::BlendMode;
using render::DrawItem;
using render::Quad;

// The 640x448 layout space on the 1920x1080 screen.
constexpr float kLayoutX = 3.0f;
constexpr float kLayoutY = 2.4107143f;
// pi / 32768 and pi / 180 to the precision the effects use.
constexpr float kRawAngle = 3.1415927f / 32768.0f;
constexpr float kDegToRad = 0.017453292f;
constexpr size_t kNoteSlots = 50;
constexpr size_t kFocusLineSlots = 20;

std::array<float, 2> gpu_size_of(const render::GpuTexture& t) {
    const auto& d = t.texture ? t.texture->desc : gpu::TextureDesc{};
    if (d.width == 0 || d.height == 0) return {float(t.width), float(t.height)};
    return {float(d.width), float(d.height)};
}

DrawItem quad_item(const render::SharedTexture& tex, const Quad& corners, const Quad& uvs, float alpha,
                   BlendMode blend) {
    DrawItem d;
    d.texture = tex;
    d.corners = corners;
    d.uvs = uvs;
    d.color = {1, 1, 1, alpha};
    d.blend = blend;
    return d;
}

// A line from (x, y) along a raw angle, of length `len` and width `wid` in layout units.
Quad line_corners(float x, float y, int16_t raw, float len, float wid) {
    const float t = float(raw) * kRawAngle;
    const float c = std::cos(t), s = std::sin(t);
    const std::array<std::array<float, 2>, 4> pts{{{x, y},
                                                   {x + len * c, y + len * s},
                                                   {x + len * c - wid * s, y + len * s + wid * c},
                                                   {x - wid * s, y + wid * c}}};
    Quad q{};
    for (size_t i = 0; i < 4; ++i) q[i] = {pts[i][0] * kLayoutX, pts[i][1] * kLayoutY};
    return q;
}

bool angle_in(int16_t a, int lo, int hi) { return a >= lo && a <= hi; }
// 27001..32767 or -32768..-27001 and the like: near the horizontal pointing left.
bool angle_outside(int16_t a, int limit) { return a >= limit || a <= -limit; }

// Length factor, half width and atlas strip of a first-title line of a sub-kind. The
// factors of sub-kinds without their own keep the previous line's of the frame.
struct LineLook {
    std::optional<float> f, w;
    std::array<float, 4> rect;  // texel corners x0, y0, x1, y1
};
LineLook line_look(int16_t kind, int16_t a) {
    constexpr std::array<float, 4> kPlain{0, 0, 960, 2};
    constexpr float kHalf = 0.4148148f;
    switch (kind) {
        case 7: return {2.0f / 3.0f, 0.2074074f, {0, 40, 960, 42}};
        case 18:
            if (angle_outside(a, 21001)) return {0.4333333f, kHalf, {850, 120, 1810, 122}};
            return {std::nullopt, std::nullopt, {850, 120, 1810, 122}};
        case 9: return {0.5f, kHalf, kPlain};
        case 10: return {0.5f, kHalf, {0, 30, 960, 32}};
        case 13:
        case 19: return {0.4f, kHalf, kPlain};
        case 15:
        case 16:
        case 17: return {0.6f, kHalf, kPlain};
        case 28:
        case 29:
        case 30:
        case 31: return {0.5333333f, kHalf, kPlain};
        case 21:
        case 22:
        case 23:
            if (angle_in(a, -7999, -1)) return {0.4f, kHalf, kPlain};
            break;
        case 8:
            if (angle_in(a, -7999, 7999)) return {1.0f / 6.0f, kHalf, kPlain};
            if (angle_outside(a, 27001)) return {0.4f, kHalf, kPlain};
            break;
        case 20:
            if (angle_in(a, -7999, 7999)) return {0.4f, kHalf, kPlain};
            break;
        case 26:
        case 27:
            if (angle_in(a, -7999, 7999)) return {0.6f, kHalf, kPlain};
            break;
        case 32:
            if (angle_outside(a, 27001)) return {0.5333333f, kHalf, kPlain};
            break;
        case 6: return {std::nullopt, std::nullopt, {0, 10, 960, 12}};
        default: break;
    }
    return {std::nullopt, std::nullopt, kPlain};
}

// The noise frame rates of variants 11..32 on the second title.
constexpr std::array<uint32_t, 22> kNoiseRates{9, 9, 3, 3, 3, 3, 3, 3, 3, 3, 6, 6, 3, 3, 3, 3, 3, 3, 3, 3, 6, 6};

// One lane of the noise offset hash, 0..1.
float noise_lane(uint32_t seed, uint32_t k) {
    uint32_t v = seed ^ k;
    v ^= v >> 15;
    v = wrap_mul<uint32_t>(v, 0x2C1B3C6Du);
    v ^= v >> 12;
    return float(v & 0xFFFF) / 65535.0f;
}

render::Color tint_of(uint32_t argb) {
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}

// The texels (u0, v0)-(u1, v1) of a texture over the rectangle (x0, y0)-(x1, y1), tinted.
DrawItem tinted_piece(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                      const render::SharedTexture& texture, const render::Color& tint, BlendMode blend) {
    DrawItem d = quad_item(texture, Quad{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}},
                           Quad{{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}, 0, blend);
    d.color = tint;
    return d;
}

// A focus channel's picture into `out` (room for three), the count returned: the scene
// moved by the channel's offset, and unmoved in the strips the move uncovers. The pieces
// share their edges, so each pixel is drawn once, as when the moved copy was drawn over an
// unmoved one.
size_t channel_pieces(const std::array<float, 2>& offset, const render::RenderTarget& scene,
                      const render::Color& tint, BlendMode blend, std::span<DrawItem> out) {
    const float w = scene.logical_width, h = scene.logical_height;
    const float dx = offset[0], dy = offset[1];
    auto still = [&](float x0, float y0, float x1, float y1) {
        return tinted_piece(x0, y0, x1, y1, x0 / w, y0 / h, x1 / w, y1 / h, scene.texture, tint, blend);
    };
    size_t n = 0;
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        out[n++] = still(0, 0, w, h);  // a copy without a place draws nothing
        return n;
    }
    out[n++] = tinted_piece(dx, dy, w + dx, h + dy, 0, 0, 1, 1, scene.texture, tint, blend);
    if (dx > 0) out[n++] = still(0, 0, dx, h);
    if (dx < 0) out[n++] = still(w + dx, 0, w, h);
    const float left = std::max(dx, 0.0f), right = std::min(w + dx, w);
    if (dy > 0 && right > left) out[n++] = still(left, 0, right, dy);
    if (dy < 0 && right > left) out[n++] = still(left, h + dy, right, h);
    return n;
}

// The channel offsets (logical units) as whole pixels of the scene, red, green, blue;
// none unless each lies within 1/4096 pixel of a whole one, where a moved copy of the
// scene samples each texel at its centre and its pieces' edges fall between pixels. An
// offset that is not a number is no move, as its copy draws nothing.
std::optional<render::ChannelShifts> whole_pixel_shifts(const std::array<std::array<float, 2>, 3>& offsets,
                                                        const render::RenderTarget& scene) {
    const std::array<float, 2> k{float(scene.texture->width) / scene.logical_width,
                                 float(scene.texture->height) / scene.logical_height};
    constexpr float kNear = 1.0f / 4096.0f;
    constexpr float kLimit = 65536.0f;
    render::ChannelShifts out{};
    for (size_t ch = 0; ch < 3; ++ch) {
        if (!std::isfinite(offsets[ch][0]) || !std::isfinite(offsets[ch][1])) continue;
        for (size_t axis = 0; axis < 2; ++axis) {
            const float px = offsets[ch][axis] * k[axis];
            const float whole = std::round(px);
            if (!(std::fabs(px - whole) <= kNear) || std::fabs(whole) > kLimit) return std::nullopt;
            out[ch][axis] = int32_t(whole);
        }
    }
    return out;
}

// The layer-blend record that lays the channels over the whole scene.
DrawItem overlay_of(const render::RenderTarget& channels, float strength) {
    const float w = channels.logical_width, h = channels.logical_height;
    DrawItem over = tinted_piece(0, 0, w, h, 0, 0, 1, 1, channels.texture, {1, 1, 1, strength}, BlendMode::Opaque);
    over.blend = render::ps_blend(render::PsBlendOp::Overlay);
    return over;
}

}  // namespace

void screen_effect_set_kind(ScreenEffect& e, int32_t kind, int32_t frames) {
    const float s = frames > 0 ? 1.0f / float(frames) : 1.0f;
    auto start = [&] {
        e.state = 1;
        e.kind = uint32_t(kind);
        e.progress = 0;
        e.speed = s;
    };
    auto free_slots = [&](size_t n) {
        for (size_t i = 0; i < n && i < e.particles.size(); ++i) e.particles[i].sub_kind = -1;
    };
    auto set_rate = [&] { e.rate = kind == 3 ? 0.1f : 0.05f; };
    const bool running_same = e.state == 2 && e.kind == uint32_t(kind);
    if (is_second_title() && kind > 0) {
        if (kind > 4) return;
        if (running_same) {
            if (kind == 2 || kind == 3) set_rate();
            return;
        }
        start();
        if (kind == 4) {
            free_slots(kFocusLineSlots);
        } else {
            free_slots(kNoteSlots);
            set_rate();
        }
        return;
    }
    if (kind == 0) {
        if (frames <= 0) {
            e.turn_off();
        } else {
            e.state = 3;
            e.speed = s;
        }
    } else if (kind >= 4 && kind <= 33) {
        if (running_same) return;
        start();
        for (EffectParticle& p : e.particles) p = EffectParticle{};
        e.elapsed_frames = 0;
        e.spawn_frames = 0;
    } else if (kind >= 1 && kind <= 3) {
        start();
        free_slots(kNoteSlots);
        set_rate();
    }
}

std::vector<DrawItem> screen_effect_items(const ScreenEffect& e, const EffectParts& parts) {
    std::vector<DrawItem> out;
    const float p = e.progress;
    auto drawn = [](const EffectParticle& q) { return q.alpha > 0 && q.sub_kind >= 0; };
    if (e.kind >= 1 && e.kind <= 3) {
        static constexpr std::array<std::array<float, 2>, 3> kCells{{{563, 187}, {225, 112}, {225, 150}}};
        for (size_t i = 0; i < kNoteSlots && i < e.particles.size(); ++i) {
            const EffectParticle& q = e.particles[i];
            if (!drawn(q) || q.sub_kind > 2) continue;
            const auto& tex = parts[size_t(q.sub_kind)];
            if (!tex) continue;
            const auto [cw, ch] = kCells[size_t(q.sub_kind)];
            const auto [tw, th] = gpu_size_of(*tex);
            const float X = q.x * kLayoutX, Y = q.y * kLayoutY;
            const float u0 = float(q.frame) * cw / tw, u1 = float(q.frame + 1) * cw / tw, v1 = ch / th;
            out.push_back(quad_item(tex, Quad{{{X, Y}, {X + cw, Y}, {X + cw, Y + ch}, {X, Y + ch}}},
                                    Quad{{{u0, 0}, {u1, 0}, {u1, v1}, {u0, v1}}}, std::max(q.alpha * p, 0.0f),
                                    BlendMode::Alpha));
        }
        return out;
    }
    const auto& line = parts[3];
    if (!line || e.kind < 4 || e.kind > 33) return out;
    if (is_second_title()) {
        if (e.kind != 4) return out;
        const auto [eu, ev] = stage::image_extent(*line);
        for (size_t i = 0; i < kFocusLineSlots && i < e.particles.size(); ++i) {
            const EffectParticle& q = e.particles[i];
            if (!drawn(q)) continue;
            out.push_back(quad_item(line, line_corners(q.x, q.y, q.angle, 320.0f, 0.8296296f),
                                    Quad{{{0, 0}, {eu, 0}, {eu, ev}, {0, ev}}}, q.alpha * p, BlendMode::Add));
        }
        return out;
    }
    const auto [tw, th] = gpu_size_of(*line);
    float f = 1.0f / 3.0f, w = 0.4148148f;  // the frame's current line look
    for (const EffectParticle& q : e.particles) {
        if (!drawn(q)) continue;
        const LineLook look = line_look(q.sub_kind, q.angle);
        if (look.f) f = *look.f;
        if (look.w) w = *look.w;
        const auto& r = look.rect;
        out.push_back(quad_item(line, line_corners(q.x, q.y, q.angle, 960.0f * f, 2.0f * w),
                                Quad{{{r[0] / tw, r[1] / th}, {r[2] / tw, r[1] / th}, {r[2] / tw, r[3] / th},
                                      {r[0] / tw, r[3] / th}}},
                                q.alpha * p, BlendMode::Alpha));
    }
    return out;
}

std::optional<DrawItem> noise_layer_item(const stage::LayerTable& table) {
    if (!table.noise_textures) return std::nullopt;
    const stage::LayerRecord* layer = nullptr;
    for (const auto& r : table.records)
        if (r && r->layer_kind == 1 && !r->pending_show) {
            layer = &*r;
            break;
        }
    if (!layer) return std::nullopt;
    const int32_t n = layer->noise_variant;
    const auto& tex = n % 10 == 2 ? table.noise_textures->second : table.noise_textures->first;
    if (!tex) return std::nullopt;
    uint32_t f;
    std::array<float, 2> span;
    float e;
    if (is_second_title()) {
        const uint32_t r = (n >= 11 && n <= 32) ? kNoiseRates[size_t(n - 11)] : 3;
        f = table.frame_counter / r;
        span = {896, 504};
        e = 0.9375f;
    } else {
        f = n <= 2 ? table.frame_counter / 3 : table.frame_counter;
        span = {320, 180};
        e = 0.6f;
    }
    const uint32_t seed = wrap_mul<uint32_t>(f, 0x9E3779B9u);
    const float ox = -noise_lane(seed, 0x85EBCA6Bu) * span[0] / 2;
    const float oy = -noise_lane(seed, 0x0BD794D6u) * span[1] / 2;
    const float w = 2 * e * float(tex->width), h = 2 * e * float(tex->height);
    const auto [u1, v1] = stage::image_extent(*tex);
    const float ua = (f & 1) ? u1 : 0, ub = (f & 1) ? 0 : u1;
    return quad_item(tex, Quad{{{ox, oy}, {ox + w, oy}, {ox + w, oy + h}, {ox, oy + h}}},
                     Quad{{{ua, 0}, {ub, 0}, {ub, v1}, {ua, v1}}}, 1.0f, BlendMode::Alpha);
}

std::array<render::Color, 3> focus_tints(float value) {
    const int32_t i = trunc_sat<int32_t>(value);
    const uint32_t u = uint32_t(i);
    return {tint_of(wrap_add<uint32_t>(0xFFFF0000u, wrap_mul<uint32_t>(u, 0x10000u))),
            tint_of(wrap_add<uint32_t>(0xFF00FF00u, wrap_mul<uint32_t>(u, 0x100u))),
            tint_of(wrap_add<uint32_t>(0xFF0000FFu, u))};
}

bool focus_effect_shown(const FocusEffect& focus) {
    return (focus.kind == 4 || focus.kind == 5) && focus.strength > 0;
}

std::optional<FocusOverlay> draw_focus_channels(FocusEffect& focus, const TransitionClock& tr,
                                                render::Renderer& renderer, render::FrameEncoder& encoder,
                                                const render::RenderTarget& scene, const render::RenderTarget& blur,
                                                std::optional<std::array<render::RenderTarget, 2>>& ghosts,
                                                const render::RenderTarget* spare, bool scene_opaque) {
    if (!focus_effect_shown(focus)) return std::nullopt;
    if (!ghosts)
        ghosts = std::array<render::RenderTarget, 2>{renderer.create_render_target(1920, 1080, "ghost frame"),
                                                     renderer.create_render_target(1920, 1080, "ghost channels")};
    const render::RenderTarget& channels = (*ghosts)[1];
    float v;
    if (tr.state == 2) {
        v = focus.target;
        focus.previous = focus.target;
    } else {
        const float t = tr.duration > 0 ? std::clamp(tr.elapsed / tr.duration, 0.0f, 1.0f) : 1.0f;
        v = focus.previous + t * (focus.target - focus.previous);
    }
    const float w = scene.logical_width, h = scene.logical_height;
    const float k = focus.offset_factor * w / 960.0f;
    const float a = focus.angle * kDegToRad;
    constexpr float kPi = 3.1415927f;
    const std::array<std::array<float, 2>, 3> offsets{{{k * std::cos(a), -k * std::sin(a)},
                                                       {k * std::cos(a + kPi), -k * std::sin(a + kPi)},
                                                       {2 * k * std::cos(a + kPi), -2 * k * std::sin(a + kPi)}}};
    const auto tints = focus_tints(v);
    // Tint ch keeps colour channel ch alone, at full alpha.
    const bool own_channels = std::ranges::all_of(std::array{0, 1, 2}, [&](int ch) {
        const render::Color& t = tints[size_t(ch)];
        return t[3] == 1.0f && t[size_t((ch + 1) % 3)] == 0.0f && t[size_t((ch + 2) % 3)] == 0.0f;
    });
    const render::Color map_tint{tints[0][0], tints[1][1], tints[2][2], 1};
    if (spare && scene_opaque && own_channels) {
        if (const std::optional<render::ChannelShifts> shifts = whole_pixel_shifts(offsets, scene)) {
            // The channels' pixels are the scene's, each colour channel moved and tinted
            // twice: the overlay reads them from the scene through the map of both draws.
            const render::GpuTexture& map = renderer.tint_map(encoder, map_tint, 2);
            return FocusOverlay{overlay_of(scene, focus.strength), &map, *shifts};
        }
        // Each picture's colour channel lies where the plain order puts it, and the others'
        // draws add zero to it: one picture of the three, whose draw of their tints into the
        // channels the overlay reads through that draw's colour map.
        std::array<DrawItem, 9> pieces;
        size_t n = 0;
        for (size_t ch = 0; ch < 3; ++ch)
            n += channel_pieces(offsets[ch], scene, tints[ch], ch == 0 ? BlendMode::Opaque : BlendMode::Add,
                                std::span(pieces).subspan(n, 3));
        std::optional<render::Color> clear = render::Color{0, 0, 0, 0};
        renderer.draw_items(encoder, blur, clear, std::span(pieces.data(), n));
        const render::GpuTexture& map = renderer.tint_map(encoder, map_tint);
        return FocusOverlay{overlay_of(blur, focus.strength), &map, std::nullopt};
    }
    using Scratch = std::array<const render::RenderTarget*, 3>;
    const Scratch scratch = spare ? Scratch{&blur, &(*ghosts)[0], spare} : Scratch{&blur, &blur, &blur};
    // The channel pictures waiting to join the channels; the first replaces, the others add.
    std::array<DrawItem, 3> laid;
    size_t waiting = 0;
    for (size_t ch = 0; ch < 3; ++ch) {
        // The channel's picture; its target is cleared first only so that its last picture
        // is not loaded.
        const render::Color& tint = tints[ch];
        std::array<DrawItem, 3> pieces;
        const size_t n = channel_pieces(offsets[ch], scene, tint, BlendMode::Opaque, pieces);
        const render::RenderTarget& picture = *scratch[ch];
        std::optional<render::Color> clear = render::Color{0, 0, 0, 0};
        renderer.draw_items(encoder, picture, clear, std::span(pieces.data(), n));
        laid[waiting++] = tinted_piece(0, 0, w, h, 0, 0, 1, 1, picture.texture, tint,
                                       ch == 0 ? BlendMode::Opaque : BlendMode::Add);
        // The pictures join the channels before their scratch target is drawn again.
        if (ch + 1 < scratch.size() && scratch[ch + 1] != scratch[ch]) continue;
        // With the first channel, which covers the target, the channels start anew.
        std::optional<render::Color> start;
        if (ch + 1 == waiting) start = render::Color{0, 0, 0, 0};
        renderer.draw_items(encoder, channels, start, std::span(laid.data(), waiting));
        waiting = 0;
    }
    return FocusOverlay{overlay_of(channels, focus.strength), nullptr, std::nullopt};
}

}  // namespace ostrel::fx
