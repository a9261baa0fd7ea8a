#pragma once
// Upright textured quads of the game's layers.

#include <array>

#include "render/types.hpp"

namespace ostrel::game {

// A sprite quad over rect (left, top, right, bottom) with texture coordinates uv (left,
// top, right, bottom); corners and coordinates go top-left, top-right, bottom-right,
// bottom-left.
render::DrawItem sprite_quad(render::SharedTexture texture, std::array<float, 4> rect, std::array<float, 4> uv,
                             render::Color color, render::BlendMode blend = render::BlendMode::Alpha);

// A quad of a texture's whole image at (x, y), at its natural size times (sx, sy).
render::DrawItem image_quad(render::SharedTexture texture, float x, float y, render::Color color,
                            render::BlendMode blend = render::BlendMode::Alpha, float sx = 1.0f, float sy = 1.0f);

}  // namespace ostrel::game
