/*
 * Streams 16-bit samples into a WAV file whose length is known only at the end. create opens the
 * file and writes a header with zero sizes, write appends samples and adds up their bytes, and
 * finish rewrites the header from that total before closing. A non-null file handle marks a
 * recording in progress; once finish clears it, write fails and a further finish does nothing.
 */
#include "wav_writer.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace host {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// The RIFF size field is 32-bit and counts everything after its own 8 bytes.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderBytes - 8);

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Low byte first whatever the host's byte order: 48000 (0xBB80) is stored as 80 BB 00 00.
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

WavWriter::WavWriter(std::FILE* file, std::filesystem::path path, uint32_t sample_rate, uint16_t channels)
    : file_(file), path_(std::move(path)), sample_rate_(sample_rate), channels_(channels) {}

// The source gives up its file handle, so its destructor neither patches nor closes the file the
// new object owns.
WavWriter::WavWriter(WavWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      sample_rate_(other.sample_rate_),
      channels_(other.channels_),
      data_bytes_(other.data_bytes_),
      scratch_(std::move(other.scratch_)) {}

WavWriter::~WavWriter() {
    if (file_ != nullptr) (void)finish();
}

std::expected<WavWriter, std::string> WavWriter::create(const std::filesystem::path& path, uint32_t sample_rate,
                                                        uint16_t channels) {
    // A zero channel count would also make write and frames_written divide by zero.
    if (sample_rate == 0 || channels == 0) return std::unexpected("cannot write " + path.string() + ": no audio format");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::unexpected("cannot create " + path.string());
    WavWriter writer(file, path, sample_rate, channels);
    if (auto ok = writer.write_header(); !ok) return std::unexpected(ok.error());
    return writer;
}

std::expected<void, std::string> WavWriter::write_header() {
    std::array<uint8_t, kHeaderBytes> h{};
    // Stereo gives 4 bytes per sample frame, hence 192000 bytes per second at 48000 Hz.
    const uint16_t block_align = static_cast<uint16_t>(channels_ * 2u);
    std::copy_n("RIFF", 4, h.begin());
    put_u32(&h[4], kHeaderBytes - 8 + data_bytes_);
    std::copy_n("WAVE", 4, h.begin() + 8);
    std::copy_n("fmt ", 4, h.begin() + 12);
    put_u32(&h[16], 16);                        // size of the format chunk
    put_u16(&h[20], 1);                         // PCM
    put_u16(&h[22], channels_);
    put_u32(&h[24], sample_rate_);
    put_u32(&h[28], sample_rate_ * block_align);  // bytes per second
    put_u16(&h[32], block_align);
    put_u16(&h[34], 16);                        // bits per sample
    std::copy_n("data", 4, h.begin() + 36);
    put_u32(&h[40], data_bytes_);
    // The last seek returns to the end of the file, so that write appends behind the header and
    // any earlier samples.
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size() ||
        std::fseek(file_, 0, SEEK_END) != 0)
        return std::unexpected("cannot write the header of " + path_.string());
    return {};
}

std::expected<void, std::string> WavWriter::write(std::span<const int16_t> samples) {
    if (file_ == nullptr) return std::unexpected("cannot write " + path_.string() + ": already finished");
    if (samples.size() % channels_ != 0)
        return std::unexpected("cannot write " + path_.string() + ": partial sample frame");
    // Comparing with the room left avoids a sum that could wrap; data_bytes_ never passes the
    // limit.
    if (samples.size() > (kMaxDataBytes - data_bytes_) / 2)
        return std::unexpected("cannot write " + path_.string() + ": recording exceeds the WAV size limit");
    scratch_.resize(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) put_u16(&scratch_[2 * i], static_cast<uint16_t>(samples[i]));
    if (std::fwrite(scratch_.data(), 1, scratch_.size(), file_) != scratch_.size())
        return std::unexpected("cannot write " + path_.string());
    // Added only after a complete write, so the final header does not count a block that failed.
    data_bytes_ += static_cast<uint32_t>(scratch_.size());
    return {};
}

std::expected<void, std::string> WavWriter::finish() {
    if (file_ == nullptr) return {};
    auto header = write_header();
    // Closing flushes buffered samples and can fail even after successful writes. It also runs
    // after a header error, so the handle is released either way.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!header) return header;
    if (!closed) return std::unexpected("cannot write " + path_.string());
    return {};
}

}  // namespace host
