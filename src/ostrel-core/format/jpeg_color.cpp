#include "format/jpeg_color.hpp"

#include <algorithm>

#include "base/cpu_features.hpp"

#if defined(OSTREL_X86_KERNELS)
#include <immintrin.h>
#endif

namespace ostrel::format {

namespace {

// The fixed-point terms per 8-bit input, and a clamp to 0..255 for every sum they can
// give (-227..480).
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

void convert_pixels(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t from, uint32_t to,
                    uint8_t* out) {
    const YccTables& t = kYcc;
    for (uint32_t x = from; x < to; ++x) {
        const int32_t luma = y[x], b = cb[x], r = cr[x];
        uint8_t* p = out + 3 * size_t(x);
        p[0] = t.clamp(luma + t.r_cr[r]);
        p[1] = t.clamp(luma + ((t.g_cr[r] + t.g_cb[b]) >> 16));
        p[2] = t.clamp(luma + t.b_cb[b]);
    }
}

#if defined(OSTREL_X86_KERNELS)

OSTREL_TARGET_AVX2 inline __m256i widen8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

OSTREL_TARGET_AVX2 inline __m256i times(__m256i v, int32_t k) { return _mm256_mullo_epi32(v, _mm256_set1_epi32(k)); }

// Eight pixels: the table terms computed in 32-bit lanes, the clamp as two saturating
// packs, then each 128-bit half's four pixels gathered into 12 bytes. The store of the
// high half writes 4 bytes beyond the 24 (the next pixels, written again after).
OSTREL_TARGET_AVX2 void convert8(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out) {
    const __m256i luma = widen8(y), b = widen8(cb), r = widen8(cr);
    const __m256i red = _mm256_add_epi32(
        luma, _mm256_srai_epi32(_mm256_add_epi32(times(r, 91881), _mm256_set1_epi32(-11728000)), 16));
    const __m256i green = _mm256_add_epi32(
        luma, _mm256_srai_epi32(
                  _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(8910208), times(r, 46802)), times(b, 22553)),
                  16));
    const __m256i blue = _mm256_add_epi32(
        luma, _mm256_srai_epi32(_mm256_add_epi32(times(b, 116130), _mm256_set1_epi32(-14831872)), 16));
    // Per half: R0-3 G0-3 B0-3 B0-3.
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(red, green), _mm256_packs_epi32(blue, blue));
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,  //
                                           0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const __m256i rgb = _mm256_shuffle_epi8(bytes, order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(rgb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(rgb, 1));
}

#endif

}  // namespace

void jpeg_ycc_row_to_rgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out) {
    uint32_t x = 0;
#if defined(OSTREL_X86_KERNELS)
    // The step writes 4 bytes past its 8 pixels: it runs while two more pixels follow.
    if (cpu_has_avx2())
        for (; x + 10 <= width; x += 8) convert8(y + x, cb + x, cr + x, out + 3 * size_t(x));
#endif
    convert_pixels(y, cb, cr, x, width, out);
}

void jpeg_ycc_row_to_rgb_plain(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t width,
                               uint8_t* out) {
    convert_pixels(y, cb, cr, 0, width, out);
}

}  // namespace ostrel::format
