/*
 * Encodes in two passes: the first has no buffer and only asks libpng for the size, the second
 * writes into a vector of that size.
 */
#include "testing/png_encoder.hpp"

#include <cstring>
#include <stdexcept>

#include <png.h>

namespace ostrel::testing {

std::vector<uint8_t> encode_png(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
    png_image image;
    // libpng expects the fields not set below to be zero.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png size");
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png write");
    // The second pass stores the number of bytes really written.
    out.resize(size);
    return out;
}

}  // namespace ostrel::testing
