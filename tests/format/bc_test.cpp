#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "format/bc_decode.hpp"
#include "testing/bc_writer.hpp"

namespace ostrel::format {
namespace bc_test {
namespace {

using testing::bc1_block;
using testing::bc3_block;
using testing::bc4_block;
using testing::bc7_block;
using testing::Bc7Fields;
using testing::Indices16;
using testing::rgb565;
using Rgba = std::array<uint8_t, 4>;

// Decodes one RGBA block into 16 pixels (pixel i = row i / 4, column i % 4), through a
// buffer wider than the block so the stride is exercised.
template <size_t N>
std::array<Rgba, 16> decode_rgba(void (*decode)(const uint8_t*, uint8_t*, size_t), const std::array<uint8_t, N>& b) {
    std::vector<uint8_t> buf(4 * 24, 0xEE);
    decode(b.data(), buf.data(), 24);
    std::array<Rgba, 16> px;
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c) px[i][c] = buf[(i / 4) * 24 + (i % 4) * 4 + c];
    return px;
}

TEST(Bc1, FourColourModeFromLiteralBytes) {
    // Red and blue endpoints; every row uses indices 0, 1, 2, 3.
    const std::array<uint8_t, 8> block{0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    auto px = decode_rgba(decode_bc1_block, block);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(px[row * 4 + 0], (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(px[row * 4 + 1], (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(px[row * 4 + 2], (Rgba{170, 0, 85, 255}));
        EXPECT_EQ(px[row * 4 + 3], (Rgba{85, 0, 170, 255}));
    }
}

TEST(Bc1, ThreeColourModeHasTransparentBlack) {
    Indices16 idx{0, 1, 2, 3};
    auto px = decode_rgba(decode_bc1_block, bc1_block(rgb565(0, 0, 31), rgb565(31, 0, 0), idx));
    EXPECT_EQ(px[0], (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(px[1], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(px[2], (Rgba{128, 0, 128, 255}));
    EXPECT_EQ(px[3], (Rgba{0, 0, 0, 0}));
    // Equal endpoints are the three-colour mode too.
    auto same = decode_rgba(decode_bc1_block, bc1_block(rgb565(0, 32, 0), rgb565(0, 32, 0), idx));
    EXPECT_EQ(same[0], (Rgba{0, 130, 0, 255}));  // 6-bit 32 widens to 130
    EXPECT_EQ(same[3], (Rgba{0, 0, 0, 0}));
}

TEST(Bc3, ColourAlwaysFourModesAndAlphaBothModes) {
    Indices16 colour{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    // Eight-value alpha (a0 > a1).
    auto px = decode_rgba(decode_bc3_block, bc3_block(255, 0, Indices16{0, 1, 2, 7}, rgb565(0, 0, 31),
                                                      rgb565(31, 0, 0), colour));
    EXPECT_EQ(px[0], (Rgba{170, 0, 85, 255}));  // c0 < c1 still interpolates, never transparent
    EXPECT_EQ(px[1][3], 0);
    EXPECT_EQ(px[2][3], 219);
    EXPECT_EQ(px[3][3], 36);
    // Six-value alpha with the fixed 0 and 255.
    px = decode_rgba(decode_bc3_block, bc3_block(0, 255, Indices16{2, 5, 6, 7}, rgb565(0, 0, 31), rgb565(31, 0, 0),
                                                 colour));
    EXPECT_EQ(px[0][3], 51);
    EXPECT_EQ(px[1][3], 204);
    EXPECT_EQ(px[2][3], 0);
    EXPECT_EQ(px[3][3], 255);
}

// The sample writer's BC3 encoder: pictures whose blocks hold at most two colours that
// 5:6:5 keeps exactly, and one alpha or two, decode back to themselves.
TEST(Bc3Encoder, BlocksOfTwoExactColoursDecodeBackToThemselves) {
    constexpr Rgba kRed{255, 0, 0, 255}, kCyan{0, 255, 255, 255}, kClear{0, 0, 0, 0}, kPanel{255, 0, 255, 220},
        kOpaqueWhite{255, 255, 255, 255};
    struct Case {
        const char* what;
        std::array<Rgba, 2> colours;  // texel i takes colours[pattern bit i]
        uint16_t pattern;
    };
    const Case cases[] = {
        {"clear", {kClear, kClear}, 0x0000},
        {"one colour at a partial alpha", {kPanel, kPanel}, 0x0000},
        {"two colours", {kRed, kCyan}, 0x0F0F},
        {"a colour and clear texels", {kOpaqueWhite, kClear}, 0x8421},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two blocks side by side: the case's, and its colours swapped.
        std::vector<uint8_t> picture(8 * 4 * 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const bool bit = (c.pattern >> (y * 4 + x % 4)) & 1;
                const Rgba& colour = c.colours[x < 4 ? bit : !bit];
                std::copy(colour.begin(), colour.end(), picture.begin() + (y * 8 + x) * 4);
            }
        const std::vector<uint8_t> blocks = testing::encode_bc3(picture, 8, 4);
        ASSERT_EQ(blocks.size(), 32u);
        for (size_t b = 0; b < 2; ++b) {
            std::array<uint8_t, 16> block{};
            std::copy_n(blocks.begin() + ptrdiff_t(16 * b), 16, block.begin());
            const auto px = decode_rgba(decode_bc3_block, block);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint8_t* want = &picture[((i / 4) * 8 + 4 * b + i % 4) * 4];
                if (want[3] == 0) EXPECT_EQ(px[i][3], 0) << "texel " << i;
                else EXPECT_EQ(px[i], (Rgba{want[0], want[1], want[2], want[3]})) << "texel " << i;
            }
        }
    }
    EXPECT_THROW(testing::encode_bc3(std::vector<uint8_t>(6 * 4 * 4), 6, 4), std::invalid_argument);
}

TEST(Bc4, BothModesAndBitPacking) {
    struct Case {
        uint8_t v0, v1, index, expected;
    };
    const Case cases[] = {
        {200, 100, 0, 200}, {200, 100, 1, 100}, {200, 100, 2, 186}, {200, 100, 5, 143}, {200, 100, 7, 114},
        {100, 200, 2, 120}, {100, 200, 4, 160}, {100, 200, 5, 180}, {100, 200, 6, 0},   {100, 200, 7, 255},
    };
    for (const Case& c : cases) {
        Indices16 idx{};
        idx[9] = c.index;
        std::array<uint8_t, 16> out{};
        decode_bc4_block(bc4_block(c.v0, c.v1, idx).data(), out.data(), 4);
        EXPECT_EQ(out[9], c.expected) << int(c.v0) << " " << int(c.v1) << " index " << int(c.index);
        EXPECT_EQ(out[0], c.v0);
    }
    // Literal bytes: the third index spans bytes 2 and 3.
    const std::array<uint8_t, 8> literal{255, 0, 0xD1, 0x00, 0, 0, 0, 0};
    std::array<uint8_t, 16> out{};
    decode_bc4_block(literal.data(), out.data(), 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 219);
    EXPECT_EQ(out[2], 182);
    EXPECT_EQ(out[3], 255);
}

TEST(Bc7, Mode6FromLiteralBytes) {
    // Mode 6; endpoint 1 red 127 with p-bit 1; pixel 0 index 7 (3 bits), pixel 1 index 15.
    const std::array<uint8_t, 16> block{0x40, 0xC0, 0x1F, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    auto px = decode_rgba(decode_bc7_block, block);
    EXPECT_EQ(px[0], (Rgba{120, 0, 0, 0}));
    EXPECT_EQ(px[1], (Rgba{255, 1, 1, 1}));
    EXPECT_EQ(px[2], (Rgba{0, 0, 0, 0}));
}

TEST(Bc7, ReservedModeIsTransparentBlack) {
    std::array<uint8_t, 16> block;
    block.fill(0xA5);
    block[0] = 0;
    for (const Rgba& p : decode_rgba(decode_bc7_block, block)) EXPECT_EQ(p, (Rgba{0, 0, 0, 0}));
}

struct Bc7Case {
    const char* name;
    Bc7Fields fields;
    std::vector<std::pair<int, Rgba>> expected;  // pixel index, colour; every other pixel index 0
};

Bc7Fields fields(uint8_t mode, uint8_t partition, std::array<std::array<uint8_t, 4>, 6> ep, std::array<uint8_t, 6> p,
                 Indices16 idx, Indices16 idx2 = {}, uint8_t rotation = 0, uint8_t selection = 0) {
    Bc7Fields f;
    f.mode = mode, f.partition = partition, f.endpoints = ep, f.pbits = p, f.indices = idx, f.indices2 = idx2;
    f.rotation = rotation, f.index_selection = selection;
    return f;
}

class Bc7Modes : public ::testing::TestWithParam<Bc7Case> {};

TEST_P(Bc7Modes, DecodesHandComputedPixels) {
    const Bc7Case& c = GetParam();
    auto px = decode_rgba(decode_bc7_block, bc7_block(c.fields));
    for (const auto& [i, rgba] : c.expected) EXPECT_EQ(px[i], rgba) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    AllModes, Bc7Modes,
    ::testing::Values(
        // Three subsets (partition 0: anchors 3 and 15), 4-bit colour with a p-bit per endpoint.
        Bc7Case{"mode0",
                fields(0, 0, {{{15, 0, 0}, {0, 15, 0}, {0, 0, 15}, {8, 8, 8}, {1, 2, 3}, {15, 15, 15}}}, {1, 0, 0, 1, 0, 1},
                       {0, 7, 7, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}),
                {{0, {255, 8, 8, 255}}, {1, {0, 247, 0, 255}}, {2, {140, 140, 140, 255}}, {3, {59, 59, 202, 255}},
                 {9, {16, 33, 49, 255}}, {15, {117, 127, 136, 255}}}},
        // Two subsets (partition 13: anchor 15), 6-bit colour with a shared p-bit per subset.
        Bc7Case{"mode1",
                fields(1, 13, {{{63, 0, 0}, {0, 0, 63}, {32, 32, 32}, {0, 63, 10}}}, {1, 0},
                       {0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}),
                {{0, {255, 2, 2, 255}}, {1, {2, 2, 255, 255}}, {8, {129, 129, 129, 255}}, {15, {75, 181, 91, 255}}}},
        // Three subsets (partition 8: anchors 8 and 15), 5-bit colour, no p-bits.
        Bc7Case{"mode2",
                fields(2, 8, {{{31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {16, 16, 16}, {1, 1, 1}, {31, 31, 31}}}, {},
                       {0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 2, 0, 0, 1}),
                {{0, {255, 0, 0, 255}}, {7, {0, 255, 0, 255}}, {8, {43, 43, 215, 255}}, {12, {174, 174, 174, 255}},
                 {15, {89, 89, 89, 255}}}},
        // Two subsets (partition 1: anchor 15), 7-bit colour with a p-bit per endpoint.
        Bc7Case{"mode3",
                fields(3, 1, {{{100, 50, 0}, {0, 0, 127}, {127, 127, 127}, {10, 20, 30}}}, {1, 1, 0, 1},
                       {0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                {{0, {201, 101, 1, 255}}, {1, {1, 1, 255, 255}}, {2, {67, 34, 172, 255}}, {3, {254, 254, 254, 255}},
                 {15, {178, 184, 191, 255}}}},
        // One subset, colour from the 2-bit indices and alpha from the 3-bit ones.
        Bc7Case{"mode4",
                fields(4, 0, {{{31, 0, 0, 0}, {0, 0, 31, 63}}}, {}, {0, 3, 1}, {0, 7, 1}),
                {{0, {255, 0, 0, 0}}, {1, {0, 0, 255, 255}}, {2, {171, 0, 84, 36}}}},
        // The same with the index sets swapped and red rotated into alpha.
        Bc7Case{"mode4_rotated_selected",
                fields(4, 0, {{{31, 0, 0, 0}, {0, 0, 31, 63}}}, {}, {0, 3, 1}, {0, 7, 1}, 1, 1),
                {{0, {0, 0, 0, 255}}, {2, {84, 0, 36, 219}}}},
        // One subset, 7-bit colour, 8-bit alpha, blue rotated into alpha.
        Bc7Case{"mode5", fields(5, 0, {{{127, 0, 64, 10}, {0, 127, 0, 200}}}, {}, {0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 1}, 3),
                {{0, {255, 0, 10, 129}}, {5, {0, 255, 72, 0}}}},
        // One subset, 7-bit colour and alpha with a p-bit per endpoint, 4-bit indices.
        Bc7Case{"mode6", fields(6, 0, {{{127, 0, 0, 127}, {0, 0, 0, 0}}}, {1, 0}, {0, 8}),
                {{0, {255, 1, 1, 255}}, {1, {120, 0, 0, 120}}}},
        // Two subsets (partition 0: anchor 15), 5-bit colour and alpha with p-bits.
        Bc7Case{"mode7",
                fields(7, 0, {{{31, 0, 0, 31}, {0, 0, 0, 0}, {10, 20, 30, 16}, {31, 31, 31, 0}}}, {1, 0, 0, 1},
                       {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                {{0, {255, 4, 4, 255}}, {1, {0, 0, 0, 0}}, {2, {81, 162, 243, 130}}, {15, {138, 193, 247, 89}}}}),
    [](const ::testing::TestParamInfo<Bc7Case>& info) { return std::string(info.param.name); });

TEST(Bc7, AnchorsLieInTheirSubsets) {
    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(bc7::kPartition2[p][0], 0) << p;
        EXPECT_EQ(bc7::kPartition2[p][bc7::kAnchor2[p]], 1) << p;
        EXPECT_EQ(bc7::kPartition3[p][0], 0) << p;
        EXPECT_EQ(bc7::kPartition3[p][bc7::kAnchor3Second[p]], 1) << p;
        EXPECT_EQ(bc7::kPartition3[p][bc7::kAnchor3Third[p]], 2) << p;
    }
}

TEST(Bc7, WriterRefusesAnAnchorIndexWithItsTopBitSet) {
    Bc7Fields f;
    f.mode = 6;
    f.indices[0] = 8;  // pixel 0 has 3 bits only
    EXPECT_THROW(bc7_block(f), std::invalid_argument);
}

}  // namespace
}  // namespace bc_test
}  // namespace ostrel::format
