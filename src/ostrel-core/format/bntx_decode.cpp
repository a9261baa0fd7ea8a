// Deswizzling and pixel decoding of BNTX textures, split over stripes of rows.

#include <algorithm>
#include <cstring>

#include "base/bytes.hpp"
#include "format/bc_decode.hpp"
#include "format/bntx.hpp"
#include "par/stripes.hpp"

namespace ostrel::format {

namespace {

// Copies the 16-byte unit at source offset `at` (or the first `len` bytes of it, at the
// end of a row) to `dst`; blocks not wholly inside the source are written as zeros.
void copy_unit(uint8_t* dst, std::span<const uint8_t> source, uint64_t at, uint64_t len, uint32_t bytes_per_block) {
    if (range_ok(source.size(), at, len)) {
        std::memcpy(dst, source.data() + at, len);
        return;
    }
    for (uint64_t b = 0; b < len; b += bytes_per_block) {
        if (range_ok(source.size(), at + b, bytes_per_block))
            std::memcpy(dst + b, source.data() + at + b, bytes_per_block);
        else
            std::memset(dst + b, 0, bytes_per_block);
    }
}

// One GOB row: the 64 bytes of a row of a GOB lie in four 16-byte runs of its 512.
inline void copy_gob_row(uint8_t* dst, const uint8_t* row) {
    std::memcpy(dst, row, 16);
    std::memcpy(dst + 16, row + 32, 16);
    std::memcpy(dst + 32, row + 256, 16);
    std::memcpy(dst + 48, row + 288, 16);
}

// The geometry of one deswizzle.
struct Layout {
    std::span<const uint8_t> source;
    uint64_t pitch;
    uint64_t gobs;          // GOBs stacked in one GOB block
    uint64_t gobs_per_row;  // GOB columns
    uint32_t bytes_per_block;
};

// Copies rows [row_begin, row_end) of one GOB (8 rows of 64 bytes at byte column x0
// from source offset `gob`, y0 being its first row); `base` is row 0 of the output.
void copy_gob(const Layout& l, uint8_t* base, uint64_t gob, uint64_t x0, uint64_t y0, uint64_t row_begin,
              uint64_t row_end) {
    uint8_t* dst = base + x0;
    if (x0 + 64 <= l.pitch && range_ok(l.source.size(), gob, 512)) {
        const uint8_t* s = l.source.data() + gob;
        for (uint64_t y = row_begin; y < row_end; ++y) {
            const uint64_t r = y - y0;
            copy_gob_row(dst + y * l.pitch, s + (r / 2) * 64 + (r % 2) * 16);
        }
        return;
    }
    for (uint64_t y = row_begin; y < row_end; ++y) {
        const uint64_t r = y - y0;
        const uint64_t row_at = gob + (r / 2) * 64 + (r % 2) * 16;
        for (uint64_t c = 0; c < 4 && x0 + c * 16 < l.pitch; ++c)
            copy_unit(dst + y * l.pitch + c * 16, l.source, row_at + (c / 2) * 256 + (c % 2) * 32,
                      std::min<uint64_t>(16, l.pitch - x0 - c * 16), l.bytes_per_block);
    }
}

// Output rows [first_row, end_row), `base` being row 0. Walks each band of GOB blocks
// a few GOB columns at a time, GOB row by GOB row down the band: the source streams in
// once, in a few sequential runs (a GOB block's GOBs are contiguous), and each output
// row takes whole runs of 4 x 64 bytes.
constexpr uint64_t kColumnsAtOnce = 4;

void deswizzle_rows(const Layout& l, uint8_t* base, uint64_t first_row, uint64_t end_row) {
    const uint64_t block_rows = 8 * l.gobs;
    for (uint64_t band = first_row - first_row % block_rows; band < end_row; band += block_rows) {
        const uint64_t band_at = (band / block_rows) * l.gobs_per_row * l.gobs * 512;
        const uint64_t g_begin = first_row > band ? (first_row - band) / 8 : 0;
        const uint64_t g_end = std::min<uint64_t>(l.gobs, (end_row - band + 7) / 8);
        for (uint64_t gx0 = 0; gx0 < l.gobs_per_row; gx0 += kColumnsAtOnce)
            for (uint64_t g = g_begin; g < g_end; ++g) {
                const uint64_t y0 = band + g * 8;
                for (uint64_t gx = gx0; gx < std::min(gx0 + kColumnsAtOnce, l.gobs_per_row); ++gx)
                    copy_gob(l, base, band_at + (gx * l.gobs + g) * 512, gx * 64, y0,
                             std::max<uint64_t>(y0, first_row), std::min<uint64_t>(y0 + 8, end_row));
            }
    }
}

}  // namespace

void deswizzle_into(std::span<uint8_t> out, std::span<const uint8_t> source, uint64_t blocks_wide,
                    uint32_t bytes_per_block, uint32_t gobs_per_block) {
    const uint64_t pitch = blocks_wide * bytes_per_block;
    if (pitch == 0 || out.empty()) return;
    OSTREL_CHECK(out.size() % pitch == 0, "deswizzle output of {} bytes is not whole rows of {}", out.size(), pitch);
    const Layout l{source, pitch, gobs_per_block, (pitch + 63) / 64, bytes_per_block};
    par::for_each_stripe(out, pitch, [&](size_t first_row, std::span<uint8_t> stripe) {
        deswizzle_rows(l, stripe.data() - first_row * pitch, first_row, first_row + stripe.size() / pitch);
    });
}

std::vector<uint8_t> deswizzle_parallel(std::span<const uint8_t> source, uint64_t blocks_wide,
                                        uint64_t blocks_high, uint32_t bytes_per_block,
                                        uint32_t gobs_per_block) {
    std::vector<uint8_t> out = large_zeroed_bytes(blocks_high * blocks_wide * bytes_per_block);
    deswizzle_into(out, source, blocks_wide, bytes_per_block, gobs_per_block);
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
    std::vector<uint8_t> padded = large_zeroed_bytes(blocks_high * unit);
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
