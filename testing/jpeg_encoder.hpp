#pragma once
// Baseline JPEG files made with libjpeg-turbo, every component sampled 1 x 1: the kind
// the engine's own decoder reads. For fixtures, sample games and benchmarks.

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::testing {

// `rgb` holds w x h pixels of three bytes, top row first.
std::vector<uint8_t> encode_baseline_jpeg(uint32_t w, uint32_t h, std::span<const uint8_t> rgb, int quality = 90);

}  // namespace ostrel::testing
