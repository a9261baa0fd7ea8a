#pragma once
// An opened archive triple: NAME.hed (index), NAME.nam (names) and NAME.mrg (data,
// read entry by entry). Immutable once open, so worker and loader threads share it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/files.hpp"
#include "base/error.hpp"
#include "format/archive_index.hpp"

namespace ostrel::assets {

class Archive {
public:
    // Each of the three files is resolved separately with resolve_data_path, so a
    // modification folder may replace any of them. Errors: "reading {}.hed" and
    // "mapping {}.mrg" over the system's error (the start-up's long-standing text,
    // though the data file is now read, not mapped); a missing names file is no error.
    static Result<std::shared_ptr<const Archive>> open(const std::string& data_dir,
                                                       const std::optional<std::string>& override_dir,
                                                       std::string_view base_name);

    // The row whose key equals the name upper-cased (the keys hold no ".").
    std::optional<size_t> find_entry(std::string_view name) const;
    // Errors: "missing archive entry", the NX reader's errors, "{name}.mrg is damaged
    // or was changed while the game ran" when the data file ends before the entry does,
    // and "reading {name}.mrg" over the system's error.
    Result<std::vector<uint8_t>> read_entry(size_t row) const;
    // Ranges of entry `row`'s contents (see format::decode_archive_entry_ranges): an NX
    // entry is inflated no further than the furthest range and only the ranges are kept.
    // Errors: those of read_entry.
    Result<std::vector<std::vector<uint8_t>>> read_entry_ranges(size_t row,
                                                                std::span<const format::ByteRange> ranges) const;

    const std::string& name() const { return name_; }
    const std::vector<format::ArchiveEntry>& entries() const { return entries_; }

private:
    Archive() = default;
    // The entry's stored bytes, before any inflating.
    Result<std::vector<uint8_t>> read_stored(size_t row) const;

    std::string name_;
    std::vector<format::ArchiveEntry> entries_;
    std::unordered_map<std::string, size_t> index_;
    ReadOnlyFile data_;
};

}  // namespace ostrel::assets
