#pragma once
// What binds layers to motions: a layer's 28 channel values as the defaults of a
// motion evaluation, and the numbered image variants (NAME_aa_bb) that motions and
// placements select.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "stage/stage_image.hpp"

namespace ostrel::assets {
class AssetStore;
}

namespace ostrel::game {

// A layer's values indexed by motion channel number.
inline constexpr size_t kMotionChannels = 28;
using LayerChannelValues = std::array<float, kMotionChannels>;

// The two numbers of a numbered variant's name (the fifth- and fourth-last and the
// last two characters, each as tens x 10 + units of the character codes minus '0');
// (0, 0) for a name shorter than six characters or an image without the image
// table's numbered-variant flag.
std::pair<int32_t, int32_t> variant_numbers(const assets::AssetStore& store, std::string_view name);

// The name without its numbers: the last six characters cut (empty when shorter).
std::string_view variant_base_name(std::string_view name);

// The anchor a layer places its image by: whole numbers on the first title.
std::array<float, 2> layer_anchor(const stage::StageImage& image, bool second_title);

}  // namespace ostrel::game
