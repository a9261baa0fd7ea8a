#pragma once
// Reading a session's frame by the sample games' part colours: each part and cell of the
// sample atlases has a colour of its own, so a pixel tells which part the screens drew.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "testing/gpu_model.hpp"
#include "testing/sample_ui_parts.hpp"

namespace ostrel::testing::e2e {

using Rgba = std::array<uint8_t, 4>;

// The frame's pixel at (x, y) of the 1920 x 1080 canvas, of a session's picture.
template <class Picture>
Rgba frame_pixel(const Picture& p, int x, int y) {
    const size_t px = size_t(int64_t(x) * p.width / 1920), py = size_t(int64_t(y) * p.height / 1080);
    const uint8_t* at = p.rgba.data() + (py * size_t(p.width) + px) * 4;
    return {at[0], at[1], at[2], at[3]};
}

// What the frame shows of a first-title part's texel: the parts are plain RGBA (linear)
// textures, and the frame is encoded as sRGB.
inline Rgba shown_part_texel(std::string_view name, uint32_t x, uint32_t y) {
    Rgba c = sample_part_texel(0, "ja", name, x, y);
    for (size_t i = 0; i < 3; ++i) c[i] = srgb_byte(c[i] / 255.0);
    return c;
}

// Colours equal within the frame's rounding.
inline bool near_colour(const Rgba& a, const Rgba& b) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 3) return false;
    return true;
}

}  // namespace ostrel::testing::e2e
