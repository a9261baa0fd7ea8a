#pragma once
// The order a glyph path's lines are drawn in across the scan converter's bands: by the
// first band each may draw in, so that each band takes those of the bands up to it, less
// those that end below it, in one pass over the lines. The order of a band's lines
// changes nothing drawn: coverage sums and the pool's fill do not depend on it.

#include <cstdint>
#include <vector>

#include "itype/flatten.hpp"

namespace ostrel::itype {

// The lines' order over `count` bands `band_h` (whole pixels, 0 or more) high from
// `bottom`, but for the last, which reaches up to the path's top.
struct BandOrder {
    std::vector<Line> lines;
    // Band i's lines start at `starts[i]`; `starts[count]` is their number.
    std::vector<uint32_t> starts;
    std::vector<uint32_t> firsts;  // each line's first band, in the lines' first order
};

// Orders `lines` by their first band: that of their lowest end, the first where it lies
// below them and the last where above. A line draws nothing in the bands below its
// first, none of which reaches above its lowest end.
void order_by_first_band(const std::vector<Line>& lines, int64_t bottom, int32_t band_h, int32_t count, BandOrder& order);

}  // namespace ostrel::itype
