#pragma once
// Where the save file lives and how its bytes reach the disk. The reading and writing
// of whole images are SaveImage::read_file, load and write_file (savedata/layout.hpp).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/error.hpp"

namespace ostrel::savedata {

inline constexpr const char* kSaveFileName = "savedata000";

// The engine-wide save path; when none was set, "ostrel/savedata000" (relative to the
// working folder) is stored and returned from then on.
std::filesystem::path save_file_path();

// The save file of a save folder: an existing regular file whose name is
// "savedata000" ignoring ASCII letter case, else "savedata000" in that folder.
std::filesystem::path save_file_in_folder(const std::filesystem::path& folder);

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
