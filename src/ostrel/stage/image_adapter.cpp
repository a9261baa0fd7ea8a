/*
 * Copies the placement fields of an asset image into the stage's own record, as a value or as a
 * new shared object.
 */
#include "stage/image_adapter.hpp"

namespace ostrel::stage {

StageImage stage_image_of(const assets::ImageTexture& image) {
    return StageImage{image.texture, image.size, image.center, image.scale, image.attr_bit1};
}

std::shared_ptr<const StageImage> shared_stage_image(const assets::SharedImage& image) {
    if (!image) return nullptr;
    return std::make_shared<const StageImage>(stage_image_of(*image));
}

}  // namespace ostrel::stage
