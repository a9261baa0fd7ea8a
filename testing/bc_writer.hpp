#pragma once
// Builds BC1, BC3, BC4 and BC7 blocks from explicit endpoints and indices, so tests
// can state the pixels a block must decode to; and encodes whole RGBA pictures as BC3.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::testing {

using Indices16 = std::array<uint8_t, 16>;

// A 5:6:5 colour from its 5-, 6- and 5-bit parts.
constexpr uint16_t rgb565(uint32_t r5, uint32_t g6, uint32_t b5) { return uint16_t((r5 << 11) | (g6 << 5) | b5); }

// Pixel i is row i / 4, column i % 4; indices are 2 bits (BC1) or 3 bits (BC4).
std::array<uint8_t, 8> bc1_block(uint16_t c0, uint16_t c1, const Indices16& indices);
std::array<uint8_t, 8> bc4_block(uint8_t v0, uint8_t v1, const Indices16& indices);
std::array<uint8_t, 16> bc3_block(uint8_t a0, uint8_t a1, const Indices16& alpha_indices, uint16_t c0, uint16_t c1,
                                  const Indices16& colour_indices);

// The fields of one BC7 block. Endpoint values are the stored (quantised) values
// without p-bits, channels red, green, blue, alpha; endpoints 2s and 2s+1 belong to
// subset s. `pbits` has one entry per endpoint, or per subset in a mode with shared
// p-bits. Anchor indices must have their top bit clear.
struct Bc7Fields {
    uint8_t mode = 6;
    uint8_t partition = 0;
    uint8_t rotation = 0;
    uint8_t index_selection = 0;
    std::array<std::array<uint8_t, 4>, 6> endpoints{};
    std::array<uint8_t, 6> pbits{};
    Indices16 indices{};
    Indices16 indices2{};
};

// Packs the fields; throws std::invalid_argument for a value that does not fit.
std::array<uint8_t, 16> bc7_block(const Bc7Fields& fields);

// A w x h RGBA picture (w and h multiples of 4) as BC3 blocks in rows, for the large
// sheets of the sample games, a quarter of their RGBA bytes: per block, alpha between its
// lowest and highest value, colour between its darkest and brightest texel that is not
// clear, each texel the nearest of the block's values.
std::vector<uint8_t> encode_bc3(std::span<const uint8_t> rgba, uint32_t w, uint32_t h);

}  // namespace ostrel::testing
