/*
 * Checks a frame's dimensions, has libpng encode its rows straight to a file, and turns either
 * kind of failure into a text that names the path.
 */
#include "png_writer.hpp"

#include <png.h>

namespace host {

std::expected<void, std::string> write_png_rgba(const std::filesystem::path& path, const uint8_t* pixels,
                                                int32_t width, int32_t height, int32_t stride) {
    // Dividing the stride avoids the overflow width * 4 could have. A width of 1920 needs at least
    // 7680 bytes: 7679 / 4 is 1919 and is refused.
    if (pixels == nullptr || width <= 0 || height <= 0 || stride / 4 < width)
        return std::unexpected("cannot write " + path.string() + ": invalid frame " + std::to_string(width) +
                               "x" + std::to_string(height) + " stride " + std::to_string(stride));
    // libpng requires the structure to be zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // libpng's row stride is counted in components (bytes for 8-bit RGBA).
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, stride, nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
        return std::unexpected("cannot write " + path.string() + ": " + why);
    }
    return {};
}

}  // namespace host
