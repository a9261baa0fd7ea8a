/*
 * Writes a signature word, a length word and the font's words in little-endian order, with
 * everything after the signature XORed with the key.
 */
#include "testing/font_container_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ostrel::testing {

std::vector<uint8_t> write_font_container(std::span<const uint8_t> font, const format::FontContainerSettings& s,
                                          std::optional<uint32_t> declared) {
    // Rounds up, so 5 bytes take 2 words and 16 bytes of output; an empty font gives the 8-byte
    // header alone.
    const size_t groups = (font.size() + 3) / 4;
    std::vector<uint8_t> out(8 + groups * 4);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, s.signature);
    // `declared` changes this word only, never how much data follows.
    put(4, std::byteswap(declared.value_or(uint32_t(font.size()))) ^ s.key);
    for (size_t g = 0; g < groups; ++g) {
        uint8_t word[4] = {};
        // A short last word keeps its zeros, which are then XORed like data.
        std::memcpy(word, font.data() + g * 4, std::min<size_t>(4, font.size() - g * 4));
        put(8 + g * 4, (uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24) ^
                           s.key);
    }
    return out;
}

}  // namespace ostrel::testing
