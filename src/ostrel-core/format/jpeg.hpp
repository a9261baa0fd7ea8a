#pragma once
// The engine's own decoder of baseline (and extended sequential) Huffman-coded 8-bit
// JPEG files with one component or three, all sampled 1 x 1. Every other kind is
// refused with a short error so the caller can hand the file to a general decoder.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::format {

struct JpegImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // width x height x 3 bytes: rows top to bottom, each pixel red, green, blue.
    std::vector<uint8_t> pixels;
};

// Frames larger than this many pixels are refused ("unsupported JPEG frame"). Below it
// the input's size bounds the work: a scan whose data is too short to code every block
// (two bits each at least), or that reads more than a block's worth of bits past the
// end of its data, is "truncated JPEG", and a frame without a scan is refused.
inline constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 26;

// True for at least two bytes starting FF D8.
bool is_jpeg(std::span<const uint8_t> bytes);

Result<JpegImage> decode_jpeg(std::span<const uint8_t> bytes);

// The same into `image`, whose pixel buffer is reused when it holds enough bytes (a
// caller decoding picture after picture allocates once). On failure `image` holds no
// picture (0 x 0, no pixels) and keeps its buffer's capacity.
Result<void> decode_jpeg_into(std::span<const uint8_t> bytes, JpegImage& image);

}  // namespace ostrel::format
