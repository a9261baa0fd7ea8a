/*
 * Writes a texture container by appending each part and storing its offset in a slot reserved
 * earlier. The header leads to a table of texture offsets, each texture block leads to its name
 * and its mip table, and that table leads to the pixels. Callers supply pixels in plain row order;
 * block-linear textures are rearranged on the way in. bntx_brti_offset finds a texture block again
 * in the finished bytes.
 */
#include "testing/bntx_writer.hpp"

#include <cstring>
#include <stdexcept>

#include "testing/byte_writer.hpp"

namespace ostrel::testing {

std::vector<uint8_t> swizzle_block_linear(std::span<const uint8_t> linear, uint64_t blocks_wide,
                                          uint64_t blocks_high, uint32_t bytes_per_block, uint32_t gobs_per_block) {
    const uint64_t pitch = blocks_wide * bytes_per_block;
    if (linear.size() != pitch * blocks_high) throw std::invalid_argument("linear data of the wrong size");
    // A GOB is 64 bytes wide and 8 rows high, 512 bytes. A pitch of 100 and 20 rows with 2 GOBs
    // per block need 2 GOBs across and 2 bands of 16 rows: 2 * 2 * 2 * 512 = 4096 bytes, where
    // those not covered by the picture stay zero.
    const uint64_t gobs_per_row = (pitch + 63) / 64;
    const uint64_t block_rows = 8ull * gobs_per_block;
    const uint64_t bands = (blocks_high + block_rows - 1) / block_rows;
    std::vector<uint8_t> out(bands * gobs_per_row * gobs_per_block * 512);
    for (uint64_t y = 0; y < blocks_high; ++y)
        for (uint64_t x = 0; x < pitch; ++x)
            out[format::block_linear_offset(x, y, pitch, gobs_per_block)] = linear[y * pitch + x];
    return out;
}

std::vector<uint8_t> write_bntx(const std::vector<BntxWriterTexture>& textures) {
    std::vector<uint8_t> out(0x40);
    ByteWriter w(out);
    std::memcpy(out.data(), "BNTX", 4);
    std::memcpy(out.data() + 0x20, "NX  ", 4);
    w.u32_at(0x24, uint32_t(textures.size()));
    const size_t table = out.size();
    w.u64_at(0x28, table);
    out.resize(table + 8 * textures.size() + (textures.empty() ? 8 : 0));
    for (size_t i = 0; i < textures.size(); ++i) {
        const BntxWriterTexture& t = textures[i];
        w.align(8);
        const size_t brti = out.size();
        w.u64_at(table + 8 * i, brti);
        out.resize(brti + 0x80);
        std::memcpy(out.data() + brti, "BRTI", 4);
        w.u16_at(brti + 0x12, t.block_linear ? 0 : 1);
        w.u16_at(brti + 0x16, t.mip_count);
        // A nonzero raw code replaces only the stored word; the pixels are still arranged by
        // t.format.
        w.u32_at(brti + 0x1C, t.raw_format_code ? t.raw_format_code : format::bntx_format_code(t.format));
        w.u32_at(brti + 0x24, t.width);
        w.u32_at(brti + 0x28, t.height);
        w.u32_at(brti + 0x34, t.block_height);

        const size_t name = out.size();
        w.u64_at(brti + 0x60, name);
        out.resize(name + 2 + t.name.size());
        // The name is a 2-byte length and then its bytes, with no terminator written.
        w.u16_at(name, uint16_t(t.name.size()));
        std::memcpy(out.data() + name + 2, t.name.data(), t.name.size());
        w.align(8);

        const size_t mip_table = out.size();
        w.u64_at(brti + 0x70, mip_table);
        out.resize(mip_table + 8);
        w.align(16);
        const size_t data = out.size();
        w.u64_at(mip_table, data);

        std::vector<uint8_t> stored = t.data;
        if (t.block_linear && !t.data.empty()) {
            const uint32_t b = format::bntx_block_size(t.format);
            // Sides round up to whole blocks: width 10 with 4-wide blocks gives 3. block_height
            // holds a power of two, so 4 means 16 GOBs.
            stored = swizzle_block_linear(t.data, (uint64_t(t.width) + b - 1) / b, (uint64_t(t.height) + b - 1) / b,
                                          format::bntx_bytes_per_block(t.format), 1u << (t.block_height & 7));
        }
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}

size_t bntx_brti_offset(std::span<const uint8_t> file, size_t n) {
    // Steps by 8 because write_bntx aligns each texture block to 8. `n` counts from 0 and drops
    // only on a match, since && skips the decrement otherwise.
    for (size_t i = 0; i + 4 <= file.size(); i += 8)
        if (std::memcmp(file.data() + i, "BRTI", 4) == 0 && n-- == 0) return i;
    throw std::out_of_range("no such BRTI block");
}

}  // namespace ostrel::testing
