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

// What each pass adds to its even part after the scaling by 8192: 1024 rounds the
// first pass's shift by 11; 16400 << 13 is 16 for rounding the second pass's shift by
// 18 plus the range centre 512 << 5.
constexpr int32_t kColumnBias = 1024;
constexpr int32_t kRowBias = 16400 * 8192;

// One pass over eight terms, in T: the sums before the pass's final shift, output j
// in out[j]. With T = int64_t every 32-bit input is exact; int32_t gives the same
// sums for inputs the callers have bounded.
template <class T>
[[gnu::always_inline]] inline void idct_1d(const T (&in)[8], T bias, T (&out)[8]) {
    const T z1 = (in[2] + in[6]) * 4433;
    const T tmp2 = z1 - in[6] * 15137;
    const T tmp3 = z1 + in[2] * 6270;
    const T tmp0 = (in[0] + in[4]) * 8192 + bias;
    const T tmp1 = (in[0] - in[4]) * 8192 + bias;
    const T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    T o0 = in[7], o1 = in[5], o2 = in[3], o3 = in[1];
    T z1o = o0 + o3, z2o = o1 + o2, z3o = o0 + o2, z4o = o1 + o3;
    const T z5 = (z3o + z4o) * 9633;
    o0 *= 2446, o1 *= 16819, o2 *= 25172, o3 *= 12299;
    z1o *= -7373, z2o *= -20995, z3o *= -16069, z4o *= -3196;
    z3o += z5, z4o += z5;
    o0 += z1o + z3o, o1 += z2o + z4o, o2 += z2o + z3o, o3 += z1o + z4o;

    out[0] = tmp10 + o3, out[7] = tmp10 - o3;
    out[1] = tmp11 + o2, out[6] = tmp11 - o2;
    out[2] = tmp12 + o1, out[5] = tmp12 - o1;
    out[3] = tmp13 + o0, out[4] = tmp13 - o0;
}

uint8_t sample(int64_t t) { return kRange[size_t((t >> 18) & 1023)]; }

// The 64-bit passes: the columns into the work area (wrapped to 32 bits), then the rows.
void idct_columns_wide(const int32_t* coef, int32_t* ws) {
    for (int c = 0; c < 8; ++c) {
        const int32_t* col = coef + c;
        // A column without AC terms gives its DC term times 4 in all eight rows; the
        // full pass yields the same values, this only saves the work.
        if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
            const int32_t dc = int32_t(int64_t(col[0]) * 4);
            for (int r = 0; r < 8; ++r) ws[r * 8 + c] = dc;
            continue;
        }
        int64_t in[8], out[8];
        for (int r = 0; r < 8; ++r) in[r] = col[r * 8];
        idct_1d<int64_t>(in, kColumnBias, out);
        for (int r = 0; r < 8; ++r) ws[r * 8 + c] = int32_t(out[r] >> 11);
    }
}

void idct_rows_wide(const int32_t* ws, uint8_t* out, size_t stride) {
    for (int r = 0; r < 8; ++r) {
        const int32_t* w = ws + r * 8;
        uint8_t* row = out + size_t(r) * stride;
        // A row without AC terms: every output is the rounded DC term (same values as
        // the full pass).
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            std::memset(row, sample(int64_t(w[0]) * 8192 + kRowBias), 8);
            continue;
        }
        int64_t in[8], sums[8];
        for (int c = 0; c < 8; ++c) in[c] = w[c];
        idct_1d<int64_t>(in, kRowBias, sums);
        for (int c = 0; c < 8; ++c) row[c] = sample(sums[c]);
    }
}

// One pass in 32 bits over 8 lanes at once (a form the compiler turns into vector
// code): term k of lane l is in[k * 8 + l]; output j of lane l goes to out[l * 8 + j]
// (Transpose) or out[j * 8 + l], shifted right by Shift.
template <int Shift, bool Transpose>
inline void idct_lanes(const int32_t* __restrict in, int32_t bias, int32_t* __restrict out) {
    for (int l = 0; l < 8; ++l) {
        int32_t terms[8], sums[8];
        for (int k = 0; k < 8; ++k) terms[k] = in[k * 8 + l];
        idct_1d<int32_t>(terms, bias, sums);
        for (int j = 0; j < 8; ++j) (Transpose ? out[l * 8 + j] : out[j * 8 + l]) = sums[j] >> Shift;
    }
}

// Largest magnitudes for which the passes cannot leave 32 bits: every sum of a pass is
// at most 178219 times its largest input, plus 16400 << 13 in the second pass.
constexpr int32_t kNarrowColumnInput = 12000;
constexpr int32_t kNarrowRowInput = 11000;

}  // namespace

void jpeg_idct_islow_wide(const int32_t* coef, uint8_t* out, size_t stride) {
    int32_t ws[64];
    idct_columns_wide(coef, ws);
    idct_rows_wide(ws, out, stride);
}

// On x86-64 a second copy built for AVX2 (eight 32-bit lanes, one vector per pass
// row) is chosen at load time where the processor has it; the results are the same.
// The choice is made by an ifunc resolver that runs before the thread sanitizer's
// runtime has started, and crashes every program under it: that build keeps one copy.
#if defined(__SANITIZE_THREAD__)
#define OSTREL_IDCT_NO_CLONES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_IDCT_NO_CLONES 1
#endif
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && !defined(OSTREL_IDCT_NO_CLONES)
#define OSTREL_IDCT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OSTREL_IDCT_CLONES
#endif

OSTREL_IDCT_CLONES void jpeg_idct_islow(const int32_t* coef, uint8_t* out, size_t stride) {
    int32_t peak = 0;
    for (int i = 0; i < 64; ++i) peak = std::max(peak, coef[i] < 0 ? -coef[i] : coef[i]);
    if (peak > kNarrowColumnInput) {
        jpeg_idct_islow_wide(coef, out, stride);
        return;
    }
    // Columns, their results stored transposed (row r of the work area in lane r).
    alignas(32) int32_t wt[64], ws[64];
    idct_lanes<11, true>(coef, kColumnBias, wt);
    int32_t ws_peak = 0;
    for (int32_t v : wt) ws_peak = std::max(ws_peak, v < 0 ? -v : v);
    if (ws_peak > kNarrowRowInput) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) ws[r * 8 + c] = wt[c * 8 + r];
        idct_rows_wide(ws, out, stride);
        return;
    }
    // Rows: output column j of row r lands in ws[j * 8 + r]; the samples are taken in
    // that order (in lanes too), then transposed into the output rows.
    idct_lanes<18, false>(wt, kRowBias, ws);
    alignas(32) uint8_t samples[64];
    for (int i = 0; i < 64; ++i) samples[i] = uint8_t(std::clamp((ws[i] & 1023) - 384, 0, 255));
    for (int r = 0; r < 8; ++r)
        for (int j = 0; j < 8; ++j) out[r * stride + j] = samples[j * 8 + r];
}

uint8_t jpeg_idct_dc_only(int32_t dc) {
    const int32_t w = int32_t(int64_t(dc) * 4);
    return sample(int64_t(w) * 8192 + kRowBias);
}

}  // namespace ostrel::format
