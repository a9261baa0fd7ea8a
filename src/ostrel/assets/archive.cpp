/*
 * Opens an archive triple and serves the contents of its rows. Opening reads the index and the
 * names whole and builds the row table and the name lookup from them, while the data file stays
 * open and is read on request. A caller turns a name into a row with find_entry and passes it to
 * read_entry or read_entry_ranges, which both fetch the stored bytes through read_stored and leave
 * the decoding to the format functions.
 */
#include "assets/archive.hpp"

#include "assets/data_paths.hpp"
#include "base/ascii.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace ostrel::assets {

Result<std::shared_ptr<const Archive>> Archive::open(const std::string& data_dir,
                                                     const std::optional<std::string>& override_dir,
                                                     std::string_view base_name) {
    const auto hed_path = TRY(resolve_data_path(data_dir, override_dir, fmt::format("{}.hed", base_name)));
    const std::vector<uint8_t> hed = TRY(read_whole_file(hed_path).context("reading {}.hed", base_name));

    std::optional<std::vector<uint8_t>> nam;
    // A names file that can't be found or read leaves `nam` empty, and the index is then parsed
    // without names instead of failing the opening.
    if (auto nam_path = resolve_data_path(data_dir, override_dir, fmt::format("{}.nam", base_name))) {
        if (auto bytes = read_whole_file(*nam_path)) nam = std::move(*bytes);
    }

    const auto mrg_path = TRY(resolve_data_path(data_dir, override_dir, fmt::format("{}.mrg", base_name)));
    ReadOnlyFile data = TRY(ReadOnlyFile::open(mrg_path).context("mapping {}.mrg", base_name));

    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    std::shared_ptr<Archive> archive(new Archive());
    archive->entries_ = format::parse_archive_index(
        hed, nam ? std::optional<std::span<const uint8_t>>(*nam) : std::nullopt);
    archive->index_ = format::build_archive_name_index(archive->entries_);
    archive->data_ = std::move(data);
    archive->name_ = std::string(base_name);
    return std::shared_ptr<const Archive>(std::move(archive));
}

std::optional<size_t> Archive::find_entry(std::string_view name) const {
    const auto it = index_.find(ascii::upper(name));
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

Result<std::vector<uint8_t>> Archive::read_stored(size_t row) const {
    const uint64_t offset = TRY(format::archive_entry_offset(entries_, data_.size(), row));
    const uint64_t available = data_.size() - offset;
    // Each call starts again at the entry's offset, so the second read below fetches the head once
    // more along with the rest.
    const auto read = [&](std::span<uint8_t> out) -> Result<void> {
        const size_t done = TRY(data_.read_at(offset, out).context("reading {}.mrg", name_));
        // The data file was cut short after it was opened.
        if (done < out.size()) return fail("{}.mrg is damaged or was changed while the game ran", name_);
        return {};
    };
    std::array<uint8_t, format::kArchiveEntryHeadSize> head_bytes{};
    // The head comes first because the entry's length is worked out from it. It is cut to what the
    // file still holds, so a last entry shorter than a full head is not taken for a damaged file.
    const auto head = std::span(head_bytes).first(size_t(std::min<uint64_t>(available, head_bytes.size())));
    TRY(read(head));
    const size_t length = size_t(format::archive_entry_length(entries_[row], head, available));
    std::vector<uint8_t> stored(length);
    TRY(read(stored));
    return stored;
}

Result<std::vector<uint8_t>> Archive::read_entry(size_t row) const {
    return format::decode_archive_entry(TRY(read_stored(row)));
}

Result<std::vector<std::vector<uint8_t>>> Archive::read_entry_ranges(size_t row,
                                                                     std::span<const format::ByteRange> ranges) const {
    // The stored bytes are still read whole; the ranges limit the decoding, not the file access.
    return format::decode_archive_entry_ranges(TRY(read_stored(row)), ranges);
}

}  // namespace ostrel::assets
