/*
 * Computes Blackman-windowed sinc filters, one row of taps per fractional source position, and
 * keeps one shared table per rate ratio.
 */
#include "audio/resampler.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace ostrel::audio {

ResampleTable build_resample_table(double ratio) {
    ResampleTable table;
    table.ratio = ratio;
    table.taps.resize(size_t(kResamplePhases) * kResampleTaps);
    const double pi = std::numbers::pi;
    // Above a ratio of 1 the cutoff drops to prevent aliasing: ratio 2 gives half of pi.
    const double cutoff = std::min(1.0 / ratio, 1.0) * pi;
    for (int p = 0; p < kResamplePhases; ++p) {
        float* row = table.taps.data() + size_t(p) * kResampleTaps;
        double sum = 0.0;
        for (int k = 0; k < kResampleTaps; ++k) {
            // Distance from the sampling point: phase 0 centres on tap 11, phase 512 falls midway
            // between taps 11 and 12.
            double d = double(k + 1) - 12.0 - double(p) / 1024.0;
            double s = std::abs(d) < 1e-9 ? 1.0 : std::sin(cutoff * d) / (cutoff * d);
            double x = (d / 12.0 + 1.0) * 0.5;
            double w = (x >= 0.0 && x <= 1.0) ? 0.42 - 0.5 * std::cos(2.0 * pi * x) + 0.08 * std::cos(4.0 * pi * x) : 0.0;
            double tap = s * w;
            row[k] = float(tap);
            sum += tap;
        }
        // Scaling each row to sum to 1 keeps a constant signal's level the same at every phase.
        for (int k = 0; k < kResampleTaps; ++k) row[k] = float(double(row[k]) / sum);
    }
    table.stereo_taps.resize(table.taps.size() * 2);
    for (size_t i = 0; i < table.taps.size(); ++i) table.stereo_taps[2 * i] = table.stereo_taps[2 * i + 1] = table.taps[i];
    return table;
}

std::shared_ptr<const ResampleTable> shared_resample_table(double ratio) {
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const ResampleTable>> tables;
    std::lock_guard lock(mutex);
    // Keyed by the exact double, so callers must compute ratios identically to share a table.
    auto& slot = tables[ratio];
    if (!slot) slot = std::make_shared<const ResampleTable>(build_resample_table(ratio));
    return slot;
}

}  // namespace ostrel::audio
