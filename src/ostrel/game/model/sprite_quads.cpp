/*
 * Builds the draw items for upright textured quads: image_quad works out the size and texture
 * range of a whole image and hands them to sprite_quad, which fills in the item.
 */
#include "game/model/sprite_quads.hpp"

#include "stage/texture_extent.hpp"

namespace ostrel::game {

render::DrawItem sprite_quad(render::SharedTexture texture, std::array<float, 4> rect, std::array<float, 4> uv,
                             render::Color color, render::BlendMode blend) {
    render::DrawItem item;
    item.texture = std::move(texture);
    item.corners = {{{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}}};
    item.uvs = {{{uv[0], uv[1]}, {uv[2], uv[1]}, {uv[2], uv[3]}, {uv[0], uv[3]}}};
    item.color = color;
    item.kind = render::ShaderKind::Sprite;
    item.blend = blend;
    return item;
}

render::DrawItem image_quad(render::SharedTexture texture, float x, float y, render::Color color,
                            render::BlendMode blend, float sx, float sy) {
    // The extent and size are read here because the texture is moved away below. A null texture
    // gives a zero-sized quad at (x, y).
    const auto [u, v] = texture ? stage::image_extent(*texture) : std::array<float, 2>{1, 1};
    const float w = texture ? float(texture->width) * sx : 0, h = texture ? float(texture->height) * sy : 0;
    return sprite_quad(std::move(texture), {x, y, x + w, y + h}, {0, 0, u, v}, color, blend);
}

}  // namespace ostrel::game
