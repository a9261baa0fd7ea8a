#pragma once
// The general image decoder: pictures that are neither BNTX nor a JPEG our own
// baseline decoder reads, recognised by their content (PNG through libpng, every
// JPEG through libjpeg-turbo), converted to RGBA with 8 bits per channel.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::assets {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4, rows top first
};

// Pictures above this many pixels are refused: a header alone must not make us
// allocate gigabytes.
inline constexpr uint64_t kMaxGeneralImagePixels = uint64_t(1) << 26;

// Errors: "unrecognised image format", "image too large ({}x{})", and the
// libraries' own messages.
Result<RgbaImage> decode_general_image(std::span<const uint8_t> bytes);

}  // namespace ostrel::assets
