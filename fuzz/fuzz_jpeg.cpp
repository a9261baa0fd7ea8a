// Decodes the input as a JPEG file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto img = ostrel::format::decode_jpeg(std::span<const uint8_t>(data, size));
    if (img && img->pixels.size() != size_t(img->width) * img->height * 3) __builtin_trap();
    return 0;
}
