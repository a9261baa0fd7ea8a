// Parses a BFFNT font and looks up the first glyph code it maps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/bffnt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto font = ostrel::format::parse_bffnt(std::span<const uint8_t>(data, size));
    if (font && !font->glyphs.empty() && !font->glyph(font->glyphs.front().code)) __builtin_trap();
    return 0;
}
