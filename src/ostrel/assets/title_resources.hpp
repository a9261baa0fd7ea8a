#pragma once
// The engine's title resources: files per title variant that are not in the game
// folder (the executable-table bundle, the title tables), looked up in the host's
// modification folder, the game's data folder, the folder named by the environment
// variable OSTREL_RESOURCE_DIR, then the installed resource folder beside the library
// (<libdir>/../share/qvostrel/).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "format/exe_bundle.hpp"

namespace ostrel {

// "japanese", "overseas", "orvain" for variants 0, 1, 2; empty for other values.
std::string_view title_resource_variant_name(uint32_t variant);

// The environment variable naming a resource folder of the user's choice.
inline constexpr const char* kResourceDirVariable = "OSTREL_RESOURCE_DIR";

// The installed resource folder for a library (or program) file: the data folder
// beside its library folder, <libdir>/../share/qvostrel/ in a standard tree.
std::filesystem::path resource_folder_beside(const std::filesystem::path& library_file);

// The folders searched, in order: the process-wide resource search path (modification
// folder, game data folder), the folder in OSTREL_RESOURCE_DIR when set and not empty,
// then the resource folder beside the file this code was loaded from. A folder is
// listed once, at its first place.
std::vector<std::filesystem::path> title_resource_folders();

// The first regular file of that name (letter case ignored) in the folders above,
// or in the given folders.
std::optional<std::filesystem::path> find_title_resource(std::string_view file_name);
std::optional<std::filesystem::path> find_title_resource(std::string_view file_name,
                                                         const std::vector<std::filesystem::path>& folders);

// The ExeBundle of a title variant (only the low byte of `variant` counts), read from
// "exe_tables_<variant>.oxt". Errors: "no executable tables for title variant {}",
// "missing executable tables exe_tables_{}.oxt", "reading {}" over the system's
// error, and the bundle reader's errors.
Result<format::ExeBundle> load_exe_tables_for_variant(uint32_t variant);

}  // namespace ostrel
