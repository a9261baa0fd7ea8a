// Deswizzling and pixel decoding of BNTX textures, split over stripes of rows.

#include <algorithm>
#include <cstring>

#include "base/bytes.hpp"
#include "format/bc_decode.hpp"
#include "format/bntx.hpp"
#include "par/stripes.hpp"

namespace ostrel::format {

std::vector<uint8_t> deswizzle_parallel(std::span<const uint8_t> source, uint64_t blocks_wide,
                                        uint64_t blocks_high, uint32_t bytes_per_block,
                                        uint32_t gobs_per_block) {
    const uint64_t pitch = blocks_wide * bytes_per_block;
    std::vector<uint8_t> out(blocks_high * pitch);
    if (out.empty()) return out;

    const uint64_t gobs = gobs_per_block;
    const uint64_t gobs_per_row = (pitch + 63) / 64;
    const uint64_t block_rows = 8 * gobs;
    const uint64_t size = source.size();
    const uint8_t* src = source.data();

    // Copies one 16-byte unit (or the part of it inside the row); near the end of the
    // file only the blocks that are wholly present.
    auto copy_unit = [&](uint8_t* dst, uint64_t at, uint64_t len) {
        if (range_ok(size, at, len)) {
            std::memcpy(dst, src + at, len);
            return;
        }
        for (uint64_t b = 0; b < len; b += bytes_per_block)
            if (range_ok(size, at + b, bytes_per_block)) std::memcpy(dst + b, src + at + b, bytes_per_block);
    };

    // Walks GOB by GOB (512 contiguous source bytes: 8 rows of 64 bytes), so the source
    // is read in whole cache lines rather than 16 bytes per far-apart row.
    par::for_each_stripe(out, pitch, [&](size_t first_row, std::span<uint8_t> stripe) {
        const uint64_t end_row = first_row + stripe.size() / pitch;
        for (uint64_t group = first_row - first_row % 8; group < end_row; group += 8) {
            const uint64_t row_begin = std::max<uint64_t>(group, first_row);
            const uint64_t row_end = std::min<uint64_t>(group + 8, end_row);
            const uint64_t band = (group / block_rows) * gobs_per_row * gobs * 512 + ((group % block_rows) / 8) * 512;
            for (uint64_t gx = 0; gx < gobs_per_row; ++gx) {
                const uint64_t gob = band + gx * gobs * 512;
                const uint64_t x0 = gx * 64;
                const bool whole = x0 + 64 <= pitch && range_ok(size, gob, 512);
                for (uint64_t y = row_begin; y < row_end; ++y) {
                    const uint64_t r = y - group;
                    const uint64_t row_at = gob + (r / 2) * 64 + (r % 2) * 16;
                    uint8_t* dst = stripe.data() + (y - first_row) * pitch + x0;
                    if (whole) {
                        std::memcpy(dst, src + row_at, 16);
                        std::memcpy(dst + 16, src + row_at + 32, 16);
                        std::memcpy(dst + 32, src + row_at + 256, 16);
                        std::memcpy(dst + 48, src + row_at + 288, 16);
                        continue;
                    }
                    for (uint64_t c = 0; c < 4 && x0 + c * 16 < pitch; ++c)
                        copy_unit(dst + c * 16, row_at + (c / 2) * 256 + (c % 2) * 32,
                                  std::min<uint64_t>(16, pitch - x0 - c * 16));
                }
            }
        }
    });
    return out;
}

namespace {

using BlockDecoder = void (*)(const uint8_t*, uint8_t*, size_t);

// Decodes every block into a padded buffer of `channels` bytes per pixel, stripe by
// stripe of block rows, then keeps the top-left width x height pixels.
std::vector<uint8_t> decode_blocks(const BntxTexture& tex, BlockDecoder decode, uint32_t bytes_per_block,
                                   uint32_t channels) {
    const uint64_t blocks_wide = (uint64_t(tex.width) + 3) / 4;
    const uint64_t blocks_high = (uint64_t(tex.height) + 3) / 4;
    const uint64_t stride = blocks_wide * 4 * channels;
    const uint64_t unit = stride * 4;
    std::vector<uint8_t> padded(blocks_high * unit);
    const uint8_t* data = tex.data.data();
    par::for_each_stripe(padded, unit, [&](size_t first_row, std::span<uint8_t> stripe) {
        const uint64_t rows = stripe.size() / unit;
        for (uint64_t r = 0; r < rows; ++r) {
            const uint8_t* in = data + (first_row + r) * blocks_wide * bytes_per_block;
            uint8_t* out = stripe.data() + r * unit;
            for (uint64_t i = 0; i < blocks_wide; ++i) decode(in + i * bytes_per_block, out + i * 4 * channels, stride);
        }
    });
    const uint64_t row_bytes = uint64_t(tex.width) * channels;
    if (row_bytes == stride && tex.height == blocks_high * 4) return padded;
    std::vector<uint8_t> cropped(row_bytes * tex.height);
    for (uint64_t y = 0; y < tex.height; ++y)
        std::memcpy(cropped.data() + y * row_bytes, padded.data() + y * stride, row_bytes);
    return cropped;
}

std::vector<uint8_t> grey_to_rgba(const std::vector<uint8_t>& grey) {
    std::vector<uint8_t> out(grey.size() * 4);
    for (size_t i = 0; i < grey.size(); ++i) {
        const uint8_t v = grey[i];
        out[i * 4] = v, out[i * 4 + 1] = v, out[i * 4 + 2] = v, out[i * 4 + 3] = 255;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> decode_bntx_pixels(const BntxTexture& tex) {
    OSTREL_CHECK(tex.data.size() == bntx_data_length(tex.format, tex.width, tex.height),
                 "texture data of {} bytes does not match its {}x{} size", tex.data.size(), tex.width, tex.height);
    if (tex.width == 0 || tex.height == 0) return {};
    switch (tex.format) {
        case BntxFormat::Rgba8:
        case BntxFormat::Rgba8Srgb:
            return tex.data;
        case BntxFormat::R8:
            return grey_to_rgba(tex.data);
        case BntxFormat::Bc1:
        case BntxFormat::Bc1Srgb:
            return decode_blocks(tex, decode_bc1_block, 8, 4);
        case BntxFormat::Bc3:
        case BntxFormat::Bc3Srgb:
            return decode_blocks(tex, decode_bc3_block, 16, 4);
        case BntxFormat::Bc7:
        case BntxFormat::Bc7Srgb:
            return decode_blocks(tex, decode_bc7_block, 16, 4);
        case BntxFormat::Bc4:
            return grey_to_rgba(decode_blocks(tex, decode_bc4_block, 8, 1));
    }
    OSTREL_CHECK(false, "unknown texture format {}", static_cast<int>(tex.format));
    return {};
}

}  // namespace ostrel::format
