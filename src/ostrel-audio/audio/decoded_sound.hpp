#pragma once
// The decoded form of every sound the engine plays: interleaved stereo float frames
// at the source's rate, with an optional loop. Immutable once built and shared by
// everyone who plays or caches it.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel::audio {

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
    bool operator==(const StereoFrame&) const = default;
};

struct DecodedSound {
    // Start frame and exclusive end frame of the loop region.
    std::optional<std::pair<uint64_t, uint64_t>> loop;
    std::vector<StereoFrame> frames;
    uint32_t rate = 0;
    // One source channel copied into both; the mixer voice pans it with the mono law.
    bool mono_source = false;
};

using SharedSound = std::shared_ptr<const DecodedSound>;

}  // namespace ostrel::audio
