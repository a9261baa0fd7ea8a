#include "format/bc_decode.hpp"

#include <bit>
#include <cstring>
#include <utility>

#include "base/bytes.hpp"

namespace ostrel::format {

namespace {

struct Rgb {
    uint32_t r, g, b;
};

Rgb expand_565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Colour part of BC1 and BC3. `three_colour_allowed` is false for BC3, whose colour
// block always interpolates four colours.
void decode_colour_block(const uint8_t* block, uint8_t* out, size_t stride, bool three_colour_allowed) {
    uint16_t c0 = load_u16le(block), c1 = load_u16le(block + 2);
    Rgb e0 = expand_565(c0), e1 = expand_565(c1);
    uint8_t palette[4][4];
    auto set = [&](int i, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        palette[i][0] = uint8_t(r), palette[i][1] = uint8_t(g), palette[i][2] = uint8_t(b), palette[i][3] = uint8_t(a);
    };
    set(0, e0.r, e0.g, e0.b, 255);
    set(1, e1.r, e1.g, e1.b, 255);
    if (c0 > c1 || !three_colour_allowed) {
        set(2, (2 * e0.r + e1.r + 1) / 3, (2 * e0.g + e1.g + 1) / 3, (2 * e0.b + e1.b + 1) / 3, 255);
        set(3, (e0.r + 2 * e1.r + 1) / 3, (e0.g + 2 * e1.g + 1) / 3, (e0.b + 2 * e1.b + 1) / 3, 255);
    } else {
        set(2, (e0.r + e1.r + 1) / 2, (e0.g + e1.g + 1) / 2, (e0.b + e1.b + 1) / 2, 255);
        set(3, 0, 0, 0, 0);
    }
    uint32_t indices = load_u32le(block + 4);
    for (int y = 0; y < 4; ++y) {
        uint8_t* row = out + size_t(y) * stride;
        for (int x = 0; x < 4; ++x) {
            std::memcpy(row + x * 4, palette[indices & 3], 4);
            indices >>= 2;
        }
    }
}

// Fills the 8-entry value table of a BC4 (or BC3 alpha) block.
void bc4_palette(const uint8_t* block, uint8_t values[8]) {
    uint32_t a = block[0], b = block[1];
    values[0] = uint8_t(a);
    values[1] = uint8_t(b);
    if (a > b) {
        for (uint32_t i = 1; i <= 6; ++i) values[i + 1] = uint8_t(((7 - i) * a + i * b + 3) / 7);
    } else {
        for (uint32_t i = 1; i <= 4; ++i) values[i + 1] = uint8_t(((5 - i) * a + i * b + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
}

uint64_t bc4_indices(const uint8_t* block) {
    uint64_t v = 0;
    for (int i = 0; i < 6; ++i) v |= uint64_t(block[2 + i]) << (8 * i);
    return v;
}

// Reads the 128 bits of a BC7 block from the least significant bit of byte 0 on.
class BlockBits {
public:
    explicit BlockBits(const uint8_t* block) : lo_(load_u64le(block)), hi_(load_u64le(block + 8)) {}
    uint32_t read(unsigned n) {
        uint64_t v;
        if (pos_ >= 64)
            v = hi_ >> (pos_ - 64);
        else if (pos_ + n <= 64)
            v = lo_ >> pos_;
        else
            v = (lo_ >> pos_) | (hi_ << (64 - pos_));
        pos_ += n;
        return uint32_t(v) & ((1u << n) - 1);
    }

private:
    uint64_t lo_, hi_;
    unsigned pos_ = 0;
};

constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const uint8_t* weights_for(unsigned bits) {
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

inline uint8_t interpolate(uint32_t a, uint32_t b, uint32_t w) {
    return uint8_t(((64 - w) * a + w * b + 32) >> 6);
}

// An n-bit endpoint value widened to 8 bits by repeating its top bits.
inline uint32_t widen(uint32_t v, unsigned n) {
    v <<= (8 - n);
    return v | (v >> n);
}

}  // namespace

void decode_bc1_block(const uint8_t* block, uint8_t* out, size_t stride) {
    decode_colour_block(block, out, stride, true);
}

void decode_bc3_block(const uint8_t* block, uint8_t* out, size_t stride) {
    decode_colour_block(block + 8, out, stride, false);
    uint8_t values[8];
    bc4_palette(block, values);
    uint64_t indices = bc4_indices(block);
    for (int y = 0; y < 4; ++y) {
        uint8_t* row = out + size_t(y) * stride;
        for (int x = 0; x < 4; ++x) {
            row[x * 4 + 3] = values[indices & 7];
            indices >>= 3;
        }
    }
}

void decode_bc4_block(const uint8_t* block, uint8_t* out, size_t stride) {
    uint8_t values[8];
    bc4_palette(block, values);
    uint64_t indices = bc4_indices(block);
    for (int y = 0; y < 4; ++y) {
        uint8_t* row = out + size_t(y) * stride;
        for (int x = 0; x < 4; ++x) {
            row[x] = values[indices & 7];
            indices >>= 3;
        }
    }
}

void decode_bc7_block(const uint8_t* block, uint8_t* out, size_t stride) {
    if (block[0] == 0) {
        for (int y = 0; y < 4; ++y) std::memset(out + size_t(y) * stride, 0, 16);
        return;
    }
    const unsigned mode = unsigned(std::countr_zero(block[0]));
    const bc7::ModeInfo& m = bc7::kModes[mode];
    BlockBits bits(block);
    bits.read(mode + 1);
    const unsigned partition = bits.read(m.partition_bits);
    const unsigned rotation = bits.read(m.rotation_bits);
    const unsigned index_selection = bits.read(m.index_selection_bits);

    const unsigned endpoints = 2u * m.subsets;
    uint32_t ep[6][4];
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned e = 0; e < endpoints; ++e) ep[e][c] = bits.read(m.color_bits);
    for (unsigned e = 0; e < endpoints; ++e) ep[e][3] = m.alpha_bits ? bits.read(m.alpha_bits) : 255;

    unsigned color_bits = m.color_bits, alpha_bits = m.alpha_bits;
    if (m.endpoint_pbits || m.shared_pbits) {
        uint32_t p[6];
        if (m.endpoint_pbits) {
            for (unsigned e = 0; e < endpoints; ++e) p[e] = bits.read(1);
        } else {
            for (unsigned s = 0; s < m.subsets; ++s) p[2 * s] = p[2 * s + 1] = bits.read(1);
        }
        for (unsigned e = 0; e < endpoints; ++e) {
            for (unsigned c = 0; c < 3; ++c) ep[e][c] = (ep[e][c] << 1) | p[e];
            if (alpha_bits) ep[e][3] = (ep[e][3] << 1) | p[e];
        }
        ++color_bits;
        if (alpha_bits) ++alpha_bits;
    }
    for (unsigned e = 0; e < endpoints; ++e) {
        for (unsigned c = 0; c < 3; ++c) ep[e][c] = widen(ep[e][c], color_bits);
        if (alpha_bits) ep[e][3] = widen(ep[e][3], alpha_bits);
    }

    const uint8_t* subset_of = nullptr;
    unsigned anchor_a = 0, anchor_b = 0;
    if (m.subsets == 2) {
        subset_of = bc7::kPartition2[partition];
        anchor_a = anchor_b = bc7::kAnchor2[partition];
    } else if (m.subsets == 3) {
        subset_of = bc7::kPartition3[partition];
        anchor_a = bc7::kAnchor3Second[partition];
        anchor_b = bc7::kAnchor3Third[partition];
    }

    // The anchor pixel of each subset stores its index with the top bit left out (it is 0).
    uint8_t index1[16], index2[16] = {};
    for (unsigned i = 0; i < 16; ++i) {
        bool anchor = i == 0 || (subset_of && (i == anchor_a || i == anchor_b));
        index1[i] = uint8_t(bits.read(m.index_bits - (anchor ? 1 : 0)));
    }
    if (m.index2_bits)
        for (unsigned i = 0; i < 16; ++i) index2[i] = uint8_t(bits.read(m.index2_bits - (i == 0 ? 1 : 0)));

    const uint8_t* colour_weights = weights_for(m.index_bits);
    const uint8_t* alpha_weights = colour_weights;
    const uint8_t* colour_index = index1;
    const uint8_t* alpha_index = index1;
    if (m.index2_bits) {
        if (index_selection) {
            colour_weights = weights_for(m.index2_bits);
            colour_index = index2;
        } else {
            alpha_weights = weights_for(m.index2_bits);
            alpha_index = index2;
        }
    }

    for (unsigned i = 0; i < 16; ++i) {
        unsigned s = subset_of ? subset_of[i] : 0;
        const uint32_t* a = ep[2 * s];
        const uint32_t* b = ep[2 * s + 1];
        uint32_t cw = colour_weights[colour_index[i]], aw = alpha_weights[alpha_index[i]];
        uint8_t px[4] = {interpolate(a[0], b[0], cw), interpolate(a[1], b[1], cw), interpolate(a[2], b[2], cw),
                         interpolate(a[3], b[3], aw)};
        if (rotation) std::swap(px[3], px[rotation - 1]);
        std::memcpy(out + size_t(i / 4) * stride + (i % 4) * 4, px, 4);
    }
}

namespace bc7 {

const std::array<ModeInfo, 8> kModes = {{
    // subsets, partition, rotation, index selection, colour, alpha, endpoint p, shared p, index, index2
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0},
    {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
    {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0},
    {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
}};

const uint8_t kPartition2[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
    {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1},
    {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1},
    {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0},
    {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0},
    {0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1},
    {0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0}, {0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0},
    {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1},
    {0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0},
    {0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1},
    {0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0},
    {0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1},
    {0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1},
};

const uint8_t kPartition3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

const uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,   //
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,   //
    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};

const uint8_t kAnchor3Second[64] = {
    3,  3,  15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,  //
    3,  3,  8,  15, 3,  3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,  //
    8,  15, 3,  5,  6,  10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,  //
    3,  15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};

const uint8_t kAnchor3Third[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  //
    15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  //
    15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,   //
    15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

}  // namespace bc7

}  // namespace ostrel::format
