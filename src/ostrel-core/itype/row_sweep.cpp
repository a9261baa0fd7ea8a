#include "itype/row_sweep.hpp"

#include <algorithm>
#include <cstring>

#include "base/numeric.hpp"
#include "itype/fixed.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ostrel::itype {

namespace {

uint8_t coverage_of(int32_t v) { return uint8_t(std::min<uint32_t>(abs_u32(v) >> 8, 255)); }

// Sweeps the pixels [c, width) one by one on from the running sum `s`.
void sweep_tail(int32_t* acc, uint8_t* out, int32_t c, int32_t width, int32_t s) {
    for (; c < width; ++c) {
        s = wrap_add(s, acc[c]);
        acc[c] = 0;
        out[c] = coverage_of(s);
    }
    acc[width] = 0;
}

}  // namespace

namespace row_sweep {

void scalar(int32_t* acc, uint8_t* out, int32_t width) { sweep_tail(acc, out, 0, width, 0); }

#if defined(__SSE2__)

namespace {

// The running sums of four accumulators within themselves.
__m128i running_sums(__m128i v) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    return _mm_add_epi32(v, _mm_slli_si128(v, 8));
}

// The magnitudes of four sums over 256, at most 2^23.
__m128i magnitude(__m128i v) {
    const __m128i negative = _mm_srai_epi32(v, 31);
    return _mm_srli_epi32(_mm_sub_epi32(_mm_xor_si128(v, negative), negative), 8);
}

// The pixels [c, width) on from the running sum `s`: eight, then four at a time, then
// one by one.
void sse2_from(int32_t* acc, uint8_t* out, int32_t c, int32_t width, int32_t s) {
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = _mm_set1_epi32(s);
    // `carry`, the sum before a step in every lane, is the only value carried from step
    // to step, by one addition: the step's own sums are made apart from it.
    for (; c + 8 <= width; c += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(acc + c);
        const __m128i low = running_sums(_mm_loadu_si128(at));
        const __m128i high = _mm_add_epi32(running_sums(_mm_loadu_si128(at + 1)), _mm_shuffle_epi32(low, 0xFF));
        _mm_storeu_si128(at, zero);
        _mm_storeu_si128(at + 1, zero);
        // Saturating packs take the magnitudes to 16 bits and then to 255 at most.
        const __m128i words =
            _mm_packs_epi32(magnitude(_mm_add_epi32(low, carry)), magnitude(_mm_add_epi32(high, carry)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(words, words));
        carry = _mm_add_epi32(carry, _mm_shuffle_epi32(high, 0xFF));
    }
    if (c + 4 <= width) {
        __m128i* at = reinterpret_cast<__m128i*>(acc + c);
        const __m128i low = running_sums(_mm_loadu_si128(at));
        _mm_storeu_si128(at, zero);
        const __m128i words = _mm_packs_epi32(magnitude(_mm_add_epi32(low, carry)), zero);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + c, &bytes, 4);
        carry = _mm_add_epi32(carry, _mm_shuffle_epi32(low, 0xFF));
        c += 4;
    }
    sweep_tail(acc, out, c, width, _mm_cvtsi128_si32(carry));
}

}  // namespace

void sse2(int32_t* acc, uint8_t* out, int32_t width) { sse2_from(acc, out, 0, width, 0); }

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The running sums of eight accumulators within themselves: of each half, then the
// low half's total added to the high half.
__attribute__((target("avx2"))) __m256i running_sums8(__m256i v) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    return _mm256_add_epi32(v, _mm256_shuffle_epi32(_mm256_permute2x128_si256(v, v, 0x08), 0xFF));
}

// The sixteen pixels of accumulators `low` and `high` on from the sum `carry` in every
// lane, which becomes the sum after them.
__attribute__((target("avx2"))) inline __m128i sweep_step(__m256i low, __m256i high, __m256i& carry) {
    const __m256i last = _mm256_set1_epi32(7);
    // Bytes 0-3 of each half, twice over, in pixel order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    low = running_sums8(low);
    high = running_sums8(high);
    const __m256i low_sums = _mm256_add_epi32(low, carry);
    const __m256i carry_mid = _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(low, last));
    const __m256i high_sums = _mm256_add_epi32(high, carry_mid);
    carry = _mm256_add_epi32(carry_mid, _mm256_permutevar8x32_epi32(high, last));
    // The magnitudes over 256 (at most 2^23), saturated to 16 bits and then to 255; the
    // packs work within halves, which the last permutation puts in order.
    const __m256i words = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_abs_epi32(low_sums), 8),
                                             _mm256_srli_epi32(_mm256_abs_epi32(high_sums), 8));
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order));
}

}  // namespace

__attribute__((target("avx2"))) void avx2(int32_t* acc, uint8_t* out, int32_t width) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i carry = zero;
    int32_t c = 0;
    for (; c + 16 <= width; c += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(acc + c);
        const __m128i bytes = sweep_step(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1), carry);
        _mm256_storeu_si256(at, zero);
        _mm256_storeu_si256(at + 1, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), bytes);
    }
    const int32_t sum = _mm256_cvtsi256_si32(carry);
    // The rest runs in the narrower instructions, which run slowly while the upper
    // halves of the registers hold values.
    _mm256_zeroupper();
    sse2_from(acc, out, c, width, sum);
}

namespace {

// `avx2_rows`, or with `kPadded` its form for rows of `padded_stride(width)`, whose last
// steps take whole registers.
template <bool kPadded>
__attribute__((target("avx2"))) inline void avx2_rows_of(int32_t* acc, size_t stride, uint8_t* out, int32_t width,
                                                         int32_t rows) {
    const __m256i zero = _mm256_setzero_si256();
    // The last step of each row takes the `width` % 16 pixels left and the extra
    // accumulator, masked unless the row's padding holds zeros; its bytes past the row
    // land in the rows after it, which are swept later, but for the last rows, whose
    // bytes go through a copy.
    const int32_t full = width & ~15, left = width - full;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask_low = _mm256_cmpgt_epi32(_mm256_set1_epi32(left + 1), lanes);
    const __m256i mask_high = _mm256_cmpgt_epi32(_mm256_set1_epi32(left + 1 - 8), lanes);
    const size_t out_size = size_t(rows) * size_t(width);
    for (int32_t row = 0; row < rows; ++row, acc += stride, out += width) {
        __m256i carry = zero;
        for (int32_t c = 0; c < full; c += 16) {
            __m256i* at = reinterpret_cast<__m256i*>(acc + c);
            const __m128i bytes = sweep_step(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1), carry);
            _mm256_storeu_si256(at, zero);
            _mm256_storeu_si256(at + 1, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), bytes);
        }
        int32_t* const tail = acc + full;
        __m128i bytes;
        if (kPadded) {
            __m256i* at = reinterpret_cast<__m256i*>(tail);
            bytes = sweep_step(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1), carry);
            _mm256_storeu_si256(at, zero);
            _mm256_storeu_si256(at + 1, zero);
        } else {
            bytes = sweep_step(_mm256_maskload_epi32(tail, mask_low), _mm256_maskload_epi32(tail + 8, mask_high), carry);
            _mm256_maskstore_epi32(tail, mask_low, zero);
            _mm256_maskstore_epi32(tail + 8, mask_high, zero);
        }
        if (size_t(row) * size_t(width) + size_t(full) + 16 <= out_size) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + full), bytes);
        } else if (left > 0) {
            alignas(16) uint8_t copy[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(copy), bytes);
            std::memcpy(out + full, copy, size_t(left));
        }
    }
    _mm256_zeroupper();
}

}  // namespace

__attribute__((target("avx2"))) void avx2_rows(int32_t* acc, size_t stride, uint8_t* out, int32_t width, int32_t rows) {
    avx2_rows_of<false>(acc, stride, out, width, rows);
}

__attribute__((target("avx2"))) void avx2_padded_rows(int32_t* acc, uint8_t* out, int32_t width, int32_t rows) {
    avx2_rows_of<true>(acc, padded_stride(width), out, width, rows);
}

bool has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif

#endif

}  // namespace row_sweep

void sweep_rows(int32_t* acc, size_t stride, uint8_t* out, int32_t width, int32_t rows) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (row_sweep::has_avx2()) return row_sweep::avx2_rows(acc, stride, out, width, rows);
#endif
    for (int32_t row = 0; row < rows; ++row) sweep_row(acc + size_t(row) * stride, out + size_t(row) * size_t(width), width);
}

size_t padded_stride(int32_t width) { return (size_t(width) + 16) & ~size_t(15); }

void sweep_padded_rows(int32_t* acc, uint8_t* out, int32_t width, int32_t rows) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (row_sweep::has_avx2()) return row_sweep::avx2_padded_rows(acc, out, width, rows);
#endif
    sweep_rows(acc, padded_stride(width), out, width, rows);
}

void sweep_row(int32_t* acc, uint8_t* out, int32_t width) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (width >= 16 && row_sweep::has_avx2())
        row_sweep::avx2(acc, out, width);
    else
        row_sweep::sse2(acc, out, width);
#elif defined(__SSE2__)
    row_sweep::sse2(acc, out, width);
#else
    row_sweep::scalar(acc, out, width);
#endif
}

}  // namespace ostrel::itype
