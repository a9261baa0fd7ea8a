/*
 * Copies the entry table up front and works out positions and sizes when an entry is asked for, so
 * an entry's range is checked against the data in entry(), not while parsing.
 */
#include "format/mzp.hpp"

#include <algorithm>
#include <cstring>

#include "base/bytes.hpp"

namespace ostrel::format {

Result<MzpContainer> parse_mzp(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "mrgd00", 6) != 0) return fail("not a mrgd00 container");
    const size_t count = load_u16le(bytes.data() + 6);
    if (bytes.size() < 8 + 8 * count) return fail("truncated mrgd00 entry table");
    std::vector<MzpEntry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + 8 + 8 * i;
        entries.push_back({load_u16le(p), load_u16le(p + 2), load_u16le(p + 4), load_u16le(p + 6)});
    }
    // Entry spans point into these bytes, which must outlive them.
    return MzpContainer(std::move(entries), bytes);
}

uint64_t MzpContainer::entry_start(const MzpEntry& e) const {
    // An offset of 0x1005 adds 65536 sectors and leaves byte 5.
    const uint64_t sector = uint64_t(e.sector) + uint64_t(e.offset >> 12) * 65536;
    return 8 + 8 * uint64_t(entries_.size()) + sector * kSectorSize + (e.offset & 0x0FFF);
}

uint64_t MzpContainer::entry_size(const MzpEntry& e) {
    // Zero must leave here, since taking off a sector below would wrap.
    if (e.size_sectors == 0) return e.size_low;
    // The sector count supplies the bits above bit 15, the low word the rest.
    const uint64_t whole = uint64_t(e.size_sectors) * kSectorSize - kSectorSize;
    // 33 sectors with low word 16 give 65536 + 16; the sector taken off keeps 32 sectors with
    // 0xFFFF at 65535.
    return (whole & ~uint64_t(0xFFFF)) + e.size_low;
}

std::optional<std::span<const uint8_t>> MzpContainer::entry(size_t index) const {
    if (index >= entries_.size()) return std::nullopt;
    const MzpEntry& e = entries_[index];
    if (e.sector == kAbsent) return std::nullopt;
    const uint64_t start = entry_start(e);
    // A start equal to the size passes and yields an empty span.
    if (start > data_.size()) return std::nullopt;
    const uint64_t end = std::min<uint64_t>(start + entry_size(e), data_.size());
    return data_.subspan(size_t(start), size_t(end - start));
}

}  // namespace ostrel::format
