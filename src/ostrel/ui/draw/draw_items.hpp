#pragma once
// Operations on a range of already appended draw items: how the screens fade what they
// drew and give a part its alpha and blend.

#include <cstddef>
#include <vector>

#include "render/types.hpp"

namespace ostrel::ui {

// Multiplies the alpha of items[start..] by max(factor, 0), unless `skip` is set or the
// factor is 1 or more. A factor that is not a number fades to nothing.
void fade_draw_items(bool skip, std::vector<render::DrawItem>& items, size_t start, float factor);
// Sets the alpha and the blend of items[start..].
void set_alpha_and_blend(std::vector<render::DrawItem>& items, size_t start, float alpha, render::BlendMode blend);

}  // namespace ostrel::ui
