#include "assets/asset_store.hpp"

#include "assets/data_paths.hpp"

namespace ostrel::assets {

AssetStore::AssetStore(std::filesystem::path data_dir, std::optional<std::filesystem::path> override_dir,
                       format::SceneTable scene_table)
    : data_dir(std::move(data_dir)), override_dir(std::move(override_dir)), scene_table(std::move(scene_table)) {}

Result<std::filesystem::path> AssetStore::resolve_data_path(const std::filesystem::path& data_dir,
                                                            const std::optional<std::filesystem::path>& override_dir,
                                                            std::string_view name) {
    return assets::resolve_data_path(data_dir, override_dir, name);
}

std::shared_ptr<const vm::ParsedScene> AssetStore::parsed_scene(uint64_t index) {
    if (const auto it = parsed_scenes.find(index); it != parsed_scenes.end()) return it->second;
    if (index >= scene_table.scenes.size()) return nullptr;
    auto scene = std::make_shared<const vm::ParsedScene>(vm::parse_scene_script(scene_table.scenes[size_t(index)]));
    parsed_scenes.emplace(index, scene);
    return scene;
}

}  // namespace ostrel::assets
