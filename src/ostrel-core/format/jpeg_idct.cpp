#include "format/jpeg_idct.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace ostrel::format {

namespace {

// Output sample of an IDCT result index (bits 18..27 of the final sum, range centre 512).
constexpr std::array<uint8_t, 1024> make_range_table() {
    std::array<uint8_t, 1024> t{};
    for (int i = 0; i < 1024; ++i) t[i] = i < 384 ? 0 : uint8_t(std::min(i - 384, 255));
    return t;
}
constexpr std::array<uint8_t, 1024> kRange = make_range_table();

// The two passes over dequantised coefficients in natural order, computed in T; with
// T = int64_t exact for every input (products of 32-bit values, the work area
// wrapping to 32 bits).
template <class T>
void idct_columns(const int32_t* in_, int32_t* ws) {
    for (int c = 0; c < 8; ++c) {
        const int32_t* col = in_ + c;
        // A column without AC terms gives its DC term times 4 in all eight rows; the
        // full pass yields the same values, this only saves the work.
        if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
            const int32_t dc = int32_t(T(col[0]) * 4);
            for (int r = 0; r < 8; ++r) ws[r * 8 + c] = dc;
            continue;
        }
        T in[8];
        for (int r = 0; r < 8; ++r) in[r] = col[r * 8];
        T z1 = (in[2] + in[6]) * 4433;
        const T tmp2 = z1 - in[6] * 15137;
        const T tmp3 = z1 + in[2] * 6270;
        const T tmp0 = (in[0] + in[4]) * 8192 + 1024;
        const T tmp1 = (in[0] - in[4]) * 8192 + 1024;
        const T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

        T o0 = in[7], o1 = in[5], o2 = in[3], o3 = in[1];
        T z1o = o0 + o3, z2o = o1 + o2, z3o = o0 + o2, z4o = o1 + o3;
        const T z5 = (z3o + z4o) * 9633;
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
}

template <class T>
uint8_t idct_sample(T t) {
    return kRange[size_t((t >> 18) & 1023)];
}

template <class T>
void idct_rows(const int32_t* ws, uint8_t* out, size_t stride) {
    for (int r = 0; r < 8; ++r) {
        const int32_t* w = ws + r * 8;
        uint8_t* row = out + size_t(r) * stride;
        // A row without AC terms: every output is the rounded DC term (same values as
        // the full pass).
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            std::memset(row, idct_sample<T>((T(w[0]) + 16400) * 8192), 8);
            continue;
        }
        T z1 = (T(w[2]) + w[6]) * 4433;
        const T tmp2 = z1 - T(w[6]) * 15137;
        const T tmp3 = z1 + T(w[2]) * 6270;
        // 16400 = 16 for rounding the final shift plus the range centre 512 << 5.
        const T tmp0 = (T(w[0]) + w[4] + 16400) * 8192;
        const T tmp1 = (T(w[0]) - w[4] + 16400) * 8192;
        const T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

        T o0 = w[7], o1 = w[5], o2 = w[3], o3 = w[1];
        T z1o = o0 + o3, z2o = o1 + o2, z3o = o0 + o2, z4o = o1 + o3;
        const T z5 = (z3o + z4o) * 9633;
        o0 *= 2446, o1 *= 16819, o2 *= 25172, o3 *= 12299;
        z1o *= -7373, z2o *= -20995, z3o *= -16069, z4o *= -3196;
        z3o += z5, z4o += z5;
        o0 += z1o + z3o, o1 += z2o + z4o, o2 += z2o + z3o, o3 += z1o + z4o;

        row[0] = idct_sample<T>(tmp10 + o3);
        row[7] = idct_sample<T>(tmp10 - o3);
        row[1] = idct_sample<T>(tmp11 + o2);
        row[6] = idct_sample<T>(tmp11 - o2);
        row[2] = idct_sample<T>(tmp12 + o1);
        row[5] = idct_sample<T>(tmp12 - o1);
        row[3] = idct_sample<T>(tmp13 + o0);
        row[4] = idct_sample<T>(tmp13 - o0);
    }
}

// One pass of the same transform in 32 bits over 8 lanes at once (a form the compiler
// turns into vector code): term k of lane l is in[k * 8 + l]; output j of lane l goes
// to out[l * 8 + j] (Transpose) or out[j * 8 + l]. `EvenBias` is added to the even
// part before its scaling, `Round` after it.
template <int32_t EvenBias, int32_t Round, int Shift, bool Transpose>
inline void idct_lanes(const int32_t* __restrict in, int32_t* __restrict out) {
    for (int l = 0; l < 8; ++l) {
        const int32_t i0 = in[l], i1 = in[8 + l], i2 = in[16 + l], i3 = in[24 + l];
        const int32_t i4 = in[32 + l], i5 = in[40 + l], i6 = in[48 + l], i7 = in[56 + l];
        const int32_t z1 = (i2 + i6) * 4433;
        const int32_t tmp2 = z1 - i6 * 15137;
        const int32_t tmp3 = z1 + i2 * 6270;
        const int32_t tmp0 = (i0 + i4 + EvenBias) * 8192 + Round;
        const int32_t tmp1 = (i0 - i4 + EvenBias) * 8192 + Round;
        const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

        int32_t o0 = i7, o1 = i5, o2 = i3, o3 = i1;
        int32_t z1o = o0 + o3, z2o = o1 + o2, z3o = o0 + o2, z4o = o1 + o3;
        const int32_t z5 = (z3o + z4o) * 9633;
        o0 *= 2446, o1 *= 16819, o2 *= 25172, o3 *= 12299;
        z1o *= -7373, z2o *= -20995, z3o *= -16069, z4o *= -3196;
        z3o += z5, z4o += z5;
        o0 += z1o + z3o, o1 += z2o + z4o, o2 += z2o + z3o, o3 += z1o + z4o;

        const int32_t v[8] = {tmp10 + o3, tmp11 + o2, tmp12 + o1, tmp13 + o0,
                              tmp13 - o0, tmp12 - o1, tmp11 - o2, tmp10 - o3};
        for (int j = 0; j < 8; ++j) (Transpose ? out[l * 8 + j] : out[j * 8 + l]) = v[j] >> Shift;
    }
}

// Largest magnitudes for which the passes cannot leave 32 bits: every sum of a pass is
// at most 178219 times its largest input, plus 16400 << 13 in the second pass.
constexpr int32_t kNarrowColumnInput = 12000;
constexpr int32_t kNarrowRowInput = 11000;

}  // namespace

void jpeg_idct_islow_wide(const int32_t* coef, uint8_t* out, size_t stride) {
    int32_t ws[64];
    idct_columns<int64_t>(coef, ws);
    idct_rows<int64_t>(ws, out, stride);
}

// On x86-64 a second copy built for AVX2 (eight 32-bit lanes, one vector per pass
// row) is chosen at load time where the processor has it; the results are the same.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define OSTREL_IDCT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OSTREL_IDCT_CLONES
#endif

OSTREL_IDCT_CLONES void jpeg_idct_islow(const int32_t* coef, uint8_t* out, size_t stride) {
    alignas(32) int32_t ws[64];
    int32_t peak = 0;
    for (int i = 0; i < 64; ++i) peak = std::max(peak, coef[i] < 0 ? -coef[i] : coef[i]);
    if (peak > kNarrowColumnInput) {
        jpeg_idct_islow_wide(coef, out, stride);
        return;
    }
    // Columns, their results stored transposed (row r of the work area in lane r).
    alignas(32) int32_t wt[64];
    idct_lanes<0, 1024, 11, true>(coef, wt);
    int32_t ws_peak = 0;
    for (int32_t v : wt) ws_peak = std::max(ws_peak, v < 0 ? -v : v);
    if (ws_peak > kNarrowRowInput) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) ws[r * 8 + c] = wt[c * 8 + r];
        idct_rows<int64_t>(ws, out, stride);
        return;
    }
    // Rows: output column j of row r lands in ws[j * 8 + r].
    idct_lanes<16400, 0, 18, false>(wt, ws);
    for (int r = 0; r < 8; ++r)
        for (int j = 0; j < 8; ++j) out[r * stride + j] = uint8_t(std::clamp((ws[j * 8 + r] & 1023) - 384, 0, 255));
}

uint8_t jpeg_idct_dc_only(int32_t dc) {
    const int32_t w = int32_t(int64_t(dc) * 4);
    return idct_sample<int64_t>((int64_t(w) + 16400) * 8192);
}

}  // namespace ostrel::format
