#pragma once
// Picture conversion: a decoder's YUV 4:2:0 output buffer (planar or semi-planar, with
// stride, slice height and crop) is taken out into two compact scratch planes, which
// are then turned into RGBA (BT.601 limited range, 12-bit fixed point, chroma
// interpolated 3:1 in both directions) in stripes of even rows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::movie {

enum class ChromaLayout { Planar, SemiPlanar };

// The decoder's colour format codes the conversion accepts.
inline constexpr int32_t kColorYuv420Planar = 19;
inline constexpr int32_t kColorYuv420PackedPlanar = 20;
inline constexpr int32_t kColorYuv420SemiPlanar = 21;
inline constexpr int32_t kColorYuv420PackedSemiPlanar = 39;
inline constexpr int32_t kColorTiPackedSemiPlanar = 0x7F000100;
inline constexpr int32_t kColorQcomSemiPlanar = 0x7FA30C00;
// Flexible YUV 4:2:0: asked for, but says nothing of the actual layout.
inline constexpr int32_t kColorYuv420Flexible = 0x7F420888;

// At most this many stripe threads convert one picture.
inline constexpr size_t kMaxConversionWorkers = 8;

std::optional<ChromaLayout> colour_format_layout(int32_t code);

// The visible picture inside a decoder output buffer.
struct PictureGeometry {
    uint32_t crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
    uint32_t stride = 0, slice_height = 0;
    int32_t colour_format = 0;
    bool hardware = false;
};

// Luma (w x h) and interleaved U,V (w x h/2), reused from picture to picture.
struct ScratchPlanes {
    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma;
};

// Bytes a buffer must hold from its data offset for the geometry (saturating).
// Errors: the unsupported colour format and Y plane overflow texts.
Result<uint64_t> picture_bytes_needed(const PictureGeometry& g);

// Copies the visible picture of `buffer` (data at info_offset, info_size bytes) into the
// planes. Errors: "unsupported or unresolved AMediaCodec output color format 0x{} (hw={})",
// "AMediaCodec Y plane size overflow ({}x{})", "AMediaCodec output buffer too short: ...".
Result<void> extract_planes(const PictureGeometry& g, std::span<const uint8_t> buffer, int64_t info_offset,
                            int64_t info_size, ScratchPlanes& planes);

// Even rows per stripe for a picture of `height` rows cut for `workers` threads.
uint32_t rows_per_stripe(uint32_t height, size_t workers);

// Fills `out` with width x height RGBA pixels from the planes (width and height even,
// width >= 2), on at most `max_workers` stripe threads (0: kMaxConversionWorkers).
void yuv420_to_rgba(const ScratchPlanes& planes, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
                    size_t max_workers = 0);

// Converts rows [first_row, first_row + rows) into `out` (rows x width x 4 bytes).
void yuv420_to_rgba_stripe(const ScratchPlanes& planes, uint32_t width, uint32_t height, uint32_t first_row,
                           uint32_t rows, std::span<uint8_t> out);

}  // namespace ostrel::movie
