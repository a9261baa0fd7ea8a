#pragma once
// Flattening of the curves of a glyph path into the lines the scan converter draws.
// Curves are split in halves until flat, the first half taken first; points are 16.16
// pixels and a half lies at the floor of the mean of its ends.

#include <cstdint>
#include <vector>

namespace ostrel::itype {

struct Point {
    int32_t x, y;
};

// A line of the flattened path, not horizontal.
struct Line {
    int32_t x0, y0, x1, y1;
};

// The band a flattening may keep to: with `cull`, pieces of curves wholly above `top`
// or below `bottom` are dropped.
struct FlattenBand {
    bool cull = false;
    int32_t bottom = 0, top = 0;
};

// Appends the lines of the conic from `a` to `d` with control `b`, split until the
// control lies within `flatness` of the curve's midpoint (or eight levels deep).
void flatten_conic(Point a, Point b, Point d, int32_t flatness, const FlattenBand& band, std::vector<Line>& lines);
// The same for the cubic from `a` to `d` with controls `b` and `c` (six levels).
void flatten_cubic(Point a, Point b, Point c, Point d, int32_t flatness, const FlattenBand& band,
                   std::vector<Line>& lines);

// The forms behind `flatten_conic` and `flatten_cubic` for a flattening that keeps every
// piece, each complete on its own, so that tests can hold them against one another: the
// vector form where the processor has the instructions, else the plain one.
namespace conic_split {
void plain(Point a, Point b, Point d, int32_t flatness, const FlattenBand& band, std::vector<Line>& lines);
#if defined(__SSE2__)
void sse2(Point a, Point b, Point d, int32_t flatness, std::vector<Line>& lines);
#endif
}  // namespace conic_split
namespace cubic_split {
void plain(Point a, Point b, Point c, Point d, int32_t flatness, const FlattenBand& band, std::vector<Line>& lines);
#if defined(__SSE2__)
void sse2(Point a, Point b, Point c, Point d, int32_t flatness, std::vector<Line>& lines);
#endif
}  // namespace cubic_split

}  // namespace ostrel::itype
