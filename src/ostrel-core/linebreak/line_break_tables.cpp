/*
 * Turns stored break classes into a block table that is indexed by code point. from_stored unpacks
 * the two byte tables and hands them to the constructor, which moves them in and then builds the
 * blocks. Block building calls class_by_search, so ranges_ must be filled first and sorted by
 * `first`.
 */
#include "linebreak/line_break_tables.hpp"

#include <algorithm>
#include <array>

#include "base/bytes.hpp"

namespace ostrel {

LineBreakTables::LineBreakTables(std::vector<LineBreakRange> ranges, std::vector<uint32_t> pairs)
    : ranges_(std::move(ranges)), pairs_(std::move(pairs)) {
    build_blocks();
}

void LineBreakTables::build_blocks() {
    // Above the greatest `last` every code point is outside the ranges: those blocks
    // need no table (class_of searches past the table's end).
    char32_t top = 0;
    for (const LineBreakRange& r : ranges_) top = std::max<char32_t>(top, char32_t(std::min<uint32_t>(r.last, kLastTabled)));
    const size_t blocks = ranges_.empty() ? 0 : (size_t(top) >> kBlockBits) + 1;
    block_index_.assign(blocks, 0);
    block_classes_.clear();
    // The uniform blocks met so far, by class.
    std::array<int32_t, 256> uniform;
    uniform.fill(-1);
    std::array<uint8_t, kBlockSize> block;
    for (size_t b = 0; b < blocks; ++b) {
        for (size_t i = 0; i < kBlockSize; ++i) block[i] = class_by_search(char32_t(b << kBlockBits | i));
        const bool one_class = std::all_of(block.begin(), block.end(), [&](uint8_t c) { return c == block[0]; });
        // A block of a single class is stored once and shared, while a mixed block gets its own
        // copy: blocks of class 14, mixed and 14 yield the indexes 0, 1, 0 and two stored blocks.
        if (one_class && uniform[block[0]] >= 0) {
            block_index_[b] = uint16_t(uniform[block[0]]);
            continue;
        }
        const size_t index = block_classes_.size() >> kBlockBits;
        block_index_[b] = uint16_t(index);
        if (one_class) uniform[block[0]] = int32_t(index);
        block_classes_.insert(block_classes_.end(), block.begin(), block.end());
    }
}

LineBreakTables LineBreakTables::from_stored(std::span<const uint8_t, kClassTableBytes> classes,
                                             std::span<const uint8_t, kPairTableBytes> pairs) {
    std::vector<LineBreakRange> ranges;
    ranges.reserve(kRangeCount);
    for (size_t i = 0; i < kRangeCount; ++i) {
        const uint8_t* e = classes.data() + i * 4;
        uint32_t first = load_u16le(e);
        // Byte 2 is the distance to an inclusive end, so a range covers at most 256 code points:
        // first 0x3041 with 0x55 ends at 0x3096.
        ranges.push_back({first, first + e[2], e[3]});
    }
    std::vector<uint32_t> cells;
    cells.reserve(kPairCount);
    for (size_t i = 0; i < kPairCount; ++i) cells.push_back(load_u32le(pairs.data() + i * 4));
    return LineBreakTables(std::move(ranges), std::move(cells));
}

}  // namespace ostrel
