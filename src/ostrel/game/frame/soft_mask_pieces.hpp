#pragma once
// A soft-masked record of the white texture cut into the part of its pixels where the mask
// is whole, drawn by the fill program without the mask, and the strips around it, which
// keep the mask: the same pixels, with the mask's distance and curve reads left out of
// most of them.

#include <vector>

#include "render/types.hpp"

namespace ostrel::game {

// Appends `item` to `out`, cut into pieces when it is an upright quad of `white` under
// the sprite program, without haze, rule or premultiplication, and with an upright soft
// mask whole inside (inner value 1) whose inside covers whole pixels of `target`; the
// clip, if any, must hold the quad. The pieces meet at whole pixels of the target.
void append_soft_mask_pieces(std::vector<render::DrawItem>& out, render::DrawItem item,
                             const render::RenderTarget& target, const render::SharedTexture& white);

}  // namespace ostrel::game
