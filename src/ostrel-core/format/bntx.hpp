#pragma once
// BNTX texture containers: the list of textures of a file, with mip level 0 brought
// into linear order (the GPU's block-linear layout undone), and decoding of a
// texture's data to RGBA8 pixels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace ostrel::format {

// The texture formats the engine reads; the sRGB kinds differ from their plain twins
// only in the colour space an upload declares.
enum class BntxFormat : uint8_t {
    Rgba8 = 0,
    Rgba8Srgb = 1,
    Bc1Srgb = 2,
    Bc1 = 3,
    Bc3Srgb = 4,
    Bc3 = 5,
    Bc7Srgb = 6,
    Bc7 = 7,
    Bc4 = 8,
    R8 = 9,
};

// The format of a stored format code; nullopt for codes the engine does not read.
std::optional<BntxFormat> bntx_format_from_code(uint32_t code);
// The stored code of a format (the plain code for each kind).
uint32_t bntx_format_code(BntxFormat format);
// Width and height of one block in pixels: 1 or 4.
uint32_t bntx_block_size(BntxFormat format);
// Bytes of one block: 1, 4, 8 or 16.
uint32_t bntx_bytes_per_block(BntxFormat format);
// Bytes of linear data of a texture: blocks high x blocks wide x bytes per block.
uint64_t bntx_data_length(BntxFormat format, uint32_t width, uint32_t height);

struct BntxTexture {
    std::string name;
    // Mip level 0 in linear order: rows of blocks, block-compressed kinds still compressed.
    std::vector<uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t mip_count = 0;
    BntxFormat format = BntxFormat::Rgba8;
    // Where mip level 0 is stored in its file: the bytes from `data_offset` that bringing
    // it into linear order reads (`data_length`, cut at the file's end), how they are laid
    // out (linear rows, or block-linear with `gobs_per_block` GOBs stacked).
    uint64_t data_offset = 0;
    uint64_t data_length = 0;
    bool linear = false;
    uint32_t gobs_per_block = 1;
};

// True for at least 65 bytes starting with "BNTX".
bool is_bntx(std::span<const uint8_t> bytes);

// Every texture of a whole file, in pointer-table order.
Result<std::vector<BntxTexture>> parse_bntx(std::span<const uint8_t> bytes);
// The same list with each texture's name, size and format but no data (`data` stays
// empty): the checks are the same, nothing is copied.
Result<std::vector<BntxTexture>> parse_bntx_headers(std::span<const uint8_t> bytes);
// The texture at `index` of the pointer table, with its data.
Result<BntxTexture> parse_bntx_texture(std::span<const uint8_t> bytes, size_t index);
// A texture's data in linear order from its stored bytes (`data_length` bytes from
// `data_offset` of its file, or fewer where the file ended), the header read by
// parse_bntx_headers: what parse_bntx_texture gives from the whole file.
std::vector<uint8_t> bntx_linear_data(const BntxTexture& header, std::span<const uint8_t> stored);

// The texture's pixels as RGBA8: height rows of width x 4 bytes, top row first.
// The texture's data must have the length its format and size give (as parse_bntx
// makes it); anything else is an internal invariant failure.
std::vector<uint8_t> decode_bntx_pixels(const BntxTexture& texture);

// Undoes the block-linear layout into `out`, whole rows of blocks_wide x
// bytes_per_block bytes (as many as `out` holds): every byte is written once, as a
// block copied from `source` or as zero for a block whose source bytes lie beyond it.
// `out` may hold anything before; a length that is not whole rows is an internal
// invariant failure.
void deswizzle_into(std::span<uint8_t> out, std::span<const uint8_t> source, uint64_t blocks_wide,
                    uint32_t bytes_per_block, uint32_t gobs_per_block);

// Undoes the block-linear layout: `source` runs from mip level 0 to the end of the
// file; the result holds blocks_high rows of blocks_wide x bytes_per_block bytes.
// Blocks whose source bytes lie beyond the source stay zero.
std::vector<uint8_t> deswizzle_parallel(std::span<const uint8_t> source, uint64_t blocks_wide,
                                        uint64_t blocks_high, uint32_t bytes_per_block,
                                        uint32_t gobs_per_block);

// Source offset of byte column x of row y in a block-linear image whose rows are
// `pitch` bytes long, with `gobs_per_block` GOBs stacked in one GOB block.
inline uint64_t block_linear_offset(uint64_t x, uint64_t y, uint64_t pitch, uint64_t gobs_per_block) {
    const uint64_t gobs_per_row = (pitch + 63) / 64;
    const uint64_t block_rows = 8 * gobs_per_block;
    return (y / block_rows) * gobs_per_row * gobs_per_block * 512 + (x / 64) * gobs_per_block * 512 +
           ((y % block_rows) / 8) * 512 + ((x % 64) / 32) * 256 + ((y % 8) / 2) * 64 + ((x % 32) / 16) * 32 +
           (y % 2) * 16 + (x % 16);
}

}  // namespace ostrel::format
