#pragma once
// The windowed-sinc resampler table: 1025 phases of 24 taps for one rate ratio.

#include <array>
#include <cstdint>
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

// The resampled frame: the sum of 24 source frames weighted by one phase's stereo
// taps. Eight running sums, one per float of two frames, so that the loop runs in
// vector registers at the baseline instruction set; they are added pairwise at the end.
inline StereoFrame resample_frames(const float* stereo_taps, const StereoFrame* src) {
    float acc[8] = {};
    for (int k = 0; k < kResampleTaps; k += 4)
        for (int m = 0; m < 4; ++m) {
            acc[2 * m] += stereo_taps[2 * (k + m)] * src[k + m].left;
            acc[2 * m + 1] += stereo_taps[2 * (k + m) + 1] * src[k + m].right;
        }
    return {(acc[0] + acc[2]) + (acc[4] + acc[6]), (acc[1] + acc[3]) + (acc[5] + acc[7])};
}

// Builds the table for source frames per output frame `ratio`.
ResampleTable build_resample_table(double ratio);

// The shared table of a ratio, built once per process and never freed, so that a
// voice dropping its reference on the audio thread never releases memory there.
// Worker threads only (it takes a lock).
std::shared_ptr<const ResampleTable> shared_resample_table(double ratio);

}  // namespace ostrel::audio
