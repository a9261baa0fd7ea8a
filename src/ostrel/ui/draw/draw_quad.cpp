/*
 * Turns a texture and a rectangle into one sprite item at the end of the draw list.
 */
#include "ui/draw/draw_quad.hpp"

namespace ostrel::ui {

void append_texture_quad(std::vector<render::DrawItem>& items, const render::SharedTexture& texture, float x0,
                         float y0, float x1, float y1, const render::Color& colour, render::BlendMode blend) {
    if (!texture) return;
    render::DrawItem& item = items.emplace_back();
    item.texture = texture;
    // Corners and texture coordinates go round in the same order; changing one alone would mirror
    // or twist the picture.
    item.corners = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    item.color = colour;
    item.kind = render::ShaderKind::Sprite;
    item.blend = blend;
}

}  // namespace ostrel::ui
