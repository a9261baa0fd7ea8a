/*
 * Packs block-compressed texels bit by bit, and chooses endpoints and indices itself when given a
 * whole picture. The BC4 and BC1 packers are the two halves of a BC3 block, alpha first.
 * encode_bc3 walks the picture in 4 x 4 blocks, derives the fields of each from its texels and
 * hands them to bc3_block. BC7 goes its own way through a bit writer driven by the format's mode
 * table.
 */
#include "testing/bc_writer.hpp"

#include <algorithm>
#include <stdexcept>

#include "format/bc_decode.hpp"

namespace ostrel::testing {

namespace {

// Fills a 16-byte block from the lowest bit of byte 0 upwards, each value lowest bit first. Values
// that are too wide or run past bit 128 throw instead of being cut.
class BitWriter {
public:
    void put(uint32_t value, unsigned bits) {
        // The width test comes first because shifting a 32-bit value by 32 is undefined. With a
        // width of 0 any value but 0 throws, so a field that the mode lacks must stay 0.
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
        // Three bits per pixel, pixel 0 lowest: index 5 at pixel 1 adds 5 << 3 = 40. The 48 bits
        // then go out as six bytes, low byte first.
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
    // The mode is the number of zero bits before the first one: mode 6 writes 64 in 7 bits, six
    // zeros and then a one.
    w.put(1u << f.mode, f.mode + 1);
    w.put(f.partition, m.partition_bits);
    w.put(f.rotation, m.rotation_bits);
    w.put(f.index_selection, m.index_selection_bits);
    const unsigned endpoints = 2u * m.subsets;
    // Endpoints are stored by channel: all the reds, then all the greens, then all the blues, with
    // any alphas after them.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned e = 0; e < endpoints; ++e) w.put(f.endpoints[e][c], m.color_bits);
    if (m.alpha_bits)
        for (unsigned e = 0; e < endpoints; ++e) w.put(f.endpoints[e][3], m.alpha_bits);
    if (m.endpoint_pbits)
        for (unsigned e = 0; e < endpoints; ++e) w.put(f.pbits[e], 1);
    if (m.shared_pbits)
        for (unsigned s = 0; s < m.subsets; ++s) w.put(f.pbits[s], 1);

    // The first pixel of each subset is its anchor, whose index is stored without its top bit.
    // Pixel 0 is one in each mode; the tables give the others. The partition can index them here
    // because put has already checked its width.
    unsigned anchor_a = 0, anchor_b = 0;
    if (m.subsets == 2) anchor_a = anchor_b = format::bc7::kAnchor2[f.partition];
    if (m.subsets == 3) {
        anchor_a = format::bc7::kAnchor3Second[f.partition];
        anchor_b = format::bc7::kAnchor3Third[f.partition];
    }
    for (unsigned i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || (m.subsets > 1 && (i == anchor_a || i == anchor_b));
        // An anchor index with its top bit set does not fit the shortened field, so put throws.
        w.put(f.indices[i], m.index_bits - (anchor ? 1 : 0));
    }
    if (m.index2_bits)
        for (unsigned i = 0; i < 16; ++i) w.put(f.indices2[i], m.index2_bits - (i == 0 ? 1 : 0));
    // Checks the widths from the mode table as a whole. Mode 6, for example, has 7 mode bits, 56
    // endpoint bits, 2 p-bits and 63 index bits, which make 128.
    if (w.pos() != 128) throw std::logic_error("BC7 block layout does not fill 128 bits");
    return w.bytes();
}

namespace {

uint16_t bc_writer_to565(const uint8_t* p) {
    // Adding 127 before the division rounds to the nearest step: 128 becomes (128 * 31 + 127) /
    // 255 = 16 in five bits.
    return rgb565((p[0] * 31u + 127) / 255, (p[1] * 63u + 127) / 255, (p[2] * 31u + 127) / 255);
}

std::array<int, 3> bc_writer_from565(uint16_t c) {
    const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    // Repeating the top bits in the low ones stretches the range to its full width, so 31 becomes
    // 248 | 7 = 255 and 0 stays 0.
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

std::array<uint8_t, 16> bc_writer_encode_block(const std::array<const uint8_t*, 16>& texels) {
    if (std::all_of(texels.begin(), texels.end(), [](const uint8_t* t) { return t[3] == 0; })) return {};
    uint8_t a_lo = 255, a_hi = 0;
    const uint8_t *dark = nullptr, *bright = nullptr;
    int lum_lo = 1 << 30, lum_hi = -1;
    for (const uint8_t* t : texels) {
        a_lo = std::min(a_lo, t[3]), a_hi = std::max(a_hi, t[3]);
        // A clear texel still counts for the alpha range, but its unseen colour must not widen the
        // colour range.
        if (t[3] == 0) continue;
        const int lum = 2 * t[0] + 5 * t[1] + t[2];
        if (lum < lum_lo) lum_lo = lum, dark = t;
        if (lum > lum_hi) lum_hi = lum, bright = t;
    }
    Indices16 alpha{}, colour{};
    // Alpha: eight values from a_hi (index 0) to a_lo (index 1), six between.
    if (a_hi > a_lo)
        for (size_t i = 0; i < 16; ++i) {
            // Rounds the distance from a_hi to sevenths of the range. With a range of 0 to 255,
            // alpha 128 gives (127 * 7 + 127) / 255 = step 3, so index 4, which decodes to about
            // 145. When both ends are equal the indices stay 0.
            const int step = (int(a_hi - texels[i][3]) * 7 + (a_hi - a_lo) / 2) / (a_hi - a_lo);
            alpha[i] = uint8_t(step == 0 ? 0 : step == 7 ? 1 : step + 1);
        }
    uint16_t c0 = dark ? bc_writer_to565(bright) : 0, c1 = dark ? bc_writer_to565(dark) : 0;
    // Brightness order and 5:6:5 order can differ: pure green is brighter than pure red, yet
    // 0x07E0 is below 0xF800. The swap keeps c0 the larger, the order that means four colours in
    // BC1; the indices are chosen afterwards, so they match it.
    if (c0 < c1) std::swap(c0, c1);
    if (c0 != c1) {
        const auto p0 = bc_writer_from565(c0), p1 = bc_writer_from565(c1);
        std::array<std::array<int, 3>, 4> palette{p0, p1, {}, {}};
        for (size_t k = 0; k < 3; ++k) {
            palette[2][k] = (2 * p0[k] + p1[k]) / 3;
            palette[3][k] = (p0[k] + 2 * p1[k]) / 3;
        }
        for (size_t i = 0; i < 16; ++i) {
            int best = 1 << 30;
            for (uint8_t n = 0; n < 4; ++n) {
                int d = 0;
                for (size_t k = 0; k < 3; ++k) d += (texels[i][k] - palette[n][k]) * (texels[i][k] - palette[n][k]);
                // Squared distance over red, green and blue decides; on a tie the lower index
                // stays.
                if (d < best) best = d, colour[i] = n;
            }
        }
    }
    return bc3_block(a_hi, a_lo, alpha, c0, c1, colour);
}

}  // namespace

std::vector<uint8_t> encode_bc3(std::span<const uint8_t> rgba, uint32_t w, uint32_t h) {
    if (w % 4 || h % 4 || rgba.size() != size_t(w) * h * 4)
        throw std::invalid_argument("BC3 picture sides must be multiples of 4");
    std::vector<uint8_t> out;
    out.reserve(size_t(w) * h);
    std::array<const uint8_t*, 16> texels{};
    for (uint32_t by = 0; by < h; by += 4)
        for (uint32_t bx = 0; bx < w; bx += 4) {
            // Points into the caller's picture without copying. For the block at bx = 4, by = 0, i
            // = 5 is row 1, column 5.
            for (uint32_t i = 0; i < 16; ++i) texels[i] = &rgba[((size_t(by) + i / 4) * w + bx + i % 4) * 4];
            const auto block = bc_writer_encode_block(texels);
            out.insert(out.end(), block.begin(), block.end());
        }
    return out;
}

}  // namespace ostrel::testing
