#include "itype/effect.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/error.hpp"
#include "base/numeric.hpp"

namespace ostrel::itype {

namespace {
void check_coverage(const GlyphBitmap& b) {
    int64_t need = int64_t(std::max<int16_t>(b.width, 0)) * std::max<int16_t>(b.height, 0);
    OSTREL_CHECK(int64_t(b.coverage.size()) >= need, "glyph bitmap of {}x{} holds only {} bytes", b.width, b.height,
                 b.coverage.size());
}
}  // namespace

namespace {
// The first non-zero byte of [r, r + n), or n; eight bytes at a time.
int first_ink(const uint8_t* r, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t w;
        std::memcpy(&w, r + x, 8);
        if (w != 0)
            return x + (std::endian::native == std::endian::little ? std::countr_zero(w) : std::countl_zero(w)) / 8;
    }
    for (; x < n; ++x)
        if (r[x]) return x;
    return n;
}
// One past the last non-zero byte of [r + from, r + n), or `from`.
int end_of_ink(const uint8_t* r, int from, int n) {
    int x = n;
    for (; x - 8 >= from; x -= 8) {
        uint64_t w;
        std::memcpy(&w, r + x - 8, 8);
        if (w != 0)
            return x - (std::endian::native == std::endian::little ? std::countl_zero(w) : std::countr_zero(w)) / 8;
    }
    for (; x > from; --x)
        if (r[x - 1]) return x;
    return from;
}
}  // namespace

GlyphBitmap crop_to_ink(GlyphBitmap b) {
    check_coverage(b);
    const int W = std::max<int16_t>(b.width, 0), H = std::max<int16_t>(b.height, 0);
    uint8_t* px = b.coverage.data();
    // One pass over the rows, eight bytes at a time and without a branch per byte:
    // which rows hold ink, and every row OR-ed into one, whose first and last non-zero
    // bytes are the ink's columns.
    constexpr size_t kStackWords = 512;
    const size_t words = (size_t(W) + 7) / 8;
    uint64_t stack_columns[kStackWords];
    std::vector<uint64_t> heap_columns;
    uint64_t* columns = stack_columns;
    if (words > kStackWords) {
        heap_columns.resize(words);
        columns = heap_columns.data();
    }
    std::fill_n(columns, words, 0);
    uint8_t* column_bytes = reinterpret_cast<uint8_t*>(columns);
    const int full = W / 8;
    // A row's bytes past its last whole word: in rows of 8 or more, its last eight bytes
    // (overlapping that word), OR-ed in a register and added to the columns at the end.
    const bool tail_word = W >= 8 && W % 8 != 0;
    uint64_t tail = 0;
    int t = H, bottom = H;
    for (int y = 0; y < H; ++y) {
        const uint8_t* r = px + size_t(y) * W;
        uint64_t any = 0;
        for (int k = 0; k < full; ++k) {
            uint64_t w;
            std::memcpy(&w, r + 8 * k, 8);
            columns[k] |= w;
            any |= w;
        }
        if (tail_word) {
            uint64_t w;
            std::memcpy(&w, r + W - 8, 8);
            tail |= w;
            any |= w;
        } else {
            for (int x = 8 * full; x < W; ++x) {
                column_bytes[x] |= r[x];
                any |= r[x];
            }
        }
        if (any != 0) {
            if (t == H) t = y;
            bottom = y + 1;
        }
    }
    if (tail_word) {
        uint64_t c;
        std::memcpy(&c, column_bytes + W - 8, 8);
        c |= tail;
        std::memcpy(column_bytes + W - 8, &c, 8);
    }
    const int l = first_ink(column_bytes, W);
    const int right = end_of_ink(column_bytes, 0, W);
    int nw = right < l ? 0 : right - l;
    if (t == 0 && bottom == H && nw == W) return b;
    // The kept rows move down to the front of the same buffer, in one piece when they
    // keep their whole width.
    int nh = bottom - t;
    // A bitmap without pixels has no buffer, and memmove must not be given a null one.
    if (nh == 0 || nw == 0)
        nh = nw = 0;
    else if (nw == W)
        std::memmove(px, px + size_t(t) * W, size_t(nh) * size_t(W));
    else
        for (int y = 0; y < nh; ++y)
            std::memmove(px + size_t(y) * nw, px + size_t(y + t) * W + l, size_t(nw));
    b.coverage.resize(size_t(nw) * nh);
    b.left = int16_t(wrap_add<int16_t>(b.left, int16_t(l)));
    b.top = int16_t(wrap_sub<int16_t>(b.top, int16_t(t)));
    b.width = int16_t(nw);
    b.height = int16_t(nh);
    return b;
}

namespace {

// One dilation step of `from` into `to` (both W x H, with zero edges that no step
// writes): ink becomes 255, every other pixel takes the largest of its four (cross)
// or eight (square) neighbours. Branch-free, so that the compiler vectorises the rows.
void dilate_step(const uint8_t* from, uint8_t* to, int W, int H, bool square) {
    for (int y = 1; y < H - 1; ++y) {
        const uint8_t* up = from + size_t(y - 1) * W;
        const uint8_t* mid = from + size_t(y) * W;
        const uint8_t* dn = from + size_t(y + 1) * W;
        uint8_t* out = to + size_t(y) * W;
        if (square) {
            for (int x = 1; x < W - 1; ++x) {
                uint8_t m = std::max(std::max(std::max(mid[x - 1], mid[x + 1]), std::max(up[x], dn[x])),
                                     std::max(std::max(up[x - 1], up[x + 1]), std::max(dn[x - 1], dn[x + 1])));
                out[x] = mid[x] != 0 ? uint8_t(255) : m;
            }
        } else {
            for (int x = 1; x < W - 1; ++x) {
                uint8_t m = std::max(std::max(mid[x - 1], mid[x + 1]), std::max(up[x], dn[x]));
                out[x] = mid[x] != 0 ? uint8_t(255) : m;
            }
        }
    }
}

// The bitmap dilated by `radius` pixels on a canvas `radius + 1` wider on every side,
// at full coverage.
GlyphBitmap dilate(const GlyphBitmap& src, uint16_t radius) {
    const int w = std::max<int16_t>(src.width, 0), h = std::max<int16_t>(src.height, 0);
    const int g = int(radius) + 1;
    const int W = w + 2 * g, H = h + 2 * g;
    OSTREL_CHECK(W <= 0x7FFF && H <= 0x7FFF, "border of {} pixels around a {}x{} glyph", radius, w, h);
    std::vector<uint8_t> img(size_t(W) * H, 0), other(radius > 0 ? img.size() : 0, 0);
    for (int y = 0; y < h; ++y) std::memcpy(img.data() + size_t(y + g) * W + g, src.coverage.data() + size_t(y) * w, w);
    for (int p = radius; p >= 1; --p) {
        dilate_step(img.data(), other.data(), W, H, (p % 2) == 0);
        img.swap(other);
    }
    GlyphBitmap out;
    out.coverage = std::move(img);
    out.left = wrap_sub<int16_t>(src.left, int16_t(g));
    out.top = wrap_add<int16_t>(src.top, int16_t(g));
    out.width = int16_t(W);
    out.height = int16_t(H);
    return out;
}

// Leaves the ring of a dilation: the source's coverage taken off under it.
void subtract_source(GlyphBitmap& grown, const GlyphBitmap& src, uint16_t radius) {
    const int w = std::max<int16_t>(src.width, 0), h = std::max<int16_t>(src.height, 0);
    const int g = int(radius) + 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* out = grown.coverage.data() + size_t(y + g) * grown.width + g;
        const uint8_t* s = src.coverage.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) out[x] = uint8_t(out[x] - s[x]);
    }
}

}  // namespace

GlyphBitmap grow_border(const GlyphBitmap& src, uint16_t radius, uint32_t coverage_scale, bool hollow) {
    check_coverage(src);
    if (src.width == 0 || src.height == 0) return src;
    GlyphBitmap out = dilate(src, radius);
    if (hollow) subtract_source(out, src, radius);
    if (coverage_scale < 0x10000)
        for (auto& v : out.coverage) v = uint8_t((uint32_t(v) * coverage_scale) >> 16);
    return out;
}

GrownBorder grow_border_and_ring(const GlyphBitmap& src, uint16_t radius) {
    check_coverage(src);
    if (src.width == 0 || src.height == 0) return {src, src};
    GrownBorder b{dilate(src, radius), {}};
    b.ring = b.solid;
    subtract_source(b.ring, src, radius);
    return b;
}

}  // namespace ostrel::itype
