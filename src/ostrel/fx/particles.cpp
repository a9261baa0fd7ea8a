/*
 * Turns particle states into textured quads and looks up a fixed set of gradation textures by
 * name; the two jobs share no state. The particle code only reads ages and positions, so advancing
 * them is up to the caller. It appends to the output list without clearing it, so a reused list
 * must be emptied first.
 */
#include "fx/particles.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/numeric.hpp"

namespace ostrel::fx {
namespace {

struct Rect {
    float left, top, right, bottom;
};
constexpr Rect kDots[3] = {{15, 20, 16, 21}, {78, 26, 79, 27}, {141, 21, 142, 22}};
// Every top here must stay 0: the sprite loop takes bottom as the height and reads the source from
// row 0.
constexpr Rect kSprites[3] = {{0, 0, 33, 44}, {64, 0, 96, 55}, {128, 0, 157, 45}};

}  // namespace

std::vector<ParticleQuad> fx_build_particles(const ParticleField& field, float opacity) {
    std::vector<ParticleQuad> out;
    // An upper bound, since kinds above 2 add no quad.
    out.reserve(field.dots.size() + field.sprites.size());
    fx_build_particles(field.dots, field.sprites, opacity, out);
    return out;
}

void fx_build_particles(std::span<const DotParticle> dots, std::span<const SpriteParticle> sprites, float opacity,
                        std::vector<ParticleQuad>& out) {
    for (const DotParticle& d : dots) {
        if (d.kind > 2) continue;
        const Rect& r = kDots[d.kind];
        // Opacity climbs to its peak at half the life and falls back: with life 120, age 90 gives
        // 1.5, folded to 0.5.
        float f = (d.age + d.age) / d.life;
        if (f > 1.0f) f = 2.0f - f;
        out.push_back(ParticleQuad{{r.left, r.top, r.right - r.left, r.bottom - r.top},
                                   {2.0f * d.x - 0.5f, 2.0f * d.y - 0.5f},
                                   {1.0f, 1.0f},
                                   f * (d.alpha * opacity),
                                   false});
    }
    for (const SpriteParticle& s : sprites) {
        if (s.kind > 2) continue;
        const Rect& r = kSprites[s.kind];
        const int32_t n = trunc_sat<int32_t>(s.age);
        // Ages count 60 frames a second: a sprite grows in over its first second and fades
        // over its last, blinking at 0.7 then.
        float g, b;
        // Growing in is tested first, so a sprite with a short life still spends its first 60
        // frames here, whatever time it has left.
        if (n < 60) {
            g = s.age / 60.0f;
            b = 1.0f;
        } else {
            const float left = s.life - s.age;
            if (left > 59.0f) {
                g = 1.0f;
                b = 1.0f;
            } else {
                g = std::max(left, 0.0f) / 60.0f;
                // Bit 1 of the whole-frame age flips every two frames: 268 and 269 draw at 0.7,
                // 270 and 271 at full.
                b = (n & 2) == 0 ? 0.7f : 1.0f;
            }
        }
        // The cosine narrows the sprite as it turns; a negative width means its back shows, so the
        // quad takes the absolute width and the sign becomes the mirrored flag.
        const float w = (((r.right - r.left) * s.scale) * g) * std::cos(s.spin);
        const float h = (s.scale * r.bottom) * g;
        const float aw = std::fabs(w);
        out.push_back(ParticleQuad{{r.left, 0.0f, r.right - r.left, r.bottom},
                                   {2.0f * s.x - 0.5f * aw, 2.0f * s.y - 0.5f * h},
                                   {aw, h},
                                   b * (s.alpha * opacity),
                                   w < 0});
    }
}

std::string rule_image_name(std::string_view variant_suffix, std::string_view size_code) {
    return fmt::format("alphagradation{}{}", variant_suffix, size_code);
}

std::array<std::string, 12> rule_image_names() {
    static constexpr std::string_view kVariants[2] = {"", "_inv"};
    static constexpr std::string_view kSizes[6] = {"020", "064", "080", "128", "256", "512"};
    std::array<std::string, 12> names;
    size_t i = 0;
    // Variants run in the outer loop, so index 7 is "alphagradation_inv064".
    for (auto v : kVariants)
        for (auto s : kSizes) names[i++] = rule_image_name(v, s);
    return names;
}

std::optional<std::vector<stage::SharedTexture>> resolve_rule_images(std::span<const NamedTexture> parts) {
    std::vector<stage::SharedTexture> out;
    out.reserve(12);
    // Results follow the order of the names, not of the parts, so callers can index them by
    // position.
    for (const std::string& name : rule_image_names()) {
        const NamedTexture* found = nullptr;
        for (const NamedTexture& p : parts) {
            if (p.name == name) {
                found = &p;
                break;
            }
        }
        if (!found) return std::nullopt;
        out.push_back(found->texture);
    }
    return out;
}

}  // namespace ostrel::fx
