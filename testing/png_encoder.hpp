#pragma once
// PNG files of RGBA pictures, written with libpng: for fixtures and sample games.

#include <cstdint>
#include <vector>

namespace ostrel::testing {

// `rgba` holds w x h pixels of four bytes, top row first. Throws std::runtime_error
// when libpng refuses the picture.
std::vector<uint8_t> encode_png(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba);

}  // namespace ostrel::testing
