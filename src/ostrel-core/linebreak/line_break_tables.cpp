#include "linebreak/line_break_tables.hpp"

#include "base/bytes.hpp"

namespace ostrel {

LineBreakTables::LineBreakTables(std::vector<LineBreakRange> ranges, std::vector<uint32_t> pairs)
    : ranges_(std::move(ranges)), pairs_(std::move(pairs)) {}

LineBreakTables LineBreakTables::from_stored(std::span<const uint8_t, kClassTableBytes> classes,
                                             std::span<const uint8_t, kPairTableBytes> pairs) {
    std::vector<LineBreakRange> ranges;
    ranges.reserve(kRangeCount);
    for (size_t i = 0; i < kRangeCount; ++i) {
        const uint8_t* e = classes.data() + i * 4;
        uint32_t first = load_u16le(e);
        ranges.push_back({first, first + e[2], e[3]});
    }
    std::vector<uint32_t> cells;
    cells.reserve(kPairCount);
    for (size_t i = 0; i < kPairCount; ++i) cells.push_back(load_u32le(pairs.data() + i * 4));
    return LineBreakTables(std::move(ranges), std::move(cells));
}

}  // namespace ostrel
