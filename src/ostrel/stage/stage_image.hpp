#pragma once
// The image record a layer shows: the shared texture and its placement in image units.
// The asset store produces these records; the stage code never changes one.

#include <array>
#include <memory>

namespace ostrel::render {
struct GpuTexture;
}

namespace ostrel::stage {

using SharedTexture = std::shared_ptr<render::GpuTexture>;

struct StageImage {
    SharedTexture texture;
    std::array<float, 2> size{};    // 640x362 image units
    std::array<float, 2> anchor{};  // the default origin is the anchor negated
    float scale = 1.0f;             // multiplies a child layer's position and scales
    bool pinned = false;            // the stage sway does not move the layer
};

}  // namespace ostrel::stage
