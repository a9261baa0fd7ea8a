#pragma once
// Where a game folder keeps its data files (the folder itself, or its "romfs" or
// "assets" subfolder) and its modification folder, and the recognition of the fan
// translation of the first title.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "globals/engine_globals.hpp"

namespace ostrel::assets {

struct RomfsLocation {
    std::filesystem::path romfs_dir;
    std::optional<std::filesystem::path> mod_dir;
    std::string romfs_subpath;               // relative to the game folder; empty for the folder itself
    std::optional<std::string> mod_subpath;

    // The modification folder's regular file of that name, else the data folder's
    // match of any kind, else the plain join. Unsafe names are refused.
    Result<std::filesystem::path> file_path(std::string_view name) const;
};

// None when neither the game folder nor its "romfs" / "assets" subfolder holds a
// marker file. `mod_root` is the host's modification folder, if any.
std::optional<RomfsLocation> locate_romfs_folders(const std::filesystem::path& game_dir,
                                                  const std::optional<std::filesystem::path>& mod_root);

bool detect_translation_mod(const RomfsLocation& location, TitleVariant variant);

// `path` relative to `root` as text with "/" separators (lossy UTF-8); none when
// `path` does not lie under `root`.
std::optional<std::string> relative_text(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace ostrel::assets
