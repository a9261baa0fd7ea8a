#include "testing/bc_writer.hpp"

#include <stdexcept>

#include "format/bc_decode.hpp"

namespace ostrel::testing {

namespace {

class BitWriter {
public:
    void put(uint32_t value, unsigned bits) {
        if (bits < 32 && value >> bits) throw std::invalid_argument("BC7 field value does not fit");
        for (unsigned i = 0; i < bits; ++i, ++pos_) {
            if (pos_ >= 128) throw std::invalid_argument("BC7 block overflows 128 bits");
            if ((value >> i) & 1) out_[pos_ / 8] |= uint8_t(1u << (pos_ % 8));
        }
    }
    unsigned pos() const { return pos_; }
    const std::array<uint8_t, 16>& bytes() const { return out_; }

private:
    std::array<uint8_t, 16> out_{};
    unsigned pos_ = 0;
};

std::array<uint8_t, 8> bc4_like(uint8_t v0, uint8_t v1, const Indices16& indices) {
    std::array<uint8_t, 8> out{v0, v1};
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        if (indices[i] > 7) throw std::invalid_argument("BC4 index above 7");
        bits |= uint64_t(indices[i]) << (3 * i);
    }
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
    return out;
}

}  // namespace

std::array<uint8_t, 8> bc1_block(uint16_t c0, uint16_t c1, const Indices16& indices) {
    std::array<uint8_t, 8> out{uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        if (indices[i] > 3) throw std::invalid_argument("BC1 index above 3");
        bits |= uint32_t(indices[i]) << (2 * i);
    }
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(bits >> (8 * i));
    return out;
}

std::array<uint8_t, 8> bc4_block(uint8_t v0, uint8_t v1, const Indices16& indices) { return bc4_like(v0, v1, indices); }

std::array<uint8_t, 16> bc3_block(uint8_t a0, uint8_t a1, const Indices16& alpha_indices, uint16_t c0, uint16_t c1,
                                  const Indices16& colour_indices) {
    std::array<uint8_t, 16> out{};
    auto alpha = bc4_like(a0, a1, alpha_indices);
    auto colour = bc1_block(c0, c1, colour_indices);
    for (int i = 0; i < 8; ++i) out[i] = alpha[i], out[8 + i] = colour[i];
    return out;
}

std::array<uint8_t, 16> bc7_block(const Bc7Fields& f) {
    if (f.mode > 7) throw std::invalid_argument("BC7 mode above 7");
    const auto& m = format::bc7::kModes[f.mode];
    BitWriter w;
    w.put(1u << f.mode, f.mode + 1);
    w.put(f.partition, m.partition_bits);
    w.put(f.rotation, m.rotation_bits);
    w.put(f.index_selection, m.index_selection_bits);
    const unsigned endpoints = 2u * m.subsets;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned e = 0; e < endpoints; ++e) w.put(f.endpoints[e][c], m.color_bits);
    if (m.alpha_bits)
        for (unsigned e = 0; e < endpoints; ++e) w.put(f.endpoints[e][3], m.alpha_bits);
    if (m.endpoint_pbits)
        for (unsigned e = 0; e < endpoints; ++e) w.put(f.pbits[e], 1);
    if (m.shared_pbits)
        for (unsigned s = 0; s < m.subsets; ++s) w.put(f.pbits[s], 1);

    unsigned anchor_a = 0, anchor_b = 0;
    if (m.subsets == 2) anchor_a = anchor_b = format::bc7::kAnchor2[f.partition];
    if (m.subsets == 3) {
        anchor_a = format::bc7::kAnchor3Second[f.partition];
        anchor_b = format::bc7::kAnchor3Third[f.partition];
    }
    for (unsigned i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || (m.subsets > 1 && (i == anchor_a || i == anchor_b));
        w.put(f.indices[i], m.index_bits - (anchor ? 1 : 0));
    }
    if (m.index2_bits)
        for (unsigned i = 0; i < 16; ++i) w.put(f.indices2[i], m.index2_bits - (i == 0 ? 1 : 0));
    if (w.pos() != 128) throw std::logic_error("BC7 block layout does not fill 128 bits");
    return w.bytes();
}

}  // namespace ostrel::testing
