#include "assets/archive.hpp"

#include "assets/data_paths.hpp"
#include "base/ascii.hpp"

namespace ostrel::assets {

Result<std::shared_ptr<const Archive>> Archive::open(const std::filesystem::path& data_dir,
                                                     const std::optional<std::filesystem::path>& override_dir,
                                                     std::string_view base_name) {
    const auto hed_path = TRY(resolve_data_path(data_dir, override_dir, fmt::format("{}.hed", base_name)));
    const std::vector<uint8_t> hed = TRY(read_whole_file(hed_path).context("reading {}.hed", base_name));

    std::optional<std::vector<uint8_t>> nam;
    if (auto nam_path = resolve_data_path(data_dir, override_dir, fmt::format("{}.nam", base_name))) {
        if (auto bytes = read_whole_file(*nam_path)) nam = std::move(*bytes);
    }

    const auto mrg_path = TRY(resolve_data_path(data_dir, override_dir, fmt::format("{}.mrg", base_name)));
    MappedFile data = TRY(map_file_readonly(mrg_path).context("mapping {}.mrg", base_name));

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

Result<std::vector<uint8_t>> Archive::read_entry(size_t row) const {
    return format::read_archive_entry(entries_, data_.bytes(), row);
}

}  // namespace ostrel::assets
