/*
 * Turns a decoder's YUV 4:2:0 output buffer into RGBA in two steps that meet in ScratchPlanes.
 * extract_planes resolves the colour format to a layout, checks that the data reaches the last
 * chroma byte, then packs the cropped rows at a pitch of the crop width. yuv420_to_rgba must then
 * be given that same width and height, since the planes carry no dimensions of their own. Its
 * stripes only read the shared planes and each writes its own part of the output.
 */
#include "movie/picture.hpp"

#include <algorithm>
#include <limits>

#include "movie/picture_rows.hpp"
#include "par/stripes.hpp"

namespace ostrel::movie {

namespace {

// Saturation keeps an absurd geometry from wrapping round to a small byte count that would pass
// the length check.
constexpr uint64_t sat_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}
constexpr uint64_t sat_mul(uint64_t a, uint64_t b) {
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

struct Layout {
    ChromaLayout chroma;
    uint64_t stride, slice, y_size;
};

Result<Layout> layout_of(const PictureGeometry& g) {
    const auto chroma = colour_format_layout(g.colour_format);
    if (!chroma)
        return fail("unsupported or unresolved AMediaCodec output color format 0x{:x} (hw={})",
                    uint32_t(g.colour_format), g.hardware);
    // A stride or slice height smaller than the crop's far edge, such as 0, is raised to it, so
    // every luma row of the crop lies inside the Y plane. With stride 0, crop_x 0 and crop_width
    // 640 the stride becomes 640.
    const uint64_t stride = std::max<uint64_t>(g.stride, uint64_t(g.crop_x) + g.crop_width);
    const uint64_t slice = std::max<uint64_t>(g.slice_height, uint64_t(g.crop_y) + g.crop_height);
    if (stride != 0 && slice > std::numeric_limits<uint64_t>::max() / stride)
        return fail("AMediaCodec Y plane size overflow ({}x{})", stride, slice);
    return Layout{*chroma, stride, slice, stride * slice};
}

// Finds the end of the last chroma row read, not of the whole allocation, so a buffer without the
// final padding rows still passes. Semi-planar, stride 1920, slice 1088, crop 1920x1080 at 0,0:
// 2088960 + 539 * 1920 + 1920 = 3125760 bytes.
uint64_t needed_bytes(const PictureGeometry& g, const Layout& l) {
    const uint64_t x = g.crop_x, y = g.crop_y, w = g.crop_width, h = g.crop_height;
    // With no chroma row or pair to read only the Y plane counts; this also keeps the - 1 below
    // from wrapping when y / 2 and h / 2 are both 0.
    if (w < 2 || h < 2) return l.y_size;
    const uint64_t chroma_rows = y / 2 + h / 2 - 1;
    if (l.chroma == ChromaLayout::SemiPlanar)
        return sat_add(sat_add(sat_add(l.y_size, sat_mul(l.stride, chroma_rows)), x & ~uint64_t(1)), w);
    const uint64_t half = l.stride / 2;
    // V follows U, so the end of V's last row covers U as well.
    uint64_t n = sat_add(l.y_size, sat_mul(l.slice / 2, half));
    n = sat_add(n, sat_mul(half, chroma_rows));
    return sat_add(sat_add(n, x / 2), w / 2);
}

}  // namespace

std::optional<ChromaLayout> colour_format_layout(int32_t code) {
    switch (code) {
    case kColorYuv420Planar:
    case kColorYuv420PackedPlanar:
        return ChromaLayout::Planar;
    case kColorYuv420SemiPlanar:
    case kColorYuv420PackedSemiPlanar:
    case kColorTiPackedSemiPlanar:
    case kColorQcomSemiPlanar:
        return ChromaLayout::SemiPlanar;
    // kColorYuv420Flexible ends here too, and layout_of turns the empty result into an error.
    default:
        return std::nullopt;
    }
}

Result<uint64_t> picture_bytes_needed(const PictureGeometry& g) {
    const Layout l = TRY(layout_of(g));
    return needed_bytes(g, l);
}

Result<void> extract_planes(const PictureGeometry& g, std::span<const uint8_t> buffer, int64_t info_offset,
                            int64_t info_size, ScratchPlanes& planes) {
    const Layout l = TRY(layout_of(g));
    const uint64_t needed = needed_bytes(g, l);
    const uint64_t offset = uint64_t(std::max<int64_t>(info_offset, 0));
    const uint64_t size = uint64_t(std::max<int64_t>(info_size, 0));
    // The data ends at the reported size or the buffer's end, whichever comes first; an offset
    // past that leaves 0 bytes available.
    const uint64_t end = std::min<uint64_t>(buffer.size(), sat_add(offset, size));
    const uint64_t available = end > offset ? end - offset : 0;
    if (available < needed)
        return fail("AMediaCodec output buffer too short: {} < {} bytes (fmt=0x{:x}, {}x{}, stride={}, slice_h={})",
                    available, needed, uint32_t(g.colour_format), g.crop_width, g.crop_height, l.stride, l.slice);

    const uint64_t x = g.crop_x, y = g.crop_y, w = g.crop_width, h = g.crop_height;
    // The planes only grow, so after a larger picture their size() exceeds w * h and must not be
    // used to derive dimensions.
    if (planes.luma.size() < w * h) planes.luma.resize(w * h);
    if (planes.chroma.size() < w * (h / 2)) planes.chroma.resize(w * (h / 2));
    // A row is copied only when it lies wholly inside the data; the rest stays as it was
    // zeroed. `needed` already covers every row, so this guards the arithmetic only.
    auto copy = [&](uint64_t from, uint8_t* to, uint64_t len) {
        const uint64_t at = sat_add(offset, from);
        if (sat_add(at, len) <= end) std::copy_n(buffer.data() + at, len, to);
    };
    for (uint64_t r = 0; r < h; ++r) copy((y + r) * l.stride + x, planes.luma.data() + r * w, w);
    for (uint64_t r = 0; r < h / 2; ++r) {
        uint8_t* row = planes.chroma.data() + r * w;
        if (l.chroma == ChromaLayout::SemiPlanar) {
            // Clearing the low bit of x starts the row on a U byte: crop_x 5 reads from byte 4,
            // where starting at 5 would swap U and V.
            copy(l.y_size + (y / 2 + r) * l.stride + (x & ~uint64_t(1)), row, w);
            continue;
        }
        const uint64_t half = l.stride / 2;
        const uint64_t u_row = l.y_size + (y / 2 + r) * half + x / 2;
        const uint64_t v_row = l.y_size + (l.slice / 2) * half + (y / 2 + r) * half + x / 2;
        for (uint64_t j = 0; j < w / 2; ++j) {
            const uint64_t u = sat_add(offset, u_row + j), v = sat_add(offset, v_row + j);
            if (u < end && v < end) {
                row[2 * j] = buffer[u];
                row[2 * j + 1] = buffer[v];
            }
        }
    }
    return {};
}

uint32_t rows_per_stripe(uint32_t height, size_t workers) {
    workers = std::max<size_t>(workers, 1);
    uint32_t rows = uint32_t((height + workers - 1) / workers);
    // Rounding up to even keeps both luma rows of a chroma row together: 1080 rows for 8 workers
    // give 135, then 136, so seven stripes of 136 and a last one of 128.
    return rows + (rows & 1);
}

void yuv420_to_rgba(const ScratchPlanes& planes, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
                    size_t max_workers) {
    const size_t row_bytes = size_t(width) * 4;
    out.resize(row_bytes * height);
    if (max_workers == 0) max_workers = kMaxConversionWorkers;
    // Stripes are cut in row pairs, so every stripe starts on an even row.
    par::for_each_stripe(
        out, row_bytes * 2,
        [&](size_t first_pair, std::span<uint8_t> stripe) {
            yuv420_to_rgba_stripe(planes, width, height, uint32_t(first_pair * 2), uint32_t(stripe.size() / row_bytes),
                                  stripe);
        },
        max_workers);
}

void yuv420_to_rgba_stripe(const ScratchPlanes& planes, uint32_t width, uint32_t height, uint32_t first_row,
                           uint32_t rows, std::span<uint8_t> out) {
    const uint32_t chroma_rows = height / 2;
    for (uint32_t k = 0; k < rows; ++k) {
        const uint32_t yrow = first_row + k;
        // The row's own chroma row weighs 3, the one on the side the row leans to 1
        // (the edge row stands in for the one beyond the picture).
        const uint32_t c = yrow / 2;
        // Row 2 blends chroma rows 1 and 0, row 3 blends 1 and 2; in a 1080-row picture row 1079
        // uses 539 twice. Neighbours come from the whole plane, so stripe borders leave no seam.
        const uint32_t n = (yrow & 1) ? std::min(c + 1, chroma_rows - 1) : (yrow < 2 ? 0 : c - 1);
        // The planes are indexed by picture row, but out by k, because it begins at the stripe's
        // first row.
        yuv_row_to_rgba(planes.luma.data() + size_t(yrow) * width, planes.chroma.data() + size_t(c) * width,
                        planes.chroma.data() + size_t(n) * width, width, out.data() + size_t(k) * width * 4);
    }
}

}  // namespace ostrel::movie
