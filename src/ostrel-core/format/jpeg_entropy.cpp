/*
 * Builds the tables JpegBitReader::decode uses: codes of up to 9 bits resolve by one index, longer
 * ones by comparison with per-length limits.
 */
#include "format/jpeg_entropy.hpp"

#include <algorithm>

namespace ostrel::format {

bool build_jpeg_huffman(const uint8_t* counts, std::span<const uint8_t> symbols, JpegHuffmanTable& t) {
    constexpr unsigned kBits = kJpegLookaheadBits;
    t.symbols.assign(symbols.begin(), symbols.end());
    t.lookup.fill(0);
    t.fast_ac.fill(0);
    int32_t code = 0;
    int32_t k = 0;
    for (unsigned l = 1; l <= 16; ++l) {
        const int32_t n = counts[l - 1];
        // Codes of one length are consecutive, so one offset maps them to symbols: with counts 0,
        // 2, 1 the 3-bit code 4 gets offset -2, symbol index 2.
        t.value_offset[l] = k - code;
        for (int32_t i = 0; i < n; ++i, ++code, ++k) {
            // Testing before the fill also keeps the writes within the 512 entries.
            if (code >= (1 << l)) return false;
            if (l > kBits) continue;
            const uint8_t symbol = t.symbols[size_t(k)];
            // A code owns every index it prefixes: the 2-bit code 2 fills 256..383.
            const int32_t base = code << (kBits - l);
            const int32_t span = 1 << (kBits - l);
            std::fill_n(t.lookup.begin() + base, span, uint16_t((l << 8) | symbol));
            const unsigned run = symbol >> 4, size = symbol & 15;
            if (size == 0 || l + size > kBits) continue;
            for (int32_t j = 0; j < span; ++j) {
                const uint32_t value_bits = uint32_t(j) >> (kBits - l - size);
                const int32_t value = jpeg_extend(value_bits, size);
                t.fast_ac[size_t(base + j)] = int32_t(uint32_t(value) << 16) | int32_t(run << 8) | int32_t(l + size);
            }
        }
        t.max_code[l] = n ? code - 1 : -1;
        code <<= 1;
    }
    t.max_code[17] = INT32_MAX;
    return true;
}

}  // namespace ostrel::format
