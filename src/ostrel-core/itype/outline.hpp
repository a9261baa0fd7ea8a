#pragma once
// The outline record every stage of the engine works on: parallel per-point lists,
// contour ranges and, after the contour points, the eight phantom points.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ostrel::itype {

inline constexpr size_t kPhantomCount = 8;
// Contour indices are 16-bit; an outline never holds more contour points than they can name.
inline constexpr size_t kMaxContourPoints = 0xFFFF - kPhantomCount;

struct GlyphOutline {
    std::vector<int32_t> cur_x, cur_y;    // 26.6, moved by hinting
    std::vector<int32_t> org_x, org_y;    // 26.6, scaled before hinting
    std::vector<int32_t> orus_x, orus_y;  // font units
    std::vector<uint8_t> on_curve;        // 1 on-curve, 0 control point
    std::vector<uint8_t> touch;           // bit 0 touched in x, bit 1 in y
    std::vector<uint16_t> contour_starts;
    std::vector<uint16_t> contour_ends;

    size_t point_count() const { return orus_x.size(); }
    // Empties every list; they keep their room for the next glyph.
    void clear() {
        for (auto* list : {&cur_x, &cur_y, &org_x, &org_y, &orus_x, &orus_y}) list->clear();
        on_curve.clear();
        touch.clear();
        contour_starts.clear();
        contour_ends.clear();
    }
    size_t contour_count() const {
        return contour_starts.size() < contour_ends.size() ? contour_starts.size() : contour_ends.size();
    }
};

}  // namespace ostrel::itype
