#include "assets/title_resources.hpp"

#include <algorithm>

#include "assets/data_paths.hpp"
#include "assets/files.hpp"
#include "globals/engine_globals.hpp"

namespace ostrel {

std::string_view title_resource_variant_name(uint32_t variant) {
    switch (variant) {
        case 0: return "japanese";
        case 1: return "overseas";
        case 2: return "orvain";
        default: return {};
    }
}

std::vector<std::filesystem::path> title_resource_folders() {
    std::vector<std::filesystem::path> folders = resource_search_path();
    const std::filesystem::path builtin(OSTREL_RESOURCE_DIR);
    if (std::find(folders.begin(), folders.end(), builtin) == folders.end()) folders.push_back(builtin);
    return folders;
}

std::optional<std::filesystem::path> find_title_resource(std::string_view file_name) {
    return find_title_resource(file_name, title_resource_folders());
}

std::optional<std::filesystem::path> find_title_resource(std::string_view file_name,
                                                         const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        const auto found = assets::resolve_path_ignore_case(folder, std::filesystem::path(std::string(file_name)));
        if (found && *found && assets::regular_file_exists(**found)) return **found;
    }
    return std::nullopt;
}

Result<format::ExeBundle> load_exe_tables_for_variant(uint32_t variant) {
    const uint32_t low = variant & 0xFF;
    const std::string_view name = title_resource_variant_name(low);
    if (name.empty()) return fail("no executable tables for title variant {}", low);
    const std::string file = fmt::format("exe_tables_{}.oxt", name);
    const auto path = find_title_resource(file);
    if (!path) return fail("missing executable tables {}", file);
    const std::vector<uint8_t> bytes = TRY(assets::read_whole_file(*path).context("reading {}", file));
    return format::read_exe_table_bundle(bytes);
}

}  // namespace ostrel
