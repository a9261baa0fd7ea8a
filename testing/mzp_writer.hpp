#pragma once
// Writes MZP ("mrgd00") containers.

#include <cstdint>
#include <optional>
#include <vector>

#include "format/mzp.hpp"

namespace ostrel::testing {

// A container whose entries are the given byte vectors (none: an absent entry),
// each starting on its own sector.
std::vector<uint8_t> write_mzp(const std::vector<std::optional<std::vector<uint8_t>>>& entries);

// A container with the given entry words as stored and the given data area.
std::vector<uint8_t> write_mzp_raw(const std::vector<format::MzpEntry>& entries, const std::vector<uint8_t>& data_area);

// The entry words of an entry of `size` bytes at `start_sector` + `byte_offset`.
format::MzpEntry mzp_entry_words(uint32_t start_sector, uint16_t byte_offset, uint64_t size);

}  // namespace ostrel::testing
