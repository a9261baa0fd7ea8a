#pragma once
// The texture coordinates that cover exactly a texture's image: the stage, the screen
// effects and the game's sprites all draw whole images through them.

#include <array>

#include "render/types.hpp"

namespace ostrel::stage {

// The image size over the GPU size (block-compressed images can be larger): (U, V);
// (1, 1) for a texture without a GPU size.
inline std::array<float, 2> image_extent(const render::GpuTexture& t) {
    const auto& d = t.texture ? t.texture->desc : gpu::TextureDesc{};
    if (d.width == 0 || d.height == 0) return {1, 1};
    return {float(t.width) / float(d.width), float(t.height) / float(d.height)};
}

}  // namespace ostrel::stage
