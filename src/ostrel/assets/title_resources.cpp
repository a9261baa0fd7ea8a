/*
 * Turns a title variant into a file name and looks for that file in an ordered list of folders, up
 * to reading the executable-table bundle. title_resource_folders builds the list on each call, and
 * find_title_resource returns the first match, so a file in an earlier folder hides one of the
 * same name further on.
 */
#include "assets/title_resources.hpp"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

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

std::filesystem::path resource_folder_beside(const std::filesystem::path& library_file) {
    // In a standard tree /usr/lib/libx.so gives /usr/lib/../share/qvostrel, normalized to
    // /usr/share/qvostrel. The normalizing works on the text alone and does not follow symbolic
    // links.
    return (library_file.parent_path() / OSTREL_RESOURCE_DIR_FROM_LIBDIR).lexically_normal();
}

namespace {

// The resource folder beside the file this code was loaded from: the plug-in library,
// or the program the engine is linked into (which has no file name in its link map).
// A library opened by a relative path is taken relative to the current folder.
std::optional<std::filesystem::path> installed_resource_folder() {
    Dl_info info{};
    link_map* object = nullptr;
    std::error_code ec;
    std::filesystem::path file;
    // The function's own address tells the dynamic linker which loaded object to report, and
    // RTLD_DL_LINKMAP makes it fill `object`. An empty l_name marks the main program, whose path
    // comes from /proc/self/exe instead.
    if (dladdr1(reinterpret_cast<const void*>(&installed_resource_folder), &info, reinterpret_cast<void**>(&object),
                RTLD_DL_LINKMAP) != 0 &&
        object != nullptr && object->l_name != nullptr && object->l_name[0] != '\0')
        file = std::filesystem::absolute(object->l_name, ec);
    else
        file = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || file.empty()) return std::nullopt;
    return resource_folder_beside(file);
}

}  // namespace

std::vector<std::filesystem::path> title_resource_folders() {
    const std::vector<std::string> search_path = resource_search_path();
    std::vector<std::filesystem::path> folders(search_path.begin(), search_path.end());
    const auto add = [&folders](std::filesystem::path folder) {
        // Paths are compared as written, so two spellings of one folder are both listed.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    if (const char* env = std::getenv(kResourceDirVariable); env != nullptr && *env != '\0') add(env);
    if (auto installed = installed_resource_folder()) add(std::move(*installed));
    return folders;
}

std::optional<std::filesystem::path> find_title_resource(std::string_view file_name) {
    return find_title_resource(file_name, title_resource_folders());
}

std::optional<std::filesystem::path> find_title_resource(std::string_view file_name,
                                                         const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        // A lookup error, no match and a match that is not a regular file all lead on to the next
        // folder; none of them ends the search.
        const auto found = assets::resolve_path_ignore_case(folder, std::filesystem::path(std::string(file_name)));
        if (found && *found && assets::regular_file_exists(**found)) return **found;
    }
    return std::nullopt;
}

Result<format::ExeBundle> load_exe_tables_for_variant(uint32_t variant) {
    // Variant 0x102 has the low byte 2 and so reads exe_tables_orvain.oxt.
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
