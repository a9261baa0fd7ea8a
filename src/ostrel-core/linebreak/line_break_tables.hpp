#pragma once
// The titles' line-break data: break classes by code-point range and the 30 x 30
// class-pair table (stored in the executable-table bundle), and the break finders
// built on them.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>


namespace ostrel {

struct LineBreakRange {
    uint32_t first = 0;
    uint32_t last = 0;  // inclusive
    uint8_t cls = 0;
};

class LineBreakTables {
public:
    static constexpr size_t kRangeCount = 1986;
    static constexpr size_t kPairCount = 900;
    static constexpr size_t kClassTableBytes = kRangeCount * 4;  // 7944
    static constexpr size_t kPairTableBytes = kPairCount * 4;    // 3600

    LineBreakTables() = default;
    // Tables from expanded data (tests and tools); ranges must ascend by `first`.
    LineBreakTables(std::vector<LineBreakRange> ranges, std::vector<uint32_t> pairs);

    // The stored forms (format::read_line_break_tables finds them in the bundle): 1986 x (u16 first, u8 extent, u8 class) and 900 u32 cells.
    static LineBreakTables from_stored(std::span<const uint8_t, kClassTableBytes> classes,
                                       std::span<const uint8_t, kPairTableBytes> pairs);

    const std::vector<LineBreakRange>& ranges() const { return ranges_; }
    const std::vector<uint32_t>& pairs() const { return pairs_; }

    // The stored class of a code point; 14 outside every range. Read from a table of
    // blocks built from the ranges (the break finders ask it of every character).
    uint8_t class_of(char32_t cp) const {
        const size_t block = cp >> kBlockBits;
        if (block >= block_index_.size()) return class_by_search(cp);
        return block_classes_[size_t(block_index_[block]) << kBlockBits | (cp & (kBlockSize - 1))];
    }
    // The same found by a binary search of the ranges, as the titles look it up.
    uint8_t class_by_search(char32_t cp) const;
    // Index of the last character of the line that begins at `start`, with `limit`
    // the last index that may stay on the line.
    size_t next_break(std::span<const char32_t> text, size_t start, size_t limit) const;

private:
    static constexpr size_t kBlockBits = 7;
    static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
    // Code points up to here (Unicode's last) are read from the blocks.
    static constexpr char32_t kLastTabled = 0x10FFFF;
    void build_blocks();

    std::vector<LineBreakRange> ranges_;
    std::vector<uint32_t> pairs_;
    // The classes of code point block b are block_classes_[block_index_[b] * 128 ..]; a
    // block of one class throughout, as most are, shares its copy with every other such.
    std::vector<uint16_t> block_index_;
    std::vector<uint8_t> block_classes_;
};

using LineBreakTablesHandle = std::shared_ptr<const LineBreakTables>;

// A simpler break finder for when no tables are installed; `limit` is exclusive.
size_t fallback_break(std::span<const char32_t> text, size_t start, size_t limit);

}  // namespace ostrel
