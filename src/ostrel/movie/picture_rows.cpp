#include "movie/picture_rows.hpp"

#include <algorithm>

#include "base/cpu_features.hpp"

#if defined(OSTREL_X86_KERNELS)
#include <immintrin.h>
#endif

namespace ostrel::movie {

namespace {

// A column pair's chroma blended across rows: 3 x near + far, for U and for V.
struct RowBlend {
    int32_t u, v;
};

RowBlend row_blend(const uint8_t* near, const uint8_t* far, uint32_t pair) {
    return {3 * near[2 * pair] + far[2 * pair], 3 * near[2 * pair + 1] + far[2 * pair + 1]};
}

// u and v are 16 x (chroma - 128); 4768 x (l - 16) is 4768 x l - 76288.
void store_pixel(uint8_t* p, int32_t l, int32_t u, int32_t v) {
    const int32_t base = 4768 * (l - 16);
    p[0] = uint8_t(std::clamp((base + 409 * v) >> 12, 0, 255));
    p[1] = uint8_t(std::clamp((base - 208 * v - 100 * u) >> 12, 0, 255));
    p[2] = uint8_t(std::clamp((base + 516 * u) >> 12, 0, 255));
    p[3] = 255;
}

// Pixels 2i and 2i + 1. The left one leans 3:1 towards its own pair from the pair on
// the left, the right one towards its own from the pair on the right; beyond the row's
// ends the edge pair stands in.
void convert_pair(const uint8_t* luma, const uint8_t* near, const uint8_t* far, uint32_t pairs, uint32_t i,
                  uint8_t* out) {
    const RowBlend left = row_blend(near, far, i == 0 ? 0 : i - 1);
    const RowBlend own = row_blend(near, far, i);
    const RowBlend right = row_blend(near, far, i + 1 < pairs ? i + 1 : i);
    store_pixel(out + 8 * size_t(i), luma[2 * size_t(i)], left.u + 3 * own.u - 2048, left.v + 3 * own.v - 2048);
    store_pixel(out + 8 * size_t(i) + 4, luma[2 * size_t(i) + 1], 3 * own.u + right.u - 2048,
                3 * own.v + right.v - 2048);
}

#if defined(OSTREL_X86_KERNELS)

// The vector forms hold the same sums as store_pixel: a pixel's luma term and one
// chroma term share a pair of 16-bit lanes, so that one multiply-add gives each 32-bit
// sum; the shift, and the clamp as two saturating packs, follow.
// A pair of 16-bit factors in every 32-bit lane: `lo` for the lane's low half.
constexpr int32_t factor_pair(int16_t lo, int16_t hi) {
    return int32_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
}
constexpr int32_t kLumaRed = factor_pair(4768, 409);
constexpr int32_t kLumaBlue = factor_pair(4768, 516);
constexpr int32_t kLumaGreenU = factor_pair(4768, -100);
constexpr int32_t kGreenV = factor_pair(0, -208);

// 3 x near + far over eight chroma bytes (four column pairs), as 16-bit lanes.
inline __m128i blend4(const uint8_t* near, const uint8_t* far) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i n = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(near)), zero);
    const __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(far)), zero);
    return _mm_add_epi16(_mm_add_epi16(n, _mm_add_epi16(n, n)), f);
}

// Four pixels' 32-bit R, G and B sums shifted, from their luma (l - 16 in each lane's
// low half, zero above) and their chroma (u low, v high).
struct Sums128 {
    __m128i r, g, b;
};
inline Sums128 sums4(__m128i luma, __m128i uv) {
    const __m128i lu = _mm_or_si128(luma, _mm_slli_epi32(uv, 16));
    const __m128i lv = _mm_or_si128(luma, _mm_and_si128(uv, _mm_set1_epi32(int32_t(0xFFFF0000u))));
    const __m128i r = _mm_madd_epi16(lv, _mm_set1_epi32(kLumaRed));
    const __m128i b = _mm_madd_epi16(lu, _mm_set1_epi32(kLumaBlue));
    const __m128i g =
        _mm_add_epi32(_mm_madd_epi16(lu, _mm_set1_epi32(kLumaGreenU)), _mm_madd_epi16(uv, _mm_set1_epi32(kGreenV)));
    return {_mm_srai_epi32(r, 12), _mm_srai_epi32(g, 12), _mm_srai_epi32(b, 12)};
}

// Column pairs [i, i + 4) of a row, the pointers already at pair i; reads pairs i - 1
// and i + 4 too.
void convert_pairs4(const uint8_t* luma, const uint8_t* near, const uint8_t* far, uint8_t* out) {
    const __m128i bias = _mm_set1_epi16(2048);
    const __m128i own3 = _mm_mullo_epi16(blend4(near, far), _mm_set1_epi16(3));
    const __m128i left = _mm_sub_epi16(_mm_add_epi16(blend4(near - 2, far - 2), own3), bias);
    const __m128i right = _mm_sub_epi16(_mm_add_epi16(own3, blend4(near + 2, far + 2)), bias);
    // Pixel order: the left pixel of a pair, then its right one.
    const __m128i uv_lo = _mm_unpacklo_epi32(left, right);
    const __m128i uv_hi = _mm_unpackhi_epi32(left, right);
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma)), zero),
                                    _mm_set1_epi16(16));
    const Sums128 lo = sums4(_mm_unpacklo_epi16(y, zero), uv_lo);
    const Sums128 hi = sums4(_mm_unpackhi_epi16(y, zero), uv_hi);
    const __m128i rb = _mm_packus_epi16(_mm_packs_epi32(lo.r, hi.r), _mm_packs_epi32(lo.b, hi.b));
    const __m128i ga = _mm_packus_epi16(_mm_packs_epi32(lo.g, hi.g), _mm_set1_epi16(255));
    const __m128i rg = _mm_unpacklo_epi8(rb, ga), ba = _mm_unpackhi_epi8(rb, ga);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
}

// The same over eight column pairs in 256-bit registers: the low 128-bit half holds
// pairs i..i+3 and the high half i+4..i+7, so every step works within its half exactly
// as convert_pairs4 does, and the halves are put in order at the store.
OSTREL_TARGET_AVX2 inline __m256i blend8(const uint8_t* near, const uint8_t* far) {
    const __m256i n = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(near)));
    const __m256i f = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(far)));
    return _mm256_add_epi16(_mm256_add_epi16(n, _mm256_add_epi16(n, n)), f);
}

struct Sums256 {
    __m256i r, g, b;
};
OSTREL_TARGET_AVX2 inline Sums256 sums8(__m256i luma, __m256i uv) {
    const __m256i lu = _mm256_or_si256(luma, _mm256_slli_epi32(uv, 16));
    const __m256i lv = _mm256_or_si256(luma, _mm256_and_si256(uv, _mm256_set1_epi32(int32_t(0xFFFF0000u))));
    const __m256i r = _mm256_madd_epi16(lv, _mm256_set1_epi32(kLumaRed));
    const __m256i b = _mm256_madd_epi16(lu, _mm256_set1_epi32(kLumaBlue));
    const __m256i g = _mm256_add_epi32(_mm256_madd_epi16(lu, _mm256_set1_epi32(kLumaGreenU)),
                                       _mm256_madd_epi16(uv, _mm256_set1_epi32(kGreenV)));
    return {_mm256_srai_epi32(r, 12), _mm256_srai_epi32(g, 12), _mm256_srai_epi32(b, 12)};
}

OSTREL_TARGET_AVX2 void convert_pairs8(const uint8_t* luma, const uint8_t* near, const uint8_t* far, uint8_t* out) {
    const __m256i bias = _mm256_set1_epi16(2048);
    const __m256i own3 = _mm256_mullo_epi16(blend8(near, far), _mm256_set1_epi16(3));
    const __m256i left = _mm256_sub_epi16(_mm256_add_epi16(blend8(near - 2, far - 2), own3), bias);
    const __m256i right = _mm256_sub_epi16(_mm256_add_epi16(own3, blend8(near + 2, far + 2)), bias);
    const __m256i uv_lo = _mm256_unpacklo_epi32(left, right);
    const __m256i uv_hi = _mm256_unpackhi_epi32(left, right);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i y = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma))),
                                       _mm256_set1_epi16(16));
    const Sums256 lo = sums8(_mm256_unpacklo_epi16(y, zero), uv_lo);
    const Sums256 hi = sums8(_mm256_unpackhi_epi16(y, zero), uv_hi);
    const __m256i rb = _mm256_packus_epi16(_mm256_packs_epi32(lo.r, hi.r), _mm256_packs_epi32(lo.b, hi.b));
    const __m256i ga = _mm256_packus_epi16(_mm256_packs_epi32(lo.g, hi.g), _mm256_set1_epi16(255));
    const __m256i rg = _mm256_unpacklo_epi8(rb, ga), ba = _mm256_unpackhi_epi8(rb, ga);
    const __m256i first = _mm256_unpacklo_epi16(rg, ba), second = _mm256_unpackhi_epi16(rg, ba);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

#endif

}  // namespace

void yuv_row_to_rgba(const uint8_t* luma, const uint8_t* uv_near, const uint8_t* uv_far, uint32_t width,
                     uint8_t* out) {
    const uint32_t pairs = width / 2;
    // Pair 0 has no pair on its left and the last none on its right: those two always
    // take the plain path, so the vector steps read only inside the rows.
    convert_pair(luma, uv_near, uv_far, pairs, 0, out);
    uint32_t i = 1;
#if defined(OSTREL_X86_KERNELS)
    auto at = [&](uint32_t pair) { return 2 * size_t(pair); };
    if (cpu_has_avx2())
        for (; i + 8 < pairs; i += 8)
            convert_pairs8(luma + at(i), uv_near + at(i), uv_far + at(i), out + 8 * size_t(i));
    for (; i + 4 < pairs; i += 4) convert_pairs4(luma + at(i), uv_near + at(i), uv_far + at(i), out + 8 * size_t(i));
#endif
    for (; i < pairs; ++i) convert_pair(luma, uv_near, uv_far, pairs, i, out);
}

void yuv_row_to_rgba_plain(const uint8_t* luma, const uint8_t* uv_near, const uint8_t* uv_far, uint32_t width,
                           uint8_t* out) {
    const uint32_t pairs = width / 2;
    for (uint32_t i = 0; i < pairs; ++i) convert_pair(luma, uv_near, uv_far, pairs, i, out);
}

}  // namespace ostrel::movie
