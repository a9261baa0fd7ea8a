#pragma once
// Writes BNTX files: the inverse of format::parse_bntx, with linear or block-linear
// mip level 0 data in any of the readable formats.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/bntx.hpp"

namespace ostrel::testing {

struct BntxWriterTexture {
    std::string name;
    format::BntxFormat format = format::BntxFormat::Rgba8;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t mip_count = 1;
    // Linear data: blocks high x blocks wide x bytes per block bytes.
    std::vector<uint8_t> data;
    bool block_linear = false;
    // The stored block height field (log2 of the GOBs per block) of a block-linear texture.
    uint32_t block_height = 4;
    // When not 0, stored as the format code instead of the format's own code.
    uint32_t raw_format_code = 0;
};

// Lays linear rows of blocks out block-linearly: the exact inverse of the reader's
// deswizzle, padded to whole GOB blocks.
std::vector<uint8_t> swizzle_block_linear(std::span<const uint8_t> linear, uint64_t blocks_wide,
                                          uint64_t blocks_high, uint32_t bytes_per_block, uint32_t gobs_per_block);

// A whole file with the textures in order. Each BRTI block, name, mip table and data
// follow the header and pointer table.
std::vector<uint8_t> write_bntx(const std::vector<BntxWriterTexture>& textures);

// Offset of the n-th "BRTI" block of a written file (for tests that damage one field).
size_t bntx_brti_offset(std::span<const uint8_t> file, size_t n);

}  // namespace ostrel::testing
