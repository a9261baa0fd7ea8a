#pragma once
// The windowed-sinc resampler table: 1025 phases of 24 taps for one rate ratio.

#include <array>
#include <memory>
#include <vector>

namespace ostrel::audio {

inline constexpr int kResampleTaps = 24;
inline constexpr int kResamplePhases = 1025;

struct ResampleTable {
    double ratio = 0.0;
    std::vector<float> taps;  // kResamplePhases x kResampleTaps, phase-major
};

// Builds the table for source frames per output frame `ratio`.
ResampleTable build_resample_table(double ratio);

// The shared table of a ratio, built once per process and never freed, so that a
// voice dropping its reference on the audio thread never releases memory there.
// Worker threads only (it takes a lock).
std::shared_ptr<const ResampleTable> shared_resample_table(double ratio);

}  // namespace ostrel::audio
