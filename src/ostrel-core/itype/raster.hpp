#pragma once
// Scan conversion of one glyph path into an 8-bit coverage bitmap: exact area and
// cover per pixel cell, non-zero winding, saturated at 255.

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::itype {

// Path elements: 0 or 0x80 move, 1 line, 2 conic (control, end), 3 cubic
// (control, control, end); other tags are ignored. Points are 16.16 pixels.
struct EdgeList {
    std::vector<uint8_t> tags;
    std::vector<int32_t> xs, ys;
    int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

// Sets the bounds to those of the points (all 0 without points); a separate pass, as
// bounds kept point by point would be reloaded after every store to the lists.
void bound_points(EdgeList& edges);

// Coverage rows top first; row k lies at y = top - k.
struct GlyphBitmap {
    std::vector<uint8_t> coverage;
    int16_t left = 0;
    int16_t top = 0;
    int16_t width = 0;
    int16_t height = 0;
};

// The largest bitmap the converter draws; a path whose bounds need more is no glyph.
inline constexpr int32_t kMaxBitmapSide = 4096;
inline constexpr int64_t kMaxBitmapArea = int64_t(1) << 22;

// How a glyph was drawn: attempts made and the band count and flatness of the last.
struct RasterReport {
    int attempts = 0;
    int32_t band_count = 0;
    int32_t flatness = 0;
};

std::optional<GlyphBitmap> rasterize_edge_list(const EdgeList& edges, uint16_t pixel_size,
                                               RasterReport* report = nullptr);

}  // namespace ostrel::itype
