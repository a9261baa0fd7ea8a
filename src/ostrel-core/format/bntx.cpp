/*
 * Reads the textures of a container and brings their stored data into linear order. texture_table
 * checks the file header and finds the pointer table, and read_texture turns one pointer into a
 * BntxTexture; the three public parse functions share both, so they apply the same checks to a
 * texture. bntx_linear_data does the reordering from a header and its stored bytes alone, so a
 * caller can list headers first and unpack a texture later. Sizes are worked out in 64 bits and
 * checked against the file before data is allocated.
 */
#include "format/bntx.hpp"

#include "base/bytes.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <utility>

namespace ostrel::format {

namespace {

struct FormatInfo {
    uint32_t code;
    BntxFormat format;
    uint32_t block_size;
    uint32_t bytes_per_block;
};

// info() indexes this table by enum value, so the rows must stay in the order of BntxFormat.
// Uncompressed formats count one pixel as a block.
constexpr FormatInfo kFormats[] = {
    {0x0B01, BntxFormat::Rgba8, 1, 4},  {0x0B06, BntxFormat::Rgba8Srgb, 1, 4}, {0x1A06, BntxFormat::Bc1Srgb, 4, 8},
    {0x1A01, BntxFormat::Bc1, 4, 8},    {0x1C06, BntxFormat::Bc3Srgb, 4, 16},  {0x1C01, BntxFormat::Bc3, 4, 16},
    {0x2006, BntxFormat::Bc7Srgb, 4, 16}, {0x2001, BntxFormat::Bc7, 4, 16},  {0x1D01, BntxFormat::Bc4, 4, 8},
    {0x0201, BntxFormat::R8, 1, 1},
};

const FormatInfo& info(BntxFormat format) {
    // A value outside the enum falls back to the Rgba8 row instead of reading past the table.
    return kFormats[static_cast<size_t>(format) < std::size(kFormats) ? static_cast<size_t>(format) : 0];
}

constexpr const char* kBntxTruncated = "truncated BNTX";

// Field reads of a file whose every range is checked against its length.
struct FileView {
    std::span<const uint8_t> bytes;

    Result<uint16_t> u16(uint64_t offset) const {
        if (!range_ok(bytes.size(), offset, 2)) return fail("{}", kBntxTruncated);
        return load_u16le(bytes.data() + offset);
    }
    Result<uint32_t> u32(uint64_t offset) const {
        if (!range_ok(bytes.size(), offset, 4)) return fail("{}", kBntxTruncated);
        return load_u32le(bytes.data() + offset);
    }
    Result<uint64_t> u64(uint64_t offset) const {
        if (!range_ok(bytes.size(), offset, 8)) return fail("{}", kBntxTruncated);
        return load_u64le(bytes.data() + offset);
    }
};

bool has_tag(std::span<const uint8_t> bytes, uint64_t offset, const char (&tag)[5]) {
    if (!range_ok(bytes.size(), offset, 4)) return false;
    for (int i = 0; i < 4; ++i)
        if (bytes[offset + i] != static_cast<uint8_t>(tag[i])) return false;
    return true;
}

// The texture whose block lies at `brti`; its data is brought into linear order only when
// asked for, but its range is checked either way.
Result<BntxTexture> read_texture(const FileView& file, uint64_t brti, bool with_data) {
    if (!has_tag(file.bytes, brti, "BRTI")) return fail("bad BRTI block");
    // brti is a 64-bit value from the file, but the tag check has shown that it lies inside, so
    // adding these small field offsets cannot wrap.
    const uint32_t code = TRY(file.u32(brti + 0x1C));
    const auto format = bntx_format_from_code(code);
    if (!format) return fail("unsupported BNTX format {:#x}", code);

    BntxTexture tex;
    tex.format = *format;
    tex.width = TRY(file.u32(brti + 0x24));
    tex.height = TRY(file.u32(brti + 0x28));
    const uint32_t block_height = TRY(file.u32(brti + 0x34));
    const uint16_t tile_mode = TRY(file.u16(brti + 0x12));
    const uint64_t name_offset = TRY(file.u64(brti + 0x60));
    const uint64_t mip_table = TRY(file.u64(brti + 0x70));
    const uint64_t mip0 = TRY(file.u64(mip_table));

    // A name whose length field is missing is no error; name bytes past the end are.
    if (range_ok(file.bytes.size(), name_offset, 2)) {
        const uint16_t length = load_u16le(file.bytes.data() + name_offset);
        if (!range_ok(file.bytes.size(), name_offset + 2, length)) return fail("{}", kBntxTruncated);
        tex.name = utf8::decode_lossy(file.bytes.subspan(name_offset + 2, length));
    }

    const FormatInfo& fi = info(tex.format);
    const uint64_t length = bntx_data_length(tex.format, tex.width, tex.height);
    // Data that cannot lie in the rest of the file is refused before anything is
    // allocated for it: a block-linear layout is never smaller than the linear one.
    if (!range_ok(file.bytes.size(), mip0, length)) return fail("{}", kBntxTruncated);
    tex.data_offset = mip0;
    tex.linear = tile_mode == 1;
    // The low three bits are a power of two: a field of 4 gives 16 GOBs, and the range is 1 to
    // 128.
    tex.gobs_per_block = 1u << (block_height & 7);
    if (tex.linear) {
        tex.data_length = length;
    } else {
        // Rows of GOB blocks, each 512 bytes per GOB across the row's pitch.
        const uint64_t blocks_wide = (uint64_t(tex.width) + fi.block_size - 1) / fi.block_size;
        const uint64_t blocks_high = (uint64_t(tex.height) + fi.block_size - 1) / fi.block_size;
        const uint64_t block_rows = 8 * uint64_t(tex.gobs_per_block);
        const uint64_t gobs_per_row = (blocks_wide * fi.bytes_per_block + 63) / 64;
        // Both directions round up to whole GOB blocks. A 100 x 100 Rgba8 texture with 2 GOBs per
        // block has 400-byte rows, so 7 GOBs across, and 7 block rows of 16: 7 * 7 * 2 * 512 =
        // 50176 bytes against 40000 linear.
        const uint64_t extent = (blocks_high + block_rows - 1) / block_rows * gobs_per_row * tex.gobs_per_block * 512;
        // The file may end inside that padding, so the length is cut there rather than refused.
        tex.data_length = std::min<uint64_t>(extent, file.bytes.size() - mip0);
    }
    if (with_data && length > 0)
        tex.data = bntx_linear_data(tex, file.bytes.subspan(size_t(mip0), size_t(tex.data_length)));
    tex.mip_count = TRY(file.u16(brti + 0x16));
    return tex;
}

}  // namespace

std::optional<BntxFormat> bntx_format_from_code(uint32_t code) {
    for (const FormatInfo& f : kFormats)
        if (f.code == code) return f.format;
    return std::nullopt;
}

// Each format has its own row, so Rgba8Srgb gives 0x0B06, not the 0x0B01 of Rgba8.
uint32_t bntx_format_code(BntxFormat format) { return info(format).code; }
uint32_t bntx_block_size(BntxFormat format) { return info(format).block_size; }
uint32_t bntx_bytes_per_block(BntxFormat format) { return info(format).bytes_per_block; }

uint64_t bntx_data_length(BntxFormat format, uint32_t width, uint32_t height) {
    const FormatInfo& fi = info(format);
    // A partly filled block counts as whole: 5 x 5 pixels of Bc1 take 2 x 2 blocks, or 32 bytes.
    const uint64_t blocks_wide = (uint64_t(width) + fi.block_size - 1) / fi.block_size;
    const uint64_t blocks_high = (uint64_t(height) + fi.block_size - 1) / fi.block_size;
    // At most 2^32 x 2^32 x 16 would overflow; saturate so the range check refuses it.
    const uint64_t blocks = blocks_wide * blocks_high;
    if (blocks_wide != 0 && blocks / blocks_wide != blocks_high) return UINT64_MAX;
    // The block count can fit while the byte count does not: 2^31 x 2^31 Rgba8 pixels are 2^62
    // blocks, and times 4 that would wrap to 0.
    if (blocks > UINT64_MAX / fi.bytes_per_block) return UINT64_MAX;
    return blocks * fi.bytes_per_block;
}

std::vector<uint8_t> bntx_linear_data(const BntxTexture& header, std::span<const uint8_t> stored) {
    const FormatInfo& fi = info(header.format);
    const uint64_t length = bntx_data_length(header.format, header.width, header.height);
    if (header.linear) {
        std::vector<uint8_t> out(stored.begin(), stored.begin() + size_t(std::min<uint64_t>(length, stored.size())));
        // Missing bytes at the end become zeros, so the result has the exact length that
        // decode_bntx_pixels requires. The block-linear path below zero-fills in the same way.
        out.resize(size_t(length), 0);
        return out;
    }
    const uint64_t blocks_wide = (uint64_t(header.width) + fi.block_size - 1) / fi.block_size;
    const uint64_t blocks_high = (uint64_t(header.height) + fi.block_size - 1) / fi.block_size;
    return deswizzle_parallel(stored, blocks_wide, blocks_high, fi.bytes_per_block, header.gobs_per_block);
}

// Looks at the size and first tag only; texture_table also needs the tag at 0x20, so parsing can
// still fail after this returns true.
bool is_bntx(std::span<const uint8_t> bytes) { return bytes.size() >= 65 && has_tag(bytes, 0, "BNTX"); }

namespace {

// The texture table of a whole file: its length and where it lies.
Result<std::pair<uint32_t, uint64_t>> texture_table(std::span<const uint8_t> bytes) {
    // More than 64 bytes also covers the count at 0x24 and the table offset at 0x28, which are
    // loaded without further checks.
    if (bytes.size() <= 64 || !has_tag(bytes, 0, "BNTX") || !has_tag(bytes, 0x20, "NX  "))
        return fail("not a BNTX file");
    const uint32_t count = load_u32le(bytes.data() + 0x24);
    // No textures is a valid, empty list, and the table offset is then not looked at.
    if (count == 0) return std::pair<uint32_t, uint64_t>{0, 0};
    const uint64_t table = load_u64le(bytes.data() + 0x28);
    if (!range_ok(bytes.size(), table, uint64_t(count) * 8)) return fail("{}", kBntxTruncated);
    return std::pair<uint32_t, uint64_t>{count, table};
}

Result<std::vector<BntxTexture>> read_textures(std::span<const uint8_t> bytes, bool with_data) {
    const auto [count, table] = TRY(texture_table(bytes));
    const FileView file{bytes};
    std::vector<BntxTexture> textures;
    // The table of count 8-byte pointers was shown to fit in the file, which bounds this
    // reservation. One bad texture fails the whole list.
    textures.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t brti = load_u64le(bytes.data() + table + uint64_t(i) * 8);
        textures.push_back(TRY(read_texture(file, brti, with_data)));
    }
    return textures;
}

}  // namespace

Result<std::vector<BntxTexture>> parse_bntx(std::span<const uint8_t> bytes) { return read_textures(bytes, true); }

Result<std::vector<BntxTexture>> parse_bntx_headers(std::span<const uint8_t> bytes) {
    return read_textures(bytes, false);
}

// Reads only the chosen texture, so a damaged one elsewhere in the table does not make this fail.
Result<BntxTexture> parse_bntx_texture(std::span<const uint8_t> bytes, size_t index) {
    const auto [count, table] = TRY(texture_table(bytes));
    if (index >= count) return fail("BNTX has no texture {}", index);
    return read_texture(FileView{bytes}, load_u64le(bytes.data() + table + uint64_t(index) * 8), true);
}

}  // namespace ostrel::format
