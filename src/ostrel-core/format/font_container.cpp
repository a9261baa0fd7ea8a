/*
 * Undoes the word-wise exclusive or of a font container and trims the result to the length its
 * header declares.
 */
#include "format/font_container.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/bytes.hpp"

namespace ostrel::format {

std::optional<std::vector<uint8_t>> unscramble_font_container(std::span<const uint8_t> bytes,
                                                              const FontContainerSettings& s) {
    if (bytes.size() < 8 || load_u32le(bytes.data()) != s.signature) return std::nullopt;
    if (bytes.size() == 8) return std::vector<uint8_t>{};
    // The key is removed before the byte swap; swapping first would mix the wrong key bytes.
    const uint32_t declared = std::byteswap(load_u32le(bytes.data() + 4) ^ s.key);
    const std::span<const uint8_t> payload = bytes.subspan(8);
    const size_t groups = (payload.size() + 3) / 4;
    std::vector<uint8_t> out(groups * 4);
    for (size_t g = 0; g < groups; ++g) {
        uint8_t word[4] = {};
        // A short last word is padded with zeros: 5 payload bytes make 2 groups and 8 output
        // bytes.
        std::memcpy(word, payload.data() + g * 4, std::min<size_t>(4, payload.size() - g * 4));
        const uint32_t v = load_u32le(word) ^ s.key;
        for (int i = 0; i < 4; ++i) out[g * 4 + i] = uint8_t(v >> (8 * i));
    }
    // Only ever shrinks, so an oversized declared length cannot enlarge the output.
    out.resize(std::min<size_t>(declared, out.size()));
    return out;
}

}  // namespace ostrel::format
