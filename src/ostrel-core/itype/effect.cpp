#include "itype/effect.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "itype/row_sweep.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

namespace ink_scan {

namespace {
// The plain pass over rows of `Words` whole words of eight bytes, their ORs held in
// locals (kept in memory, each row's would wait on the last row's store); `Words` 0
// takes any number of words from `W`, their ORs in memory.
template <int Words>
InkRows plain_words(const uint8_t* px, int W, int H, uint8_t* column_bytes) {
    uint64_t* const columns = reinterpret_cast<uint64_t*>(column_bytes);
    std::fill_n(columns, (size_t(W) + 7) / 8, 0);
    const int full = Words > 0 ? Words : W / 8;
    uint64_t held[Words > 0 ? Words : 1] = {};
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
            if constexpr (Words > 0)
                held[k] |= w;
            else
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
    if constexpr (Words > 0) std::copy_n(held, Words, columns);
    if (tail_word) {
        uint64_t c;
        std::memcpy(&c, column_bytes + W - 8, 8);
        c |= tail;
        std::memcpy(column_bytes + W - 8, &c, 8);
    }
    return {t, bottom};
}
}  // namespace

InkRows plain(const uint8_t* px, int W, int H, uint8_t* column_bytes) {
    // Eight bytes at a time and without a branch per byte.
    switch (W / 8) {
        case 1: return plain_words<1>(px, W, H, column_bytes);
        case 2: return plain_words<2>(px, W, H, column_bytes);
        case 3: return plain_words<3>(px, W, H, column_bytes);
        case 4: return plain_words<4>(px, W, H, column_bytes);
        default: return plain_words<0>(px, W, H, column_bytes);
    }
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
namespace {
// The vector pass over rows of `Blocks` whole blocks of 32 bytes (and the last 32
// bytes, overlapping them, when the width is no whole number of blocks), the blocks'
// ORs held in registers: kept in memory, each row's would wait on the last row's store.
// `Blocks` 0 takes any number of blocks from `W`, their ORs in memory.
template <int Blocks>
__attribute__((target("avx2"))) InkRows avx2_blocks(const uint8_t* px, int W, int H, uint8_t* column_bytes) {
    const int full = Blocks > 0 ? Blocks : W / 32;
    const bool tail_block = W % 32 != 0;
    __m256i* const columns = reinterpret_cast<__m256i*>(column_bytes);
    const __m256i zero = _mm256_setzero_si256();
    for (int k = 0; k < (W + 31) / 32; ++k) _mm256_storeu_si256(columns + k, zero);
    __m256i held[Blocks > 0 ? Blocks : 1];
    for (__m256i& h : held) h = zero;
    __m256i tail = zero;
    int t = H, bottom = H;
    for (int y = 0; y < H; ++y) {
        const uint8_t* r = px + size_t(y) * W;
        __m256i any = zero;
        for (int k = 0; k < full; ++k) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 32 * k));
            if constexpr (Blocks > 0)
                held[k] = _mm256_or_si256(held[k], w);
            else
                _mm256_storeu_si256(columns + k, _mm256_or_si256(_mm256_loadu_si256(columns + k), w));
            any = _mm256_or_si256(any, w);
        }
        if (tail_block) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + W - 32));
            tail = _mm256_or_si256(tail, w);
            any = _mm256_or_si256(any, w);
        }
        if (!_mm256_testz_si256(any, any)) {
            if (t == H) t = y;
            bottom = y + 1;
        }
    }
    if constexpr (Blocks > 0)
        for (int k = 0; k < Blocks; ++k) _mm256_storeu_si256(columns + k, held[k]);
    if (tail_block) {
        __m256i* const last = reinterpret_cast<__m256i*>(column_bytes + W - 32);
        _mm256_storeu_si256(last, _mm256_or_si256(_mm256_loadu_si256(last), tail));
    }
    return {t, bottom};
}
}  // namespace

InkRows avx2(const uint8_t* px, int W, int H, uint8_t* column_bytes) {
    // As the plain form, 32 bytes at a time: a row's bytes past its last whole block are
    // its last 32 bytes, overlapping that block.
    switch (W / 32) {
        case 1: return avx2_blocks<1>(px, W, H, column_bytes);
        case 2: return avx2_blocks<2>(px, W, H, column_bytes);
        case 3: return avx2_blocks<3>(px, W, H, column_bytes);
        case 4: return avx2_blocks<4>(px, W, H, column_bytes);
        default: return avx2_blocks<0>(px, W, H, column_bytes);
    }
}
#endif

}  // namespace ink_scan

GlyphBitmap crop_to_ink(GlyphBitmap b) {
    check_coverage(b);
    const int W = std::max<int16_t>(b.width, 0), H = std::max<int16_t>(b.height, 0);
    uint8_t* px = b.coverage.data();
    // One pass over the rows: which rows hold ink, and every row OR-ed into one, whose
    // first and last non-zero bytes are the ink's columns.
    constexpr size_t kStackWords = 512;
    const size_t words = (size_t(W) + 31) / 32 * 4;
    uint64_t stack_columns[kStackWords];
    std::vector<uint64_t> heap_columns;
    uint64_t* columns = stack_columns;
    if (words > kStackWords) {
        heap_columns.resize(words);
        columns = heap_columns.data();
    }
    uint8_t* column_bytes = reinterpret_cast<uint8_t*>(columns);
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    const auto [t, bottom] = W >= 32 && row_sweep::has_avx2() ? ink_scan::avx2(px, W, H, column_bytes)
                                                             : ink_scan::plain(px, W, H, column_bytes);
#else
    const auto [t, bottom] = ink_scan::plain(px, W, H, column_bytes);
#endif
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
