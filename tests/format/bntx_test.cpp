/*
 * Checks reading BNTX texture files, undoing the block-linear layout and decoding the result to
 * RGBA pixels. Files are built in memory by the test writer, often damaged at a chosen offset, and
 * then parsed; error texts are compared exactly. Parsed data is expected in plain row order
 * whichever layout the file stores, so the same bytes can be compared directly and then handed to
 * the pixel decoder. Other tests compute expected bytes from the offset formula or single-block
 * decoders, without relying on the writer. Tests that set the processor override must put it back
 * to 0, because it outlives the call.
 */
#include <cstring>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "format/bc_decode.hpp"
#include "format/bntx.hpp"
#include "par/stripes.hpp"
#include "testing/bc_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/byte_writer.hpp"

namespace ostrel::format {
namespace {

using testing::BntxWriterTexture;
using testing::ByteWriter;
using testing::write_bntx;

// The sequence of a seeded mt19937 is fixed by the standard, so a failing case gives the same
// bytes on every run. Each byte is the low eight bits of one generator output.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// The data is given in linear row order even when block_linear is set. The seed depends on the
// size alone, so two textures of equal format and size carry identical data.
BntxWriterTexture texture(BntxFormat f, uint32_t w, uint32_t h, bool block_linear = false, uint32_t block_height = 4) {
    BntxWriterTexture t;
    t.name = "tex";
    t.format = f;
    t.width = w;
    t.height = h;
    t.data = noise(bntx_data_length(f, w, h), w * 131 + h);
    t.block_linear = block_linear;
    t.block_height = block_height;
    return t;
}

// Reads a little-endian offset back out of a built file. There is no bounds check, so eight bytes
// must be present from the given position.
uint64_t get_u64(const std::vector<uint8_t>& b, size_t at) { return load_u64le(b.data() + at); }

// Runs each format at sizes that are not multiples of four as well as at 16x8. A 5x3 image, for
// example, needs 2x1 compressed blocks, whose unused pixels must also survive the round trip.
TEST(Bntx, RoundTripsEveryFormatLinearAndBlockLinear) {
    const BntxFormat formats[] = {BntxFormat::Rgba8, BntxFormat::Rgba8Srgb, BntxFormat::Bc1Srgb, BntxFormat::Bc1,
                                  BntxFormat::Bc3Srgb, BntxFormat::Bc3,     BntxFormat::Bc7Srgb, BntxFormat::Bc7,
                                  BntxFormat::Bc4,     BntxFormat::R8};
    struct Size {
        uint32_t w, h;
    };
    const Size sizes[] = {{5, 3}, {16, 8}, {33, 17}, {70, 300}};
    for (BntxFormat f : formats)
        for (Size s : sizes)
            for (uint32_t bh : {0u, 1u, 4u, 12u /* low 3 bits: 4 */}) {
                // Both textures hold the same pixel bytes, one stored linearly and one
                // block-linear, so the two read paths must arrive at the same result.
                std::vector<BntxWriterTexture> in{texture(f, s.w, s.h, false), texture(f, s.w, s.h, true, bh)};
                in[1].name = "second";
                // The second texture has its own name and mip count, so a header read from the
                // wrong entry shows up. The data comparison below still covers only the bytes
                // given to the writer.
                in[1].mip_count = 7;
                const auto file = write_bntx(in);
                auto parsed = parse_bntx(file);
                ASSERT_TRUE(parsed) << parsed.error().chain();
                ASSERT_EQ(parsed->size(), 2u);
                // The headers alone and one texture at a time read the same textures.
                auto headers = parse_bntx_headers(file);
                ASSERT_TRUE(headers) << headers.error().chain();
                ASSERT_EQ(headers->size(), 2u);
                for (size_t i = 0; i < 2; ++i) {
                    EXPECT_EQ((*headers)[i].name, in[i].name);
                    EXPECT_EQ((*headers)[i].width, s.w);
                    EXPECT_EQ((*headers)[i].format, f);
                    // Reading headers alone fills in where the data lies but leaves the data
                    // itself empty.
                    EXPECT_TRUE((*headers)[i].data.empty());
                    auto one = parse_bntx_texture(file, i);
                    ASSERT_TRUE(one) << one.error().chain();
                    EXPECT_EQ(one->data, in[i].data);
                    // The bytes the header places are all that the texture's data reads.
                    const BntxTexture& h = (*headers)[i];
                    // This must be an assertion that stops the test: subspan below has undefined
                    // behaviour when the range leaves the file.
                    ASSERT_LE(h.data_offset + h.data_length, file.size());
                    const auto stored = std::span(file).subspan(size_t(h.data_offset), size_t(h.data_length));
                    // The stored bytes are still in file layout here, and bntx_linear_data uses
                    // the header to decide how to turn them into rows.
                    EXPECT_EQ(bntx_linear_data(h, stored), in[i].data);
                }
                // With two textures the valid indices are 0 and 1, so 2 is the first one that must
                // give an error.
                EXPECT_FALSE(parse_bntx_texture(file, 2));
                for (size_t i = 0; i < 2; ++i) {
                    const BntxTexture& t = (*parsed)[i];
                    SCOPED_TRACE(::testing::Message() << "format " << int(f) << " " << s.w << "x" << s.h << " bh " << bh
                                                      << " texture " << i);
                    EXPECT_EQ(t.name, in[i].name);
                    EXPECT_EQ(t.format, f);
                    EXPECT_EQ(t.width, s.w);
                    EXPECT_EQ(t.height, s.h);
                    EXPECT_EQ(t.mip_count, in[i].mip_count);
                    EXPECT_EQ(t.data, in[i].data);
                }
            }
}

TEST(Bntx, SixtyFourBytesAreNotABntxFile) {
    // Both signatures are correct and the rest is zero, so length is the sole reason for refusal.
    // A file of 64 bytes is refused and one of 65 is accepted.
    std::vector<uint8_t> file(64);
    std::memcpy(file.data(), "BNTX", 4);
    std::memcpy(file.data() + 0x20, "NX  ", 4);
    EXPECT_FALSE(is_bntx(file));
    EXPECT_EQ(parse_bntx(file).error().chain(), "not a BNTX file");
    file.push_back(0);
    EXPECT_TRUE(is_bntx(file));
    EXPECT_TRUE(parse_bntx(file));  // count 0
    auto wrong_platform = write_bntx({});
    // Changes the platform tag at 0x20 from "NX" to "NS", which shows that the leading magic alone
    // is not enough.
    wrong_platform[0x21] = 'S';
    EXPECT_EQ(parse_bntx(wrong_platform).error().chain(), "not a BNTX file");
    auto wrong_magic = write_bntx({});
    wrong_magic[3] = 'Y';
    EXPECT_FALSE(is_bntx(wrong_magic));
    EXPECT_EQ(parse_bntx(wrong_magic).error().chain(), "not a BNTX file");
}

TEST(Bntx, CountZeroGivesNoTextures) {
    auto parsed = parse_bntx(write_bntx({}));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->empty());
}

// One zero dimension is enough to make the texture empty. That is a valid file, not an error, and
// the decoder must accept the empty data too.
TEST(Bntx, EmptyTexturesDecodeToNoPixels) {
    for (auto [w, h] : {std::pair{0u, 9u}, std::pair{9u, 0u}}) {
        auto t = texture(BntxFormat::Bc7, w, h, true);
        auto parsed = parse_bntx(write_bntx({t}));
        ASSERT_TRUE(parsed);
        EXPECT_TRUE((*parsed)[0].data.empty());
        EXPECT_TRUE(decode_bntx_pixels((*parsed)[0]).empty());
    }
}

TEST(Bntx, UnsupportedFormatShowsItsCode) {
    auto t = texture(BntxFormat::Rgba8, 4, 4);
    // Overrides the format code written to the file, leaving the texture otherwise valid. The
    // error must print the code in lower-case hexadecimal.
    t.raw_format_code = 0x1B02;
    EXPECT_EQ(parse_bntx(write_bntx({t})).error().chain(), "unsupported BNTX format 0x1b02");
}

TEST(Bntx, BadBrtiBlock) {
    auto file = write_bntx({texture(BntxFormat::Rgba8, 4, 4)});
    // Spoils the second letter of the block's tag and leaves the pointer to it intact.
    file[testing::bntx_brti_offset(file, 0) + 1] = 'X';
    EXPECT_EQ(parse_bntx(file).error().chain(), "bad BRTI block");
    // A pointer past the end of the file cannot start a BRTI block either.
    file = write_bntx({texture(BntxFormat::Rgba8, 4, 4)});
    // The first entry of the pointer table sits at 0x40. The new value leaves two bytes before the
    // end of the file, fewer than the four-byte tag needs.
    ByteWriter(file).u64_at(0x40, file.size() - 2);
    EXPECT_EQ(parse_bntx(file).error().chain(), "bad BRTI block");
}

// Each case breaks a different range on the way to the pixels: the pointer table, the header, the
// name, the mip table or the data. All must end in the same error text.
TEST(Bntx, RangesPastTheEndAreRefused) {
    const auto good = write_bntx({texture(BntxFormat::Rgba8, 4, 4)});
    const size_t brti = testing::bntx_brti_offset(good, 0);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The values sit close to the limit where possible. A 4x4 RGBA8 image takes 64 bytes, so data
    // starting 63 bytes before the end is one byte short; a mip entry takes 8 bytes, so a table 4
    // bytes before the end is cut. The huge size writes ones over eight bytes from 0x24, so that
    // size arithmetic which wrapped round could pass for a small image.
    const Case cases[] = {
        {"pointer table", [](auto& f) { ByteWriter(f).u32_at(0x24, 1000); }},
        {"mip table", [&](auto& f) { ByteWriter(f).u64_at(brti + 0x70, f.size() - 4); }},
        {"linear data", [&](auto& f) { ByteWriter(f).u64_at(get_u64(f, brti + 0x70), f.size() - 63); }},
        {"huge size", [&](auto& f) { ByteWriter(f).u64_at(brti + 0x24, ~uint64_t(0)); }},
        {"name bytes", [&](auto& f) { ByteWriter(f).u16_at(get_u64(f, brti + 0x60), 0xFFFF); }},
        {"short file", [&](auto& f) { f.resize(brti + 0x20); }},
    };
    for (const Case& c : cases) {
        // Damage is applied to a fresh copy, so the cases do not add up and the captured offset
        // stays right.
        auto file = good;
        c.damage(file);
        auto r = parse_bntx(file);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().chain(), "truncated BNTX") << c.what;
        // The headers alone are refused the same way: no range check is left to the data.
        auto headers = parse_bntx_headers(file);
        ASSERT_FALSE(headers) << c.what;
        EXPECT_EQ(headers.error().chain(), "truncated BNTX") << c.what;
    }
    // Block-linear data that cannot fit in the rest of the file is refused the same way.
    auto big = texture(BntxFormat::Rgba8, 64, 64, true);
    auto file = write_bntx({big});
    // Raises the height from 64 to 1048576 rows. At 256 bytes per row that asks for 256 MiB, far
    // beyond what was written for a 64x64 image.
    ByteWriter(file).u32_at(testing::bntx_brti_offset(file, 0) + 0x28, 1 << 20);
    EXPECT_EQ(parse_bntx(file).error().chain(), "truncated BNTX");
}

TEST(Bntx, NameLengthPastTheEndGivesAnEmptyName) {
    auto file = write_bntx({texture(BntxFormat::Rgba8, 4, 4)});
    // One byte remains at the new name position, too few for the two-byte length, and the name
    // reads as empty. This differs from a length that can be read but runs past the end, which is
    // an error.
    ByteWriter(file).u64_at(testing::bntx_brti_offset(file, 0) + 0x60, file.size() - 1);
    auto parsed = parse_bntx(file);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[0].name, "");
}

TEST(Bntx, InvalidNameBytesBecomeReplacementCharacters) {
    auto t = texture(BntxFormat::R8, 2, 2);
    // The byte 0xFF cannot occur in UTF-8. It must come out as U+FFFD, encoded as EF BF BD, while
    // the letters on both sides stay. The hex escape ends before z because z is not a hexadecimal
    // digit.
    t.name = "a\xFFz";
    auto parsed = parse_bntx(write_bntx({t}));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[0].name, "a\xEF\xBF\xBDz");
}

TEST(Bntx, GobOffsets) {
    // 16 x 8 RGBA8, one GOB per block: pixel (4, 1) is byte column 16 of row 1.
    EXPECT_EQ(block_linear_offset(16, 1, 64, 1), 48u);
    // 16 GOBs per block: row 128 starts the second GOB block of a 3-GOB-wide image.
    EXPECT_EQ(block_linear_offset(0, 128, 3 * 64, 16), 3u * 16 * 512);
    // Row 127 lies in the sixteenth GOB of the column, so 15 GOBs of 512 bytes come first. Within
    // that GOB it is row 7: three row pairs of 64 bytes, plus 16 for the odd row.
    EXPECT_EQ(block_linear_offset(0, 127, 3 * 64, 16), 15u * 512 + 3 * 64 + 16);
    // Byte column 97 lies in the second GOB column, behind one block of 2 x 512 bytes. Its column
    // 33 inside the GOB falls in the right half, which starts at 256, at byte 1.
    EXPECT_EQ(block_linear_offset(64 + 33, 0, 3 * 64, 2), 2u * 512 + 256 + 1);
}

// Stores raw bytes as mip level 0 of a block-linear texture, so the reader's
// deswizzle is checked against the layout itself rather than against the writer.
std::vector<uint8_t> raw_block_linear(BntxFormat f, uint32_t w, uint32_t h, uint32_t block_height,
                                      const std::vector<uint8_t>& stored) {
    // The texture is written as linear with no data, so the writer arranges nothing. The width and
    // height stay in the header and decide how much the reader expects.
    auto t = texture(f, w, h);
    t.data.clear();
    t.block_height = block_height;
    auto file = write_bntx({t});
    const size_t brti = testing::bntx_brti_offset(file, 0);
    // A zero in the 16-bit field at 0x12 makes the reader treat the texture as block-linear.
    ByteWriter(file).u16_at(brti + 0x12, 0);
    // Follows the header to the mip table and takes its first entry, the offset of level 0.
    // Cutting the file exactly there makes the appended bytes start where the reader looks for
    // them.
    file.resize(get_u64(file, get_u64(file, brti + 0x70)));
    file.insert(file.end(), stored.begin(), stored.end());
    return file;
}

TEST(Bntx, DeswizzleReadsTheGobLayout) {
    // One whole GOB whose byte at offset i is i modulo 256, so a value read back tells which
    // offset it came from.
    std::vector<uint8_t> stored(512);
    std::iota(stored.begin(), stored.end(), 0);
    auto parsed = parse_bntx(raw_block_linear(BntxFormat::Rgba8, 16, 8, 0, stored));
    ASSERT_TRUE(parsed);
    const auto& data = (*parsed)[0].data;
    const uint8_t* pixel_4_1 = &data[1 * 64 + 4 * 4];
    EXPECT_EQ(pixel_4_1[0], 48);
    EXPECT_EQ(pixel_4_1[3], 51);
    // The last byte of the image comes from the last byte of the GOB, offset 511, which holds 511
    // - 256 = 255.
    EXPECT_EQ(data[7 * 64 + 63], uint8_t(7 * 0 + 256 + 3 * 64 + 32 + 16 + 15));
}

TEST(Bntx, BlocksBeyondTheFileStayZero) {
    // 5 x 2 RGBA8: pitch 20, the fifth pixel's unit lies 32 bytes into the GOB.
    std::vector<uint8_t> stored(40);
    // Counting starts at 1 so that no stored byte is zero and a zero in the output can only mean
    // missing data.
    std::iota(stored.begin(), stored.end(), 1);
    auto parsed = parse_bntx(raw_block_linear(BntxFormat::Rgba8, 5, 2, 0, stored));
    ASSERT_TRUE(parsed);
    const auto& d = (*parsed)[0].data;
    ASSERT_EQ(d.size(), 40u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], stored[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[16 + i], stored[32 + i]);  // row 0, x 16: offset 32
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[20 + i], stored[16 + i]);  // row 1: offset 16
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[36 + i], 0);                // row 1, x 16: offset 48, missing
}

// The output is written once, without a zero fill before: every byte of a buffer that
// held garbage must come out as the block-linear formula's byte or, for blocks past
// the end of a cut source, as zero. Shapes cover partial GOB columns, every block
// size, several GOB heights, sources cut inside a GOB, and several stripe counts. The
// last shape is large enough (over 4 MiB) for the streaming stores.
TEST(Bntx, DeswizzleIntoOverwritesEveryByteByTheFormula) {
    struct Case {
        uint64_t blocks_wide, blocks_high;
        uint32_t bytes_per_block, gobs;
    };
    const Case cases[] = {{37, 29, 4, 1},   {5, 130, 16, 16},  {70, 45, 8, 2},
                          {100, 19, 1, 4},  {16, 300, 16, 8},  {1040, 1030, 4, 16}};
    for (const Case& c : cases) {
        const uint64_t pitch = c.blocks_wide * c.bytes_per_block;
        // Full storage is whole blocks down times whole GOB columns across. For the first shape
        // the pitch is 148 bytes, so 3 columns, and 29 rows need 4 blocks of 8 rows: 4 x 3 x 512 =
        // 6144 bytes.
        const auto full = noise(size_t(((c.blocks_high + 8 * c.gobs - 1) / (8 * c.gobs)) * ((pitch + 63) / 64) * c.gobs * 512),
                                uint32_t(pitch));
        // The middle cut usually ends inside a pixel block: 6144 * 2 / 3 + 5 = 4101 is not a
        // multiple of 4. The cut at 300 leaves part of the first GOB alone.
        for (size_t cut : {full.size(), full.size() * 2 / 3 + 5, size_t(300)}) {
            const std::span<const uint8_t> source(full.data(), std::min(cut, full.size()));
            std::vector<uint8_t> want(c.blocks_high * pitch);
            for (uint64_t y = 0; y < c.blocks_high; ++y)
                for (uint64_t x = 0; x < pitch; x += c.bytes_per_block) {
                    const uint64_t at = block_linear_offset(x, y, pitch, c.gobs);
                    // A block counts as present only if all its bytes are in the source. One cut
                    // in the middle stays entirely zero in the expected output.
                    if (at + c.bytes_per_block <= source.size())
                        std::memcpy(&want[y * pitch + x], &source[at], c.bytes_per_block);
                }
            for (size_t workers : {1u, 3u, 8u}) {
                par::set_processor_override(workers);
                // The fill value makes a byte that was never written differ from the expected
                // zero.
                std::vector<uint8_t> out(want.size(), 0xA5);
                deswizzle_into(out, source, c.blocks_wide, c.bytes_per_block, c.gobs);
                // A failed EXPECT lets the loop go on, so the override is still reset below; an
                // ASSERT would leave the test first.
                EXPECT_EQ(out, want) << pitch << " x " << c.blocks_high << ", cut " << cut << ", " << workers;
            }
            par::set_processor_override(0);
            EXPECT_EQ(deswizzle_parallel(source, c.blocks_wide, c.blocks_high, c.bytes_per_block, c.gobs), want);
        }
    }
}

TEST(Bntx, DecodesPlainFormats) {
    // One-channel data becomes grey: the value goes to red, green and blue, and alpha is 255.
    BntxTexture r8{"", {0, 7, 200, 255}, 2, 2, 1, BntxFormat::R8};
    EXPECT_EQ(decode_bntx_pixels(r8),
              (std::vector<uint8_t>{0, 0, 0, 255, 7, 7, 7, 255, 200, 200, 200, 255, 255, 255, 255, 255}));
    BntxTexture rgba{"", noise(3 * 2 * 4, 5), 3, 2, 1, BntxFormat::Rgba8Srgb};
    // The sRGB variant is passed through byte for byte, with no colour conversion.
    EXPECT_EQ(decode_bntx_pixels(rgba), rgba.data);
}

TEST(Bntx, Bc1CropsFromThePaddedDecode) {
    // 5 x 3 pixels: 2 x 1 blocks, a red one and a blue one.
    testing::Indices16 idx{};
    // Index 0 throughout selects the first end colour, so each block is uniform and opaque. Full
    // five-bit red or blue expands to 255.
    auto red = testing::bc1_block(testing::rgb565(31, 0, 0), 0, idx);
    auto blue = testing::bc1_block(testing::rgb565(0, 0, 31), 0, idx);
    BntxTexture t{"", {}, 5, 3, 1, BntxFormat::Bc1};
    t.data.insert(t.data.end(), red.begin(), red.end());
    t.data.insert(t.data.end(), blue.begin(), blue.end());
    ASSERT_EQ(t.data.size(), bntx_data_length(t.format, 5, 3));
    auto px = decode_bntx_pixels(t);
    ASSERT_EQ(px.size(), 60u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The blue block begins at x = 4 and contributes one column of three rows; the rest of
            // it is cropped.
            const uint8_t* p = &px[(y * 5 + x) * 4];
            EXPECT_EQ(p[0], x < 4 ? 255 : 0);
            EXPECT_EQ(p[2], x < 4 ? 0 : 255);
            EXPECT_EQ(p[3], 255);
        }
}

// Every block of a large texture lands at its own place, whatever the stripes.
TEST(Bntx, BlockFormatsDecodeEachBlockInPlace) {
    struct Case {
        BntxFormat format;
        uint32_t bytes;
        // The last argument is the distance between output rows in bytes: 16 for four channels, 4
        // for one.
        void (*decode)(const uint8_t*, uint8_t*, size_t);
        uint32_t channels;
    };
    const Case cases[] = {{BntxFormat::Bc1, 8, decode_bc1_block, 4},
                          {BntxFormat::Bc3Srgb, 16, decode_bc3_block, 4},
                          {BntxFormat::Bc7, 16, decode_bc7_block, 4},
                          {BntxFormat::Bc4, 8, decode_bc4_block, 1}};
    // The block counts are 61 / 4 and 45 / 4 rounded up. The last block column therefore keeps one
    // pixel column and the last block row one pixel row.
    const uint32_t w = 61, h = 45, bw = 16, bh = 12;
    for (const Case& c : cases) {
        BntxTexture t{"", noise(size_t(bw) * bh * c.bytes, c.bytes), w, h, 1, c.format};
        auto px = decode_bntx_pixels(t);
        ASSERT_EQ(px.size(), size_t(w) * h * 4);
        for (uint32_t by = 0; by < bh; ++by)
            for (uint32_t bx = 0; bx < bw; ++bx) {
                uint8_t block[64];
                c.decode(&t.data[(by * bw + bx) * c.bytes], block, 4 * c.channels);
                for (uint32_t y = 0; y < 4 && by * 4 + y < h; ++y)
                    for (uint32_t x = 0; x < 4 && bx * 4 + x < w; ++x) {
                        // The output is indexed by the cropped width, not by bw * 4. Pixel (3, 1)
                        // of block (1, 2) is image pixel (7, 9), at byte (9 * 61 + 7) * 4 = 2224.
                        const uint8_t* got = &px[((by * 4 + y) * w + bx * 4 + x) * 4];
                        const uint8_t* want = &block[(y * 4 + x) * c.channels];
                        if (c.channels == 1) {
                            ASSERT_EQ(got[0], want[0]);
                            ASSERT_EQ(got[1], want[0]);
                            ASSERT_EQ(got[2], want[0]);
                            ASSERT_EQ(got[3], 255);
                        } else {
                            ASSERT_EQ(0, std::memcmp(got, want, 4)) << "block " << bx << "," << by;
                        }
                    }
            }
    }
}

// Stripes start at arbitrary rows (not GOB or block-row multiples); the result must
// not depend on where they are cut, down to one stripe on the calling thread.
TEST(Bntx, StripeCountDoesNotChangeResults) {
    const auto file = write_bntx({texture(BntxFormat::Bc7, 70, 300, true, 1), texture(BntxFormat::Rgba8, 33, 250, true, 2)});
    // Collects both the row-ordered data and the decoded pixels, so the layout step and the block
    // decoding are both compared. EXPECT is used because ASSERT does not compile in a lambda that
    // returns a value.
    auto decode_all = [&] {
        std::vector<std::vector<uint8_t>> out;
        auto parsed = parse_bntx(file);
        EXPECT_TRUE(parsed);
        for (const auto& t : *parsed) out.push_back(t.data), out.push_back(decode_bntx_pixels(t));
        return out;
    };
    // The result of a single worker is the reference and must be taken before the loop changes the
    // count.
    par::set_processor_override(1);
    const auto single = decode_all();
    for (size_t workers : {2u, 3u, 7u, 64u}) {
        par::set_processor_override(workers);
        EXPECT_EQ(decode_all(), single) << workers;
    }
    par::set_processor_override(0);
}

TEST(Bntx, DataOfTheWrongLengthIsAnInvariantFailure) {
    // An 8x8 BC1 image needs four blocks of 8 bytes, 32 in all, and gets 8. The length is a
    // precondition of the decoder, so breaking it throws instead of returning an error.
    BntxTexture t{"", std::vector<uint8_t>(8), 8, 8, 1, BntxFormat::Bc1};
    EXPECT_THROW(decode_bntx_pixels(t), InternalError);
}

}  // namespace
}  // namespace ostrel::format
