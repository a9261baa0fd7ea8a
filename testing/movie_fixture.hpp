#pragma once
// Encodes small real movies for the movie tests, the benchmark and the samples: H.264
// pictures of solid colours or drawn ones (one thread, parameter sets in the avcC record) and an optional AAC
// sine tone, written with the MP4 writer.

#include <array>
#include <cstdint>
#include <vector>

namespace ostrel::testing {

struct MovieFixtureSpec {
    uint32_t width = 1920, height = 1080;
    uint32_t fps = 30;
    uint32_t frames = 30;
    // Solid colours (R, G, B), each shown for an equal share of the frames.
    std::vector<std::array<uint8_t, 3>> colours = {{200, 30, 30}, {30, 30, 200}};
    // A drawn picture instead: fills the RGB rows (width x height x 3) of a frame.
    void (*paint)(uint32_t frame, uint32_t width, uint32_t height, std::vector<uint8_t>& rgb) = nullptr;
    uint32_t keyframe_interval = 30;
    // Sound: none when channels is 0.
    uint32_t channels = 2;
    uint32_t sample_rate = 48000;
    double tone_hz = 440.0;
    std::vector<uint64_t> edits;  // the sound track's edit list (movie timescale 1000)
};

std::vector<uint8_t> encode_fixture_movie(const MovieFixtureSpec& spec);

// BT.601 limited-range Y, U, V of an RGB colour.
std::array<uint8_t, 3> rgb_to_yuv601(std::array<uint8_t, 3> rgb);

}  // namespace ostrel::testing
