// Deswizzling and pixel decoding of BNTX textures, split over stripes of rows.

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The geometry of one deswizzle.
struct BntxDecodeLayout {
    std::span<const uint8_t> source;
    uint64_t pitch;
    uint64_t gobs;          // GOBs stacked in one GOB block
    uint64_t gobs_per_row;  // GOB columns
    uint32_t bytes_per_block;
};

// Copies rows [row_begin, row_end) of one GOB (8 rows of 64 bytes at byte column x0
// from source offset `gob`, y0 being its first row), 16-byte run by run, zero-filling
// what lies beyond the source; `base` is row 0 of the output.
void copy_gob(const BntxDecodeLayout& l, uint8_t* base, uint64_t gob, uint64_t x0, uint64_t y0, uint64_t row_begin,
              uint64_t row_end) {
    uint8_t* dst = base + x0;
    for (uint64_t y = row_begin; y < row_end; ++y) {
        const uint64_t r = y - y0;
        const uint64_t row_at = gob + (r / 2) * 64 + (r % 2) * 16;
        for (uint64_t c = 0; c < 4 && x0 + c * 16 < l.pitch; ++c)
            copy_unit(dst + y * l.pitch + c * 16, l.source, row_at + (c / 2) * 256 + (c % 2) * 32,
                      std::min<uint64_t>(16, l.pitch - x0 - c * 16), l.bytes_per_block);
    }
}

// Outputs at least this large are written with streaming stores: they go straight to
// memory instead of first reading every destination line into the cache, which is
// what bounds a copy far larger than the cache. Smaller outputs stay cached for the
// reader that usually follows.
constexpr uint64_t kStreamingBytes = uint64_t{4} << 20;

// One GOB row: the 64 bytes of a row of a GOB lie in four 16-byte runs of its 512.
template <bool Stream>
inline void copy_gob_row(uint8_t* dst, const uint8_t* row) {
#if defined(__SSE2__)
    if constexpr (Stream) {
        for (int c = 0; c < 4; ++c)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + c * 16),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (c / 2) * 256 + (c % 2) * 32)));
        return;
    }
#endif
    std::memcpy(dst, row, 16);
    std::memcpy(dst + 16, row + 32, 16);
    std::memcpy(dst + 32, row + 256, 16);
    std::memcpy(dst + 48, row + 288, 16);
}

// Output rows [first_row, end_row), `base` being row 0, in order, four rows at a time
// where a stripe allows: the four rows of a GOB that share two pairs of adjacent
// 64-byte source lines are written together, so each source line is read once, whole,
// and the output is written as a few sequential streams. GOB columns cut by the row's
// end or reaching beyond the source take the run-by-run copy.
template <bool Stream>
void deswizzle_rows(const BntxDecodeLayout& l, uint8_t* base, uint64_t first_row, uint64_t end_row) {
    const uint64_t block_rows = 8 * l.gobs;
    const uint64_t column_bytes = l.gobs * 512;  // one GOB column of a band
    const uint64_t whole_columns = l.pitch / 64;
    for (uint64_t y = first_row; y < end_row;) {
        const uint64_t rows = y % 4 == 0 && end_row - y >= 4 ? 4 : 1;
        const uint64_t gob_at = (y / block_rows) * l.gobs_per_row * column_bytes + ((y % block_rows) / 8) * 512;
        const uint64_t in_source = range_ok(l.source.size(), gob_at, 512)
                                       ? (l.source.size() - gob_at - 512) / column_bytes + 1
                                       : 0;
        const uint64_t fast = std::min(whole_columns, in_source);
        const uint8_t* row = fast > 0 ? l.source.data() + gob_at + ((y % 8) / 2) * 64 + (y % 2) * 16 : nullptr;
        uint8_t* d = base + y * l.pitch;
        if (rows == 4) {
            for (uint64_t gx = 0; gx < fast; ++gx) {
                const uint8_t* s = row + gx * column_bytes;
                copy_gob_row<Stream>(d + gx * 64, s);
                copy_gob_row<Stream>(d + gx * 64 + l.pitch, s + 16);
                copy_gob_row<Stream>(d + gx * 64 + 2 * l.pitch, s + 64);
                copy_gob_row<Stream>(d + gx * 64 + 3 * l.pitch, s + 80);
            }
        } else {
            for (uint64_t gx = 0; gx < fast; ++gx) copy_gob_row<Stream>(d + gx * 64, row + gx * column_bytes);
        }
        for (uint64_t gx = fast; gx < l.gobs_per_row; ++gx)
            copy_gob(l, base, gob_at + gx * column_bytes, gx * 64, y - y % 8, y, y + rows);
        y += rows;
    }
#if defined(__SSE2__)
    if constexpr (Stream) _mm_sfence();  // streaming stores are seen by other threads after this
#endif
}

}  // namespace

void deswizzle_into(std::span<uint8_t> out, std::span<const uint8_t> source, uint64_t blocks_wide,
                    uint32_t bytes_per_block, uint32_t gobs_per_block) {
    const uint64_t pitch = blocks_wide * bytes_per_block;
    if (pitch == 0 || out.empty()) return;
    OSTREL_CHECK(out.size() % pitch == 0, "deswizzle output of {} bytes is not whole rows of {}", out.size(), pitch);
    const BntxDecodeLayout l{source, pitch, gobs_per_block, (pitch + 63) / 64, bytes_per_block};
    // Streaming stores need 16-byte aligned destinations.
    const bool stream = out.size() >= kStreamingBytes && pitch % 16 == 0 &&
                        reinterpret_cast<uintptr_t>(out.data()) % 16 == 0;
    par::for_each_stripe(out, pitch, [&](size_t first_row, std::span<uint8_t> stripe) {
        uint8_t* base = stripe.data() - first_row * pitch;
        const uint64_t end_row = first_row + stripe.size() / pitch;
        if (stream) deswizzle_rows<true>(l, base, first_row, end_row);
        else deswizzle_rows<false>(l, base, first_row, end_row);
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
