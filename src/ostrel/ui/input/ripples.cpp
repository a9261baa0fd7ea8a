/*
 * Draws the rings that spread from each press. One white texture, its shape held in the alpha
 * channel, is built when a ripple first needs it and kept in the draw cache. Each active slot then
 * becomes a quad centred on its press point, sized and faded by the slot's age.
 */
#include "ui/input/ripples.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "render/renderer.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"

namespace ostrel::ui {
namespace {

constexpr float kMaxRadius = 48.0f;
constexpr float kRippleAlpha = 0.5f;

}  // namespace

std::vector<uint8_t> ripple_texels() {
    constexpr uint32_t n = kRippleTextureSize;
    constexpr float half = float(n) / 2;
    std::vector<uint8_t> texels(size_t(n) * n * 4);
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            const float dx = float(i) + 0.5f - half, dy = float(j) + 0.5f - half;
            const float d = std::sqrt(dx * dx + dy * dy) / half;
            // Opacity rises from the centre to the rim, 0.5 halfway out, and the second factor
            // softens the last texel so the edge is not jagged.
            const float a = std::min(d, 1.0f) * std::min(1.0f, std::max(0.0f, (1.0f - d) * half));
            uint8_t* t = &texels[(size_t(j) * n + i) * 4];
            t[0] = t[1] = t[2] = 255;
            t[3] = uint8_t(std::clamp(round_sat<int32_t>(a * 255.0f), 0, 255));
        }
    return texels;
}

void draw_ripples(Ui& ui, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    bool any = false;
    for (const RippleSlot& slot : ui.pointing.ripples) any = any || slot.active != 0;
    if (!any) return;
    if (!ui.draw_cache.ripple_texture) {
        const std::vector<uint8_t> texels = ripple_texels();
        ui.draw_cache.ripple_texture = renderer.create_texture(kRippleTextureSize, kRippleTextureSize,
                                                               {render::PixelKind::Rgba8, texels}, "ripple");
    }
    for (const RippleSlot& slot : ui.pointing.ripples) {
        if (slot.active == 0) continue;
        // A ripple finishes at age 0.5. At age 0.25, u is 0.5, the fade 0.75 and the radius 0.875
        // × 48 = 42, so growth is fast first and slow later.
        const float u = std::min(2.0f * slot.age, 1.0f);
        const float fade = 1.0f - u * u;
        if (!(fade > 0.0f)) continue;
        const float e = u - 1.0f;
        const float r = (e * e * e + 1.0f) * kMaxRadius;
        if (!(r > 0.0f)) continue;
        append_texture_quad(items, ui.draw_cache.ripple_texture, slot.x - r, slot.y - r, slot.x + r, slot.y + r,
                            {1, 1, 1, fade * kRippleAlpha});
    }
}

}  // namespace ostrel::ui
