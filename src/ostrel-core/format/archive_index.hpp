#pragma once
// The pure part of an archive triple: the index records (NAME.hed), the name fields
// (NAME.nam), the name keys and the reading of one entry out of the data file's
// bytes. The asset side (assets/archive.hpp) adds the files and their reads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "format/nx.hpp"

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

// Where entry `row` starts in a data file of `data_size` bytes.
// Errors: "missing archive entry".
Result<uint64_t> archive_entry_offset(const std::vector<ArchiveEntry>& entries, uint64_t data_size, size_t row);

// Bytes 0-11 of an entry are enough to know its stored length.
inline constexpr size_t kArchiveEntryHeadSize = 12;

// The stored length of an entry whose first bytes are `head` (the first
// kArchiveEntryHeadSize, or all there are): an NX stream's own length, else its
// sectors; never more than the `available` bytes from its start to the file's end.
uint64_t archive_entry_length(const ArchiveEntry& entry, std::span<const uint8_t> head, uint64_t available);

// An entry's contents from its stored bytes: inflated when they are an NX stream,
// else the stored bytes themselves. Errors: the NX reader's errors.
Result<std::vector<uint8_t>> decode_archive_entry(std::vector<uint8_t> stored);

// Ranges of an entry's contents from its stored bytes, inflated no further than the
// furthest range (see inflate_ranges), each cut short where the contents end.
// Errors: the NX reader's errors.
Result<std::vector<std::vector<uint8_t>>> decode_archive_entry_ranges(std::span<const uint8_t> stored,
                                                                      std::span<const ByteRange> ranges);

// Reads entry `row` out of the data file's bytes, inflating an NX entry.
// Errors: "missing archive entry", the NX reader's errors.
Result<std::vector<uint8_t>> read_archive_entry(const std::vector<ArchiveEntry>& entries,
                                                std::span<const uint8_t> data, size_t row);

}  // namespace ostrel::format
