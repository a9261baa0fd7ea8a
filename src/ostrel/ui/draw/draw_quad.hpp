#pragma once
// A whole texture over a canvas rectangle: the screens' solid quads (over the renderer's
// white texture) and their full-size pictures.

#include <vector>

#include "render/types.hpp"

namespace ostrel::ui {

// Appends `texture` from (x0, y0) to (x1, y1), texture coordinates (0, 0)-(1, 1), with
// the colour and blend given. Nothing for a null texture.
void append_texture_quad(std::vector<render::DrawItem>& items, const render::SharedTexture& texture, float x0,
                         float y0, float x1, float y1, const render::Color& colour,
                         render::BlendMode blend = render::BlendMode::Alpha);

}  // namespace ostrel::ui
