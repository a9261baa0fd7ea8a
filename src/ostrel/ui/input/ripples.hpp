#pragma once
// The touch ripples: rings that grow from where a touch landed and fade in half a second.

#include <cstdint>
#include <vector>

#include "render/types.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::ui {

class Ui;

inline constexpr uint32_t kRippleTextureSize = 128;

// The ring's RGBA texels, rows top first: white, opaque towards the rim and clear in its
// last texel.
std::vector<uint8_t> ripple_texels();
// Appends one ring per running ripple slot; the texture is made on the first call.
void draw_ripples(Ui& ui, render::Renderer& renderer, std::vector<render::DrawItem>& items);

}  // namespace ostrel::ui
