#pragma once
// Signal measurements shared by the audio tests.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

namespace ostrel::audio::test {

// Frequency from the rising zero crossings of a signal sampled at `rate`.
inline double zero_crossing_frequency(std::span<const float> s, double rate) {
    int64_t first = -1, last = -1, count = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            if (first < 0) first = int64_t(i);
            last = int64_t(i);
            ++count;
        }
    }
    if (count < 2) return 0.0;
    return double(count - 1) * rate / double(last - first);
}

// Amplitude of the component at `frequency` (a single-bin DFT over whole samples).
inline double tone_level(std::span<const float> s, double frequency, double rate) {
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double ph = 2.0 * std::numbers::pi * frequency * double(i) / rate;
        re += s[i] * std::cos(ph);
        im += s[i] * std::sin(ph);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(s.size());
}

}  // namespace ostrel::audio::test
