#include "format/jpeg.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/bytes.hpp"
#include "base/numeric.hpp"

namespace ostrel::format {

namespace {

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Output sample of an IDCT result index (bits 18..27 of the final sum, range centre 512).
constexpr std::array<uint8_t, 1024> make_range_table() {
    std::array<uint8_t, 1024> t{};
    for (int i = 0; i < 1024; ++i) t[i] = i < 384 ? 0 : uint8_t(std::min(i - 384, 255));
    return t;
}
constexpr std::array<uint8_t, 1024> kRange = make_range_table();

// The fixed-point YCbCr to RGB terms per 8-bit input, and a clamp to 0..255 for
// every sum they can give (-227..480).
struct YccTables {
    int32_t r_cr[256], g_cr[256], g_cb[256], b_cb[256];
    uint8_t clamp_table[1024];

    constexpr YccTables() : r_cr{}, g_cr{}, g_cb{}, b_cb{}, clamp_table{} {
        for (int32_t c = 0; c < 256; ++c) {
            r_cr[c] = (91881 * c - 11728000) >> 16;
            g_cr[c] = 8910208 - 46802 * c;
            g_cb[c] = -22553 * c;
            b_cb[c] = (116130 * c - 14831872) >> 16;
        }
        for (int32_t i = 0; i < 1024; ++i) clamp_table[i] = uint8_t(std::clamp(i - 384, 0, 255));
    }
    uint8_t clamp(int32_t v) const { return clamp_table[v + 384]; }
};
constexpr YccTables kYcc;

class JpegBitReader {
public:
    explicit JpegBitReader(std::span<const uint8_t> data) : data_(data) {}

    void reset(size_t pos) {
        pos_ = pos;
        buffer_ = 0;
        bits_ = 0;
        marker_ = false;
    }
    size_t pos() const { return pos_; }

    // Tops the buffer up to more than 56 valid bits. A marker, or the end of the data,
    // supplies zero bytes from then on.
    void fill() {
        while (bits_ <= 56) {
            uint64_t b = 0;
            if (!marker_ && pos_ < data_.size()) {
                b = data_[pos_];
                if (b == 0xFF) {
                    if (pos_ + 1 < data_.size() && data_[pos_ + 1] == 0x00) {
                        pos_ += 2;
                    } else {
                        marker_ = true;
                        b = 0;
                    }
                } else {
                    ++pos_;
                }
            }
            buffer_ |= b << (56 - bits_);
            bits_ += 8;
        }
    }

    // The next n (1..16) bits; fill() must have run since at least n bits were taken.
    uint32_t peek(unsigned n) const { return uint32_t(buffer_ >> (64 - n)); }
    void consume(unsigned n) {
        buffer_ <<= n;
        bits_ -= n;
    }
    // n (0..16) bits as a T.81 signed value (EXTEND).
    int32_t receive_extend(unsigned n) {
        if (n == 0) return 0;
        int32_t v = int32_t(peek(n));
        consume(n);
        return v < (1 << (n - 1)) ? v + 1 - (1 << n) : v;
    }

    // The next symbol, or -1 for a bit pattern no code of the table matches.
    int decode(const JpegHuffmanTable& t) {
        fill();
        const uint16_t e = t.lookup[peek(9)];
        if (e >> 8) {
            consume(e >> 8);
            return uint8_t(e);
        }
        for (unsigned l = 10; l <= 16; ++l) {
            const int32_t code = int32_t(peek(l));
            if (code <= t.max_code[l]) {
                const int64_t index = int64_t(code) + t.value_offset[l];
                if (index < 0 || index >= int64_t(t.symbols.size())) return -1;
                consume(l);
                return t.symbols[size_t(index)];
            }
        }
        return -1;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;
    unsigned bits_ = 0;
    bool marker_ = false;
};

// Builds a table from the 16 code-length counts and the symbols. False when the
// counts over-fill the code space.
bool build_huffman(const uint8_t* counts, std::span<const uint8_t> symbols, JpegHuffmanTable& t) {
    t.symbols.assign(symbols.begin(), symbols.end());
    t.lookup.fill(0);
    int32_t code = 0;
    int32_t k = 0;
    for (unsigned l = 1; l <= 16; ++l) {
        const int32_t n = counts[l - 1];
        t.value_offset[l] = k - code;
        for (int32_t i = 0; i < n; ++i, ++code, ++k) {
            if (code >= (1 << l)) return false;
            if (l <= 9) {
                const int32_t base = code << (9 - l);
                const uint16_t entry = uint16_t((l << 8) | t.symbols[size_t(k)]);
                std::fill_n(t.lookup.begin() + base, 1 << (9 - l), entry);
            }
        }
        t.max_code[l] = n ? code - 1 : -1;
        code <<= 1;
    }
    t.max_code[17] = INT32_MAX;
    return true;
}

// The accurate integer inverse DCT (13 fractional bits, 2 extra bits between the
// passes). Products are formed in 64 bits and the work area keeps 32-bit values, so
// out-of-range coefficients wrap instead of overflowing.
void idct_islow(const int16_t* coef, const uint16_t* quant, uint8_t* out, size_t stride) {
    int32_t ws[64];
    for (int c = 0; c < 8; ++c) {
        // A column without AC terms gives its DC term times 4 in all eight rows; the
        // full pass yields the same values, this only saves the work.
        if ((coef[8 + c] | coef[16 + c] | coef[24 + c] | coef[32 + c] | coef[40 + c] | coef[48 + c] | coef[56 + c]) ==
            0) {
            const int32_t dc = int32_t(int64_t(coef[c]) * quant[c] * 4);
            for (int r = 0; r < 8; ++r) ws[r * 8 + c] = dc;
            continue;
        }
        int64_t in[8];
        for (int r = 0; r < 8; ++r) in[r] = int64_t(coef[r * 8 + c]) * quant[r * 8 + c];
        int64_t z1 = (in[2] + in[6]) * 4433;
        const int64_t tmp2 = z1 - in[6] * 15137;
        const int64_t tmp3 = z1 + in[2] * 6270;
        const int64_t tmp0 = (in[0] + in[4]) * 8192 + 1024;
        const int64_t tmp1 = (in[0] - in[4]) * 8192 + 1024;
        const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

        int64_t o0 = in[7], o1 = in[5], o2 = in[3], o3 = in[1];
        int64_t z1o = o0 + o3, z2o = o1 + o2, z3o = o0 + o2, z4o = o1 + o3;
        const int64_t z5 = (z3o + z4o) * 9633;
        o0 *= 2446, o1 *= 16819, o2 *= 25172, o3 *= 12299;
        z1o *= -7373, z2o *= -20995, z3o *= -16069, z4o *= -3196;
        z3o += z5, z4o += z5;
        o0 += z1o + z3o, o1 += z2o + z4o, o2 += z2o + z3o, o3 += z1o + z4o;

        ws[0 * 8 + c] = int32_t((tmp10 + o3) >> 11);
        ws[7 * 8 + c] = int32_t((tmp10 - o3) >> 11);
        ws[1 * 8 + c] = int32_t((tmp11 + o2) >> 11);
        ws[6 * 8 + c] = int32_t((tmp11 - o2) >> 11);
        ws[2 * 8 + c] = int32_t((tmp12 + o1) >> 11);
        ws[5 * 8 + c] = int32_t((tmp12 - o1) >> 11);
        ws[3 * 8 + c] = int32_t((tmp13 + o0) >> 11);
        ws[4 * 8 + c] = int32_t((tmp13 - o0) >> 11);
    }
    for (int r = 0; r < 8; ++r) {
        const int32_t* w = ws + r * 8;
        uint8_t* row = out + size_t(r) * stride;
        auto sample = [](int64_t t) { return kRange[size_t((t >> 18) & 1023)]; };
        // A row without AC terms: every output is the rounded DC term (same values as
        // the full pass).
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            std::memset(row, sample((int64_t(w[0]) + 16400) * 8192), 8);
            continue;
        }
        int64_t z1 = (int64_t(w[2]) + w[6]) * 4433;
        const int64_t tmp2 = z1 - int64_t(w[6]) * 15137;
        const int64_t tmp3 = z1 + int64_t(w[2]) * 6270;
        // 16400 = 16 for rounding the final shift plus the range centre 512 << 5.
        const int64_t tmp0 = (int64_t(w[0]) + w[4] + 16400) * 8192;
        const int64_t tmp1 = (int64_t(w[0]) - w[4] + 16400) * 8192;
        const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

        int64_t o0 = w[7], o1 = w[5], o2 = w[3], o3 = w[1];
        int64_t z1o = o0 + o3, z2o = o1 + o2, z3o = o0 + o2, z4o = o1 + o3;
        const int64_t z5 = (z3o + z4o) * 9633;
        o0 *= 2446, o1 *= 16819, o2 *= 25172, o3 *= 12299;
        z1o *= -7373, z2o *= -20995, z3o *= -16069, z4o *= -3196;
        z3o += z5, z4o += z5;
        o0 += z1o + z3o, o1 += z2o + z4o, o2 += z2o + z3o, o3 += z1o + z4o;

        row[0] = sample(tmp10 + o3);
        row[7] = sample(tmp10 - o3);
        row[1] = sample(tmp11 + o2);
        row[6] = sample(tmp11 - o2);
        row[2] = sample(tmp12 + o1);
        row[5] = sample(tmp12 - o1);
        row[3] = sample(tmp13 + o0);
        row[4] = sample(tmp13 - o0);
    }
}

struct Component {
    uint8_t id = 0;
    uint8_t quant_slot = 0;
    uint8_t dc_slot = 0;
    uint8_t ac_slot = 0;
    int32_t predictor = 0;
    std::vector<uint8_t> plane;
};

class Decoder {
public:
    explicit Decoder(std::span<const uint8_t> data) : data_(data) {}

    Result<JpegImage> run() {
        if (data_.size() < 2 || data_[0] != 0xFF || data_[1] != 0xD8) return fail("not a JPEG");
        size_t pos = 2;
        for (;;) {
            if (pos >= data_.size() || data_[pos] != 0xFF) return fail("marker expected");
            if (pos + 1 >= data_.size()) return fail("truncated JPEG");
            const uint8_t marker = data_[pos + 1];
            if (marker == 0xFF) {
                pos += 1;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                pos += 2;
                continue;
            }
            if (marker == 0xD9) return finish();
            if (pos + 4 > data_.size()) return fail("truncated JPEG");
            const size_t length = load_u16be(data_.data() + pos + 2);
            if (length < 2 || pos + 2 + length > data_.size()) return fail("truncated JPEG");
            const std::span<const uint8_t> payload = data_.subspan(pos + 4, length - 2);
            const size_t next = pos + 2 + length;
            pos = next;
            switch (marker) {
                case 0xC0:
                case 0xC1:
                    TRY(frame_header(payload));
                    break;
                case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
                case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
                    return fail("not a baseline JPEG (SOF{})", marker - 0xC0);
                case 0xC4:
                    TRY(huffman_tables(payload));
                    break;
                case 0xDB:
                    TRY(quant_tables(payload));
                    break;
                case 0xDD:
                    if (payload.size() < 2) return fail("bad DRI");
                    restart_interval_ = load_u16be(payload.data());
                    break;
                case 0xE0:
                    if (payload.size() > 4 && std::memcmp(payload.data(), "JFIF\0", 5) == 0) jfif_ = true;
                    break;
                case 0xEE:
                    if (payload.size() > 11 && std::memcmp(payload.data(), "Adobe", 5) == 0) {
                        adobe_ = true;
                        adobe_transform_ = payload[11];
                    }
                    break;
                case 0xDA:
                    pos = TRY(scan(payload, next));
                    break;
                default:
                    break;  // APPn, COM, JPG, DAC and the rest are skipped
            }
        }
    }

private:
    Result<void> frame_header(std::span<const uint8_t> p) {
        if (!components_.empty()) return fail("second JPEG frame");
        if (p.size() <= 5 || p[0] != 8) return fail("not an 8-bit JPEG");
        const uint32_t height = load_u16be(p.data() + 1), width = load_u16be(p.data() + 3);
        const size_t count = p[5];
        if (width == 0 || height == 0 || (count != 1 && count != 3) || p.size() < 6 + 3 * count ||
            uint64_t(width) * height > kMaxJpegPixels)
            return fail("unsupported JPEG frame");
        for (size_t i = 0; i < count; ++i)
            if (p[7 + 3 * i] != 0x11 || p[8 + 3 * i] > 3) return fail("subsampled JPEG");
        width_ = width;
        height_ = height;
        blocks_wide_ = (width + 7) / 8;
        blocks_high_ = (height + 7) / 8;
        components_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            components_[i].id = p[6 + 3 * i];
            components_[i].quant_slot = p[8 + 3 * i];
            components_[i].plane.assign(size_t(blocks_wide_) * 8 * blocks_high_ * 8, 0);
        }
        return {};
    }

    Result<void> huffman_tables(std::span<const uint8_t> p) {
        size_t off = 0;
        while (p.size() - off >= 17) {
            const uint8_t class_slot = p[off];
            if (class_slot > 0x1F || (class_slot & 0x0F) > 3) return fail("bad DHT");
            const uint8_t* counts = p.data() + off + 1;
            size_t n = 0;
            for (int i = 0; i < 16; ++i) n += counts[i];
            if (n + 17 > p.size() - off) return fail("bad DHT");
            auto& slot = (class_slot >> 4) ? ac_[class_slot & 3] : dc_[class_slot & 3];
            JpegHuffmanTable table;
            if (!build_huffman(counts, p.subspan(off + 17, n), table)) return fail("bad DHT");
            slot = std::move(table);
            off += 17 + n;
        }
        return {};
    }

    Result<void> quant_tables(std::span<const uint8_t> p) {
        size_t off = 0;
        while (off < p.size()) {
            const uint8_t precision_slot = p[off];
            if ((precision_slot & 0x0F) > 3) return fail("bad DQT");
            const bool wide = (precision_slot >> 4) != 0;
            const size_t need = wide ? 128 : 64;
            if (p.size() - off <= need) return fail("bad DQT");
            uint16_t* q = quant_[precision_slot & 0x0F].data();
            const uint8_t* v = p.data() + off + 1;
            for (int i = 0; i < 64; ++i) q[kNaturalOrder[i]] = wide ? load_u16be(v + 2 * i) : v[i];
            off += 1 + need;
        }
        return {};
    }

    // Reads a scan header and its entropy-coded data; returns the position of the
    // marker after the data.
    Result<size_t> scan(std::span<const uint8_t> p, size_t data_start) {
        if (components_.empty()) return fail("scan before frame");
        if (p.empty()) return fail("bad SOS");
        const size_t count = p[0];
        if (2 * count >= p.size()) return fail("bad SOS");
        scan_.clear();
        for (size_t i = 0; i < count; ++i) {
            const uint8_t id = p[1 + 2 * i], selectors = p[2 + 2 * i];
            auto it = std::find_if(components_.begin(), components_.end(), [&](const Component& c) { return c.id == id; });
            if (it == components_.end()) return fail("scan of no component");
            if ((selectors >> 4) > 3 || (selectors & 0x0F) > 3) return fail("bad Huffman table selector");
            it->dc_slot = selectors >> 4;
            it->ac_slot = selectors & 0x0F;
            it->predictor = 0;
            scan_.push_back(&*it);
        }
        JpegBitReader bits(data_);
        bits.reset(data_start);
        const uint64_t mcus = uint64_t(blocks_wide_) * blocks_high_;
        const size_t stride = size_t(blocks_wide_) * 8;
        int16_t coef[64];
        // Where the search for the marker after the data starts. A missing restart
        // marker sends the reader to the end of the file (the remaining blocks decode
        // from zero bits) without losing the markers that follow the data.
        std::optional<size_t> resume;
        for (uint64_t m = 0; m < mcus; ++m) {
            if (restart_interval_ != 0 && m != 0 && m % restart_interval_ == 0) {
                const size_t next = after_restart_marker(bits.pos());
                if (next == data_.size() && !resume) resume = bits.pos();
                bits.reset(next);
                for (Component* c : scan_) c->predictor = 0;
            }
            const size_t row = size_t(m / blocks_wide_), col = size_t(m % blocks_wide_);
            for (Component* c : scan_) {
                if (!dc_[c->dc_slot]) return fail("missing DC table");
                if (!ac_[c->ac_slot]) return fail("missing AC table");
                std::memset(coef, 0, sizeof coef);
                TRY(decode_block(bits, *c, coef));
                idct_islow(coef, quant_[c->quant_slot].data(), c->plane.data() + row * 8 * stride + col * 8, stride);
            }
        }
        return next_marker(resume ? *resume : bits.pos());
    }

    Result<void> decode_block(JpegBitReader& bits, Component& c, int16_t* coef) {
        const int s = bits.decode(*dc_[c.dc_slot]);
        // Categories above 16 cannot come from 8-bit data and would read past the buffer.
        if (s < 0 || s > 16) return fail("corrupt Huffman code");
        c.predictor = wrap_add(c.predictor, bits.receive_extend(unsigned(s)));
        coef[0] = int16_t(c.predictor);
        const JpegHuffmanTable& ac = *ac_[c.ac_slot];
        for (unsigned k = 1; k <= 63;) {
            const int rs = bits.decode(ac);
            if (rs < 0) return fail("corrupt Huffman code");
            const unsigned r = unsigned(rs) >> 4, size = unsigned(rs) & 15;
            if (size) {
                k += r;
                coef[kNaturalOrder[std::min(k, 63u)]] = int16_t(bits.receive_extend(size));
                k += 1;
            } else if (rs == 0xF0) {
                k += 16;
            } else {
                break;
            }
        }
        return {};
    }

    size_t after_restart_marker(size_t from) const {
        for (size_t i = from; i + 1 < data_.size(); ++i)
            if (data_[i] == 0xFF && data_[i + 1] >= 0xD0 && data_[i + 1] <= 0xD7) return i + 2;
        return data_.size();
    }

    size_t next_marker(size_t from) const {
        for (size_t i = from; i + 1 < data_.size(); ++i)
            if (data_[i] == 0xFF && data_[i + 1] != 0x00 && !(data_[i + 1] >= 0xD0 && data_[i + 1] <= 0xD7)) return i;
        return data_.size();
    }

    Result<JpegImage> finish() {
        if (components_.empty()) return fail("no frame");
        JpegImage img;
        img.width = width_;
        img.height = height_;
        img.pixels.resize(size_t(width_) * height_ * 3);
        const size_t stride = size_t(blocks_wide_) * 8;
        uint8_t* out = img.pixels.data();
        if (components_.size() == 1) {
            const uint8_t* plane = components_[0].plane.data();
            for (uint32_t y = 0; y < height_; ++y) {
                const uint8_t* src = plane + y * stride;
                for (uint32_t x = 0; x < width_; ++x, out += 3) out[0] = out[1] = out[2] = src[x];
            }
            return img;
        }
        const Component &c0 = components_[0], &c1 = components_[1], &c2 = components_[2];
        const bool rgb_ids = c0.id == 'R' && c1.id == 'G' && c2.id == 'B';
        const bool ycc_ids = c0.id == 1 && c1.id == 2 && c2.id == 3;
        const bool rgb = rgb_ids || (!ycc_ids && !jfif_ && adobe_ && adobe_transform_ == 0);
        for (uint32_t y = 0; y < height_; ++y) {
            const uint8_t* p0 = c0.plane.data() + y * stride;
            const uint8_t* p1 = c1.plane.data() + y * stride;
            const uint8_t* p2 = c2.plane.data() + y * stride;
            if (rgb) {
                for (uint32_t x = 0; x < width_; ++x, out += 3) out[0] = p0[x], out[1] = p1[x], out[2] = p2[x];
                continue;
            }
            const YccTables& t = kYcc;
            for (uint32_t x = 0; x < width_; ++x, out += 3) {
                const int32_t luma = p0[x], cb = p1[x], cr = p2[x];
                out[0] = t.clamp(luma + t.r_cr[cr]);
                out[1] = t.clamp(luma + ((t.g_cr[cr] + t.g_cb[cb]) >> 16));
                out[2] = t.clamp(luma + t.b_cb[cb]);
            }
        }
        return img;
    }

    std::span<const uint8_t> data_;
    std::array<std::array<uint16_t, 64>, 4> quant_{};
    std::array<std::optional<JpegHuffmanTable>, 4> dc_, ac_;
    std::vector<Component> components_;
    std::vector<Component*> scan_;
    uint32_t width_ = 0, height_ = 0, blocks_wide_ = 0, blocks_high_ = 0;
    uint16_t restart_interval_ = 0;
    bool jfif_ = false, adobe_ = false;
    uint8_t adobe_transform_ = 0;
};

}  // namespace

bool is_jpeg(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

Result<JpegImage> decode_jpeg(std::span<const uint8_t> bytes) { return Decoder(bytes).run(); }

}  // namespace ostrel::format
