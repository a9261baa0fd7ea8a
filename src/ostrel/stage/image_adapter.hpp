#pragma once
// The asset store's uploaded image as the record a layer shows. The store keeps the
// fields under the names of the image table; the stage reads them as placement:
//   texture   -> texture  (the same shared GPU texture)
//   size      -> size     (640x362 image units)
//   center    -> anchor   (a layer's default origin is the anchor negated)
//   scale     -> scale    (multiplies a child layer's position and scales)
//   attr_bit1 -> pinned   (the image-table flag that keeps the layer out of the stage sway)

#include <memory>

#include "assets/asset_store.hpp"
#include "stage/stage_image.hpp"

namespace ostrel::stage {

StageImage stage_image_of(const assets::ImageTexture& image);
// None for a missing image.
std::shared_ptr<const StageImage> shared_stage_image(const assets::SharedImage& image);

}  // namespace ostrel::stage
