#pragma once
// The asset store: the one owner of what the engine reads from the game folder.
// This holds the data folders, the scene table and the parsed-scene cache; the
// archives, executable tables, textures and sounds join it as they are built.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/error.hpp"
#include "format/scene_table.hpp"
#include "vm/scene_script.hpp"

namespace ostrel::assets {

class AssetStore {
public:
    AssetStore(std::filesystem::path data_dir, std::optional<std::filesystem::path> override_dir,
               format::SceneTable scene_table);

    // A path for a file of the titles named relative to the game folder: the
    // modification folder's regular file first, then the data folder's match ignoring
    // letter case, else the plain join (whose read then fails). Unsafe names are
    // refused with an error.
    static Result<std::filesystem::path> resolve_data_path(const std::filesystem::path& data_dir,
                                                           const std::optional<std::filesystem::path>& override_dir,
                                                           std::string_view name);
    Result<std::filesystem::path> resolve_data_path(std::string_view name) const {
        return resolve_data_path(data_dir, override_dir, name);
    }

    // The scene parsed on first use and shared from the cache afterwards; none for an
    // index beyond the scene table. Worker thread only.
    std::shared_ptr<const vm::ParsedScene> parsed_scene(uint64_t index);

    std::filesystem::path data_dir;
    std::optional<std::filesystem::path> override_dir;
    format::SceneTable scene_table;
    std::unordered_map<uint64_t, std::shared_ptr<const vm::ParsedScene>> parsed_scenes;
};

}  // namespace ostrel::assets
