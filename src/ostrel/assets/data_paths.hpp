#pragma once
// Names of the titles' files resolved against the data folders: the checked
// resolver that every name from game data, a script or the host goes through, the
// letter-case-ignoring lookup, and the recognition of the title variant.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "globals/engine_globals.hpp"

namespace ostrel::assets {

// Accepts a relative name that stays inside the folder it is joined to. Errors:
// "refused path with a NUL byte", "refused absolute path {}",
// "refused path {} leaving its folder" (a ".." component).
Result<std::filesystem::path> checked_relative_path(std::string_view name);

// An existing path for `relative` under `base`, each component matched with letter
// case ignored when the exact one does not exist; none when nothing matches.
// Unsafe names are refused with the errors of checked_relative_path.
Result<std::optional<std::filesystem::path>> resolve_path_ignore_case(const std::filesystem::path& base,
                                                                      const std::filesystem::path& relative);

// The regular-file and directory tests follow symbolic links; a path whose status
// cannot be read is neither.
bool regular_file_exists(const std::filesystem::path& path);
bool directory_exists(const std::filesystem::path& path);

// The paths of a folder's entries ("." and ".." left out), in the order the system
// lists them. A failed read of the listing is retried, so an entry that cannot be
// read is skipped and the rest still come; a folder that cannot be opened has none.
std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder);

// 1 with "w_allpac.nam", else 2 with "jallpac.nam" in the data folder, else 0.
TitleVariant detect_title_variant(const std::filesystem::path& data_dir);

// The modification folder's regular file of that name, else the data folder's match,
// else the plain join under the data folder.
Result<std::filesystem::path> resolve_data_path(const std::filesystem::path& data_dir,
                                                const std::optional<std::filesystem::path>& override_dir,
                                                std::string_view name);

// Equality of two file names with letter case ignored: ASCII first, then Unicode
// lower-casing of both (after lossy UTF-8 decoding).
bool file_names_match_ignore_case(std::string_view a, std::string_view b);

}  // namespace ostrel::assets
