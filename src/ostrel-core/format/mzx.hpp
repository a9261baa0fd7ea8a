#pragma once
// MZX0 streams: 16-bit words built from repeat, back-reference, ring and literal
// commands, with the last word cleared every 4096 words.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::format {

// Errors: "not an MZX0 stream", "MZX back-reference out of range". A stream that
// ends early gives the bytes produced so far; the result never exceeds the declared size.
Result<std::vector<uint8_t>> mzx_decompress(std::span<const uint8_t> bytes);

}  // namespace ostrel::format
