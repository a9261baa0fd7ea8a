#pragma once
// Where the save file lives and how its bytes reach the disk. The reading and writing
// of whole images are SaveImage::read_file, load and write_file (savedata/layout.hpp).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace ostrel::savedata {

inline constexpr const char* kSaveFileName = "savedata000";

// The engine-wide save path. Errors: "no save folder has been set" (the save never goes
// to a folder relative to the working folder).
Result<std::filesystem::path> save_file_path();

// The save file of a save folder: an existing regular file whose name is
// "savedata000" ignoring ASCII letter case, else "savedata000" in that folder.
std::filesystem::path save_file_in_folder(const std::filesystem::path& folder);

// The name an unreadable save file is moved to, in its own folder:
// "<name>.unreadable-<unix seconds>", then "-1", "-2", ... for `attempt` 1, 2, ...
std::filesystem::path unreadable_save_path(const std::filesystem::path& save_path, int64_t unix_seconds,
                                           uint32_t attempt);
// Renames the file to the first free unreadable_save_path name (never replacing one);
// the new path, or the system error of the rename.
Result<std::filesystem::path> move_unreadable_save_aside(const std::filesystem::path& save_path);

// The temporary sibling written before the rename: the extension replaced by "tmp".
std::filesystem::path temporary_save_path(const std::filesystem::path& save_path);

namespace detail {
// Calls `write_some` on the remaining bytes until all are written: -1 with errno EINTR
// is repeated, -1 with another errno is that system error, 0 is "failed to write whole
// buffer".
Result<void> write_all(std::span<const uint8_t> data,
                       const std::function<ssize_t(const uint8_t* data, size_t size)>& write_some);
}  // namespace detail

}  // namespace ostrel::savedata
