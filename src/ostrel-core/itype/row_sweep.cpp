#include "itype/row_sweep.hpp"

#include <algorithm>

#include "base/numeric.hpp"
#include "itype/fixed.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

void sse2(int32_t* acc, uint8_t* out, int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;
    int32_t c = 0;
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
    sweep_tail(acc, out, c, width, _mm_cvtsi128_si32(carry));
}

#endif

}  // namespace row_sweep

void sweep_row(int32_t* acc, uint8_t* out, int32_t width) {
#if defined(__SSE2__)
    row_sweep::sse2(acc, out, width);
#else
    row_sweep::scalar(acc, out, width);
#endif
}

}  // namespace ostrel::itype
