#pragma once
// MZP ("mrgd00") containers: a header, a table of 8-byte entries and a data area
// addressed in 2048-byte sectors. The container views the caller's bytes and copies
// only the entry table.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::format {

struct MzpEntry {
    uint16_t sector = 0;       // start sector bits 0..15; 0xFFFF marks an absent entry
    uint16_t offset = 0;       // bits 0..11 byte offset in the sector, 12..15 sector bits 16..19
    uint16_t size_sectors = 0; // size in whole sectors
    uint16_t size_low = 0;     // bits 0..15 of the byte size
};

class MzpContainer {
public:
    static constexpr uint64_t kSectorSize = 2048;
    static constexpr uint16_t kAbsent = 0xFFFF;

    MzpContainer(std::vector<MzpEntry> entries, std::span<const uint8_t> data)
        : entries_(std::move(entries)), data_(data) {}

    size_t entry_count() const { return entries_.size(); }
    const std::vector<MzpEntry>& entries() const { return entries_; }

    // The bytes of entry `index`, cut at the end of the container; none when the
    // entry does not exist, is marked absent or starts beyond the end.
    std::optional<std::span<const uint8_t>> entry(size_t index) const;

    // The derived start position and byte size of an entry's words.
    uint64_t entry_start(const MzpEntry& e) const;
    static uint64_t entry_size(const MzpEntry& e);

private:
    std::vector<MzpEntry> entries_;
    std::span<const uint8_t> data_;
};

// Errors: "not a mrgd00 container", "truncated mrgd00 entry table".
Result<MzpContainer> parse_mzp(std::span<const uint8_t> bytes);

}  // namespace ostrel::format
