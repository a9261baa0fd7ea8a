#pragma once
// Writes 16-bit PCM WAV files, patching the sizes in the header when finished.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace host {

class WavWriter {
public:
    // Creates the file with a header for an empty recording.
    static std::expected<WavWriter, std::string> create(const std::filesystem::path& path, uint32_t sample_rate,
                                                        uint16_t channels);
    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&&) = delete;
    ~WavWriter();

    // Appends interleaved samples; their count must be a multiple of the channel count.
    std::expected<void, std::string> write(std::span<const int16_t> samples);
    // Writes the final sizes into the header and closes the file.
    std::expected<void, std::string> finish();

    uint64_t frames_written() const { return data_bytes_ / (2u * channels_); }

private:
    WavWriter(std::FILE* file, std::filesystem::path path, uint32_t sample_rate, uint16_t channels);
    std::expected<void, std::string> write_header();

    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    uint32_t sample_rate_ = 0;
    uint16_t channels_ = 0;
    uint32_t data_bytes_ = 0;
    std::vector<uint8_t> scratch_;
};

}  // namespace host
