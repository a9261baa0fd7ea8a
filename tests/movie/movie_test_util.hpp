#pragma once
// Shared helpers of the movie tests: files in a scratch folder, made-up AVC samples,
// scripted codec faults and a bounded wait.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "movie/mediacodec.hpp"
#include "testing/mp4_writer.hpp"

namespace ostrel::movie::test {

inline std::filesystem::path scratch_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-movie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Installs codec faults for one test.
struct ScopedFaults {
    explicit ScopedFaults(MediaCodecFaults f) { set_media_codec_faults(std::make_shared<const MediaCodecFaults>(std::move(f))); }
    ~ScopedFaults() { set_media_codec_faults(nullptr); }
};

// One length-prefixed IDR slice whose last byte is `id` (the scripted codec's luma).
inline std::vector<uint8_t> fake_sample(uint8_t id) { return {0, 0, 0, 3, 0x65, 0x88, id}; }

// A video track of `n` made-up samples, 30 per second.
inline testing::Mp4TrackSpec fake_video(uint32_t n, uint16_t width = 1920, uint16_t height = 1080) {
    testing::Mp4TrackSpec t;
    t.handler = testing::mp4_fourcc("vide");
    t.entry_type = testing::mp4_fourcc("avc1");
    t.timescale = 30;
    t.width = width;
    t.height = height;
    t.sps = {{0x67, 0x64, 0x00, 0x28}};
    t.pps = {{0x68, 0xee, 0x3c, 0x80}};
    for (uint32_t i = 0; i < n; ++i) t.samples.push_back(fake_sample(uint8_t(16 + i % 200)));
    return t;
}

// The limit of every wait for a movie's state. A working pipeline arrives long before
// it; a picture pipeline under the thread sanitizer on a loaded machine can take tens of
// seconds for what takes milliseconds otherwise.
inline constexpr std::chrono::seconds kDeadline{180};

// Polls `done` until it holds or kDeadline passes.
inline bool wait_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace ostrel::movie::test
