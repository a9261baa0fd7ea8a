#pragma once
// The engine's own decoder of baseline (and extended sequential) Huffman-coded 8-bit
// JPEG files with one component or three, all sampled 1 x 1. Every other kind is
// refused with a short error so the caller can hand the file to a general decoder.

#include <array>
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

// Frames larger than this many pixels are refused ("unsupported JPEG frame"): zero
// bits after the end of the data decode to valid blocks, so the input's size does not
// bound the picture and a header alone could otherwise ask for gigabytes.
inline constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 26;

// A canonical Huffman table of a DHT segment with a 9-bit lookup for short codes.
struct JpegHuffmanTable {
    std::vector<uint8_t> symbols;
    // Indexed by the next 9 bits: code length (0 = longer than 9) in the high byte,
    // symbol in the low byte.
    std::array<uint16_t, 512> lookup{};
    // Per code length 1..16 (index 0 unused, 17 a sentinel): the largest code of that
    // length (-1 when none) and the offset from a code to its symbol index.
    std::array<int32_t, 18> max_code{};
    std::array<int32_t, 18> value_offset{};
};

// True for at least two bytes starting FF D8.
bool is_jpeg(std::span<const uint8_t> bytes);

Result<JpegImage> decode_jpeg(std::span<const uint8_t> bytes);

}  // namespace ostrel::format
