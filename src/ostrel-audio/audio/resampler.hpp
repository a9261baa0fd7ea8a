#pragma once
// The windowed-sinc resampler table: 1025 phases of 24 taps for one rate ratio.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/decoded_sound.hpp"

namespace ostrel::audio {

inline constexpr int kResampleTaps = 24;
inline constexpr int kResamplePhases = 1025;

struct ResampleTable {
    double ratio = 0.0;
    std::vector<float> taps;  // kResamplePhases x kResampleTaps, phase-major
    // The same taps each written twice, to line up with interleaved stereo frames:
    // kResamplePhases x (2 * kResampleTaps).
    std::vector<float> stereo_taps;

    const float* stereo_phase(int64_t phase) const { return stereo_taps.data() + size_t(phase) * 2 * kResampleTaps; }
};

// The eight running sums of a resampled frame, one per float of two frames: lane
// 2m + c sums channel c of the taps k with k mod 4 = m. They are one vector of eight
// floats: two registers at the baseline instruction set, one where a caller is built
// for AVX2; the lanes and so the results are the same either way.
[[gnu::always_inline]] inline void resample_sums(const float* stereo_taps, const StereoFrame* src, float* sums) {
    using Float8 = float __attribute__((vector_size(32)));
    static_assert(sizeof(StereoFrame) == 2 * sizeof(float));
    const auto* samples = reinterpret_cast<const unsigned char*>(src);
    Float8 acc = {};
    for (int k = 0; k < 2 * kResampleTaps; k += 8) {
        Float8 t, s;
        std::memcpy(&t, stereo_taps + k, sizeof t);
        std::memcpy(&s, samples + k * sizeof(float), sizeof s);
        acc += t * s;
    }
    std::memcpy(sums, &acc, sizeof acc);
}

// The eight running sums added pairwise: (s[0] + s[2]) + (s[4] + s[6]) for the left
// channel, the odd lanes for the right.
inline StereoFrame resample_total(const float* s) {
    return {(s[0] + s[2]) + (s[4] + s[6]), (s[1] + s[3]) + (s[5] + s[7])};
}

// The resampled frame: the sum of 24 source frames weighted by one phase's stereo taps.
[[gnu::always_inline]] inline StereoFrame resample_frames(const float* stereo_taps, const StereoFrame* src) {
    float s[8];
    resample_sums(stereo_taps, src, s);
    return resample_total(s);
}

// Builds the table for source frames per output frame `ratio`.
ResampleTable build_resample_table(double ratio);

// The shared table of a ratio, built once per process and never freed, so that a
// voice dropping its reference on the audio thread never releases memory there.
// Worker threads only (it takes a lock).
std::shared_ptr<const ResampleTable> shared_resample_table(double ratio);

}  // namespace ostrel::audio
