#pragma once
// Writes small MP4 files for the movie tests: the samples in one mdat, the movie box
// after it, with whichever sample tables a test asks for.

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::testing {

struct Mp4TrackSpec {
    uint32_t id = 1;
    uint32_t handler = 0;     // fourcc "vide" or "soun"
    uint32_t entry_type = 0;  // sample entry fourcc: "avc1", "hvc1", "mp4a"
    uint32_t timescale = 30;
    std::optional<uint64_t> duration;  // default: the sum of the deltas
    // avc1: picture size and the avcC record's parameter sets and length-size field.
    uint16_t width = 1920, height = 1080;
    bool avcc = true;
    uint8_t length_size_minus_one = 3;
    std::vector<std::vector<uint8_t>> sps, pps;
    // mp4a: the AudioSpecificConfig, when there is one.
    uint16_t channels = 2;
    uint32_t sample_rate = 48000;
    std::vector<uint8_t> asc;
    // Samples in decode order with their durations; empty deltas: 1 each.
    std::vector<std::vector<uint8_t>> samples;
    std::vector<uint32_t> deltas;
    std::vector<int32_t> composition_offsets;  // none: no ctts
    std::optional<std::vector<uint32_t>> sync;  // 1-based; none: no stss
    std::optional<std::vector<uint64_t>> edits;  // segment durations
    bool co64 = false;
    // Samples per chunk, each chunk given its own sample-to-chunk entry (none: one
    // chunk per sample, described by a single entry). Samples stay back to back.
    std::optional<std::vector<uint32_t>> chunk_lengths;
};

std::vector<uint8_t> write_mp4(const std::vector<Mp4TrackSpec>& tracks, uint32_t movie_timescale = 1000);

constexpr uint32_t mp4_fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

}  // namespace ostrel::testing
