#include "format/jpeg.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "base/bytes.hpp"
#include "base/numeric.hpp"
#include "format/jpeg_color.hpp"
#include "format/jpeg_entropy.hpp"
#include "format/jpeg_idct.hpp"

namespace ostrel::format {

namespace {

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Converts `rows` rows of `width` samples (planes `stride` bytes wide) to RGB pixels.
// `grey` takes plane 0 alone; `rgb` takes the three planes as red, green and blue;
// otherwise they are Y, Cb and Cr.
void convert_rows(const uint8_t* const* planes, size_t stride, uint32_t width, uint32_t rows, bool grey, bool rgb,
                  uint8_t* out) {
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* p0 = planes[0] + y * stride;
        if (grey) {
            for (uint32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = p0[x];
            continue;
        }
        const uint8_t* p1 = planes[1] + y * stride;
        const uint8_t* p2 = planes[2] + y * stride;
        if (rgb) {
            for (uint32_t x = 0; x < width; ++x, out += 3) out[0] = p0[x], out[1] = p1[x], out[2] = p2[x];
            continue;
        }
        jpeg_ycc_row_to_rgb(p0, p1, p2, width, out);
        out += 3 * size_t(width);
    }
}

// Sizes the output for a width x height picture, keeping its buffer when that holds
// enough bytes. The conversion writes every pixel, so reused bytes need no clearing.
void size_output(JpegImage& image, uint32_t width, uint32_t height) {
    const size_t n = size_t(width) * height * 3;
    image.width = width;
    image.height = height;
    if (image.pixels.capacity() >= n)
        image.pixels.resize(n);
    else
        image.pixels = large_zeroed_bytes(n);
}

struct Component {
    uint8_t id = 0;
    uint8_t quant_slot = 0;
    uint8_t dc_slot = 0;
    uint8_t ac_slot = 0;
    int32_t predictor = 0;
    // The whole padded plane (plane mode), or 8 rows of it (direct mode).
    std::vector<uint8_t> plane;
};

// The error by which the direct mode (below) hands a file over to the plane mode; it
// never leaves decode_jpeg.
constexpr const char* kNeedsPlanes = "JPEG needs whole planes";

// The most bits one block's codes can take (a 16-bit code and 16 value bits for each of
// its 64 coefficients). Zero bits past the end of the data still decode to valid blocks
// of two bits or more, so a scan may read no further than this past the end: beyond it
// the data is cut short, and a frame header declaring millions of blocks over a few
// bytes of data costs time its size bounds.
constexpr size_t kJpegOverrunLimitBits = 64 * 32;

// Decodes one file. In direct mode (the usual case) one scan holding every component
// is decoded a row of blocks at a time, each row converted straight into the output;
// a file it cannot serve so (a scan of some components only, a second scan, or markers
// after the scan that change the colour space) is decoded again in plane mode, which
// keeps every component's whole plane until the end.
class Decoder {
public:
    Decoder(std::span<const uint8_t> data, bool planes, JpegImage& image)
        : data_(data), planes_mode_(planes), image_(image) {}

    bool needs_planes() const { return needs_planes_; }

    Result<void> run() {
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
            // The whole planes wait for a scan whose data can fill them.
            if (!planes_mode_) components_[i].plane.assign(size_t(blocks_wide_) * 8 * 8, 0);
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
            auto table = std::make_unique<JpegHuffmanTable>();
            if (!build_jpeg_huffman(counts, p.subspan(off + 17, n), *table)) return fail("bad DHT");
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

    // Whether the three planes are red, green and blue rather than Y, Cb and Cr, as the
    // markers read so far say.
    bool rgb_planes() const {
        if (components_.size() != 3) return false;
        const Component &c0 = components_[0], &c1 = components_[1], &c2 = components_[2];
        const bool rgb_ids = c0.id == 'R' && c1.id == 'G' && c2.id == 'B';
        const bool ycc_ids = c0.id == 1 && c1.id == 2 && c2.id == 3;
        return rgb_ids || (!ycc_ids && !jfif_ && adobe_ && adobe_transform_ == 0);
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
        // Every block takes at least two bits (a DC and an AC code), and the reader runs
        // at most kJpegOverrunLimitBits past the data: a frame declaring more blocks than
        // the rest of the file can code is refused before its pixels are allocated.
        const uint64_t mcus = uint64_t(blocks_wide_) * blocks_high_;
        if (mcus * scan_.size() * 2 > uint64_t(data_.size() - data_start) * 8 + kJpegOverrunLimitBits)
            return fail("truncated JPEG");
        if (planes_mode_ && components_.front().plane.empty())
            for (Component& c : components_) c.plane.assign(size_t(blocks_wide_) * 8 * size_t(blocks_high_) * 8, 0);
        if (!planes_mode_) {
            // Direct mode serves one scan that holds every component.
            bool all = true;
            for (const Component& c : components_)
                all = all && std::find(scan_.begin(), scan_.end(), &c) != scan_.end();
            if (scans_ != 0 || !all) {
                needs_planes_ = true;
                return fail("{}", kNeedsPlanes);
            }
            direct_rgb_ = rgb_planes();
            size_output(image_, width_, height_);
        }
        ++scans_;
        JpegBitReader bits(data_);
        bits.reset(data_start);
        const size_t stride = size_t(blocks_wide_) * 8;
        const uint8_t* planes[3] = {};
        for (size_t i = 0; i < components_.size(); ++i) planes[i] = components_[i].plane.data();
        // Where the search for the marker after the data starts. A missing restart
        // marker sends the reader to the end of the file (the remaining blocks decode
        // from zero bits, up to the overrun limit) without losing the markers that
        // follow the data.
        std::optional<size_t> resume;
        size_t overrun_bits = 0;  // zero bits taken before the reader's last reset
        alignas(32) int32_t coef[64] = {};
        uint8_t written[63];  // natural positions of the AC terms of a block
        for (uint64_t m = 0; m < mcus; ++m) {
            if (restart_interval_ != 0 && m != 0 && m % restart_interval_ == 0) {
                const size_t next = after_restart_marker(bits.pos());
                if (next == data_.size() && !resume) resume = bits.pos();
                overrun_bits += bits.overrun_bits();
                bits.reset(next);
                for (Component* c : scan_) c->predictor = 0;
            }
            const size_t row = size_t(m / blocks_wide_), col = size_t(m % blocks_wide_);
            const size_t plane_row = planes_mode_ ? row * 8 : 0;
            for (Component* c : scan_) {
                if (!dc_[c->dc_slot]) return fail("missing DC table");
                if (!ac_[c->ac_slot]) return fail("missing AC table");
                const unsigned n = TRY(decode_block(bits, *c, coef, written));
                uint8_t* out = c->plane.data() + plane_row * stride + col * 8;
                if (n == 0) {
                    const uint8_t v = jpeg_idct_dc_only(coef[0]);
                    for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
                } else {
                    jpeg_idct_islow(coef, out, stride);
                }
                coef[0] = 0;
                for (unsigned i = 0; i < n; ++i) coef[written[i]] = 0;
            }
            if (overrun_bits + bits.overrun_bits() > kJpegOverrunLimitBits) return fail("truncated JPEG");
            if (!planes_mode_ && col + 1 == blocks_wide_) {
                const uint32_t rows = std::min<uint32_t>(8, height_ - uint32_t(row) * 8);
                convert_rows(planes, stride, width_, rows, components_.size() == 1, direct_rgb_,
                             image_.pixels.data() + row * 8 * size_t(width_) * 3);
            }
        }
        return next_marker(resume ? *resume : bits.pos());
    }

    // Decodes one block's coefficients into `coef` (dequantised, natural order; it
    // must be all zero before). Returns the number of AC terms stored (at most 63:
    // each moves k on by at least one) with their natural positions in `written`.
    Result<unsigned> decode_block(JpegBitReader& bits, Component& c, int32_t* coef, uint8_t* written) {
        const uint16_t* q = quant_[c.quant_slot].data();
        bits.ensure32();
        const int s = bits.decode(*dc_[c.dc_slot]);
        // Categories above 16 cannot come from 8-bit data and would read past the buffer.
        if (s < 0 || s > 16) return fail("corrupt Huffman code");
        c.predictor = wrap_add(c.predictor, bits.receive_extend(unsigned(s)));
        coef[0] = int32_t(int16_t(c.predictor)) * q[0];
        unsigned n = 0;
        const JpegHuffmanTable& ac = *ac_[c.ac_slot];
        for (unsigned k = 1; k <= 63;) {
            bits.ensure32();
            unsigned r;
            int32_t value;
            if (const int32_t fast = ac.fast_ac[bits.peek(kJpegLookaheadBits)]; fast != 0) {
                bits.consume(unsigned(fast) & 0xFF);
                r = (unsigned(fast) >> 8) & 15;
                value = fast >> 16;
            } else {
                const int rs = bits.decode(ac);
                if (rs < 0) return fail("corrupt Huffman code");
                r = unsigned(rs) >> 4;
                const unsigned size = unsigned(rs) & 15;
                if (size == 0) {
                    if (rs != 0xF0) break;
                    k += 16;
                    continue;
                }
                value = bits.receive_extend(size);
            }
            k += r;
            const unsigned at = kNaturalOrder[std::min(k, 63u)];
            coef[at] = int32_t(int16_t(value)) * q[at];
            written[n++] = uint8_t(at);
            k += 1;
        }
        return n;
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

    Result<void> finish() {
        if (components_.empty()) return fail("no frame");
        if (scans_ == 0) return fail("no scan");
        const bool rgb = rgb_planes();
        if (!planes_mode_) {
            // The direct scan already wrote the pixels, in the colour space the markers
            // before it gave; markers after it that change that need the planes.
            if (rgb != direct_rgb_) {
                needs_planes_ = true;
                return fail("{}", kNeedsPlanes);
            }
            return {};
        }
        size_output(image_, width_, height_);
        const uint8_t* planes[3] = {};
        for (size_t i = 0; i < components_.size(); ++i) planes[i] = components_[i].plane.data();
        convert_rows(planes, size_t(blocks_wide_) * 8, width_, height_, components_.size() == 1, rgb,
                     image_.pixels.data());
        return {};
    }

    std::span<const uint8_t> data_;
    const bool planes_mode_;
    bool needs_planes_ = false;
    unsigned scans_ = 0;
    bool direct_rgb_ = false;
    JpegImage& image_;
    std::array<std::array<uint16_t, 64>, 4> quant_{};
    std::array<std::unique_ptr<JpegHuffmanTable>, 4> dc_, ac_;
    std::vector<Component> components_;
    std::vector<Component*> scan_;
    uint32_t width_ = 0, height_ = 0, blocks_wide_ = 0, blocks_high_ = 0;
    uint16_t restart_interval_ = 0;
    bool jfif_ = false, adobe_ = false;
    uint8_t adobe_transform_ = 0;
};

}  // namespace

bool is_jpeg(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

Result<void> decode_jpeg_into(std::span<const uint8_t> bytes, JpegImage& image) {
    Decoder direct(bytes, false, image);
    Result<void> done = direct.run();
    if (!done && direct.needs_planes()) done = Decoder(bytes, true, image).run();
    if (!done) {
        image.width = image.height = 0;
        image.pixels.clear();
    }
    return done;
}

Result<JpegImage> decode_jpeg(std::span<const uint8_t> bytes) {
    JpegImage image;
    TRY(decode_jpeg_into(bytes, image));
    return image;
}

}  // namespace ostrel::format
