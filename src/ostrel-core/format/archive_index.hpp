#pragma once
// The pure part of an archive triple: the index records (NAME.hed), the name fields
// (NAME.nam), the name keys and the reading of one entry out of the data file's
// bytes. The asset side (assets/archive.hpp) adds the files and the memory map.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"

namespace ostrel::format {

struct ArchiveEntry {
    std::string name;    // as read from the names file, letter case kept
    uint64_t offset = 0; // byte offset in the data file: start sector x 2048
    uint32_t size_word = 0; // second word of the index record; low 16 bits: size in sectors

    uint64_t sector_count() const { return size_word & 0xFFFF; }
};

inline constexpr uint64_t kArchiveSectorSize = 2048;
inline constexpr std::string_view kNoFileName = "NOFILE.EXISTS";

// Entries from the index bytes, named from the names bytes (none: every name empty).
std::vector<ArchiveEntry> parse_archive_index(std::span<const uint8_t> hed,
                                              std::optional<std::span<const uint8_t>> nam);

// The lookup key of a name: ASCII letters upper-cased, cut before the first ".".
std::string archive_name_key(std::string_view name);

// Name index over the entries in row order: the first row of a key keeps it, and
// entries whose upper-cased name is "NOFILE.EXISTS" are left out.
std::unordered_map<std::string, size_t> build_archive_name_index(const std::vector<ArchiveEntry>& entries);

// Reads entry `row` out of the data file's bytes, inflating an NX entry.
// Errors: "missing archive entry", the NX reader's errors.
Result<std::vector<uint8_t>> read_archive_entry(const std::vector<ArchiveEntry>& entries,
                                                std::span<const uint8_t> data, size_t row);

}  // namespace ostrel::format
