#pragma once
// Writes the console's Opus container from PCM, encoding with libopus: a header
// chunk, then a data chunk of length-prefixed 20 ms packets.

#include <cstdint>
#include <vector>

namespace ostrel::testing {

struct OpusContainerParams {
    uint32_t rate = 48000;       // 8000, 12000, 16000, 24000 or 48000
    uint32_t channels = 2;       // 1 or 2
    std::vector<float> samples;  // interleaved, -1..1
    int bitrate = 96000;
};

struct OpusContainer {
    std::vector<uint8_t> bytes;
    uint32_t pre_skip = 0;
    uint64_t packets = 0;
};

// Throws std::runtime_error when libopus refuses the settings.
OpusContainer write_opus_container(const OpusContainerParams& params);

}  // namespace ostrel::testing
