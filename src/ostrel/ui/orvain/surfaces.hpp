#pragma once
// The second title's off-screen surfaces: 1920 x 1080 targets that a page draws into
// before showing them, kept across frames and pages.

#include <span>
#include <string_view>

#include "render/types.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::ui {

// Makes a surface, or a pair that is made and replaced together, ready to draw into:
// each absent one is created, and all of them again when the first one's texture no
// longer has the size a 1920 x 1080 target gets at the current render scale. `labels`
// names each surface; both spans have the same length.
void prepare_surfaces(render::Renderer& renderer, std::span<render::RenderTarget> surfaces,
                      std::span<const std::string_view> labels);

}  // namespace ostrel::ui
