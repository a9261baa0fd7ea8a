// Parses a BNTX file and decodes the pixels of every texture it holds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/bntx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto textures = ostrel::format::parse_bntx(std::span<const uint8_t>(data, size));
    if (!textures) return 0;
    for (const auto& t : *textures) {
        auto pixels = ostrel::format::decode_bntx_pixels(t);
        if (t.width && t.height && pixels.size() != size_t(t.width) * t.height * 4) __builtin_trap();
    }
    return 0;
}
