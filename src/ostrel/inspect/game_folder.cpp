/*
 * Walks through what a start needs from a game folder and stops at the first step that fails,
 * putting a context message over the cause. The data folders are located first and the title
 * variant is detected from them, because the later steps look files up in those folders and take
 * archive and sound file names from the variant. The scene table, script text, UI and image
 * archives, sound archive and a message font folder are required, while the system font and the
 * translation mod are merely recorded. The result's fields are filled mostly at the end, after the
 * required steps have passed.
 */
#include "inspect/game_folder.hpp"

#include <array>
#include <system_error>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "assets/data_paths.hpp"
#include "assets/romfs.hpp"
#include "assets/title_resources.hpp"
#include "audio/bfsar.hpp"
#include "format/scene_table.hpp"
#include "format/script_text.hpp"
#include "inspect/titles.hpp"

namespace ostrel::inspect {

namespace {

constexpr std::array<std::string_view, 4> kMessageFontFolders{"ja", "en", "zc", "zt"};

// `name` resolved with letter case ignored under `base` to a folder holding at least
// one regular file; unreadable entries are skipped.
bool holds_font_folder(const std::filesystem::path& base, std::string_view name) {
    // The lookup can fail or find nothing, so both layers are checked before the double
    // dereference.
    auto found = assets::resolve_path_ignore_case(base, name);
    if (!found || !*found || !assets::directory_exists(**found)) return false;
    std::error_code ec;
    // The error_code overloads keep the iteration from throwing. An error while opening or
    // stepping ends the loop and counts as no file found.
    for (std::filesystem::directory_iterator it(**found, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (it->is_regular_file(entry_ec) && !entry_ec) return true;
    }
    return false;
}

bool has_message_font_folder(const assets::RomfsLocation& location) {
    // One folder in either place is enough; for each language the mod folder is tried before the
    // romfs folder.
    for (std::string_view name : kMessageFontFolders) {
        if (location.mod_dir && holds_font_folder(*location.mod_dir, name)) return true;
        if (holds_font_folder(location.romfs_dir, name)) return true;
    }
    return false;
}

Result<std::vector<uint8_t>> read_data_file(const assets::RomfsLocation& location, std::string_view name) {
    return assets::read_whole_file(TRY(location.file_path(name)));
}

// Paths are relative to the game folder. With the subpath "romfs" the first candidate is
// "romfs/allscr.mrg"; an empty subpath adds no slash. Files that are not found are left out, so
// the list can be shorter than three.
std::vector<std::string> identity_paths(const std::filesystem::path& game_folder, const std::string& romfs_subpath,
                                        const std::string& ui_archive) {
    const std::string prefix = romfs_subpath.empty() ? std::string() : romfs_subpath + "/";
    std::vector<std::string> paths;
    for (const std::string& name : {std::string("allscr.mrg"), std::string("script_text.mrg"), ui_archive + ".hed"}) {
        const std::string candidate = prefix + name;
        auto found = assets::resolve_path_ignore_case(game_folder, candidate);
        if (!found || !*found || !assets::regular_file_exists(**found)) continue;
        // The lookup ignores letter case, so the found file's own relative path is preferred and
        // the candidate spelling is only the fallback.
        paths.push_back(assets::relative_text(game_folder, **found).value_or(candidate));
    }
    return paths;
}

}  // namespace

Result<void> probe_sound_archive_header(assets::MappedFile mapped) {
    // The bytes belong to the by-value parameter, which outlives the local archive and goes away
    // once the call is over.
    auto archive = audio::read_sound_archive(nullptr, mapped.bytes());
    if (archive) return {};
    if (archive.error().missing_info_table != 0)
        return fail("INFO table {:#x} missing", archive.error().missing_info_table);
    return fail(std::move(archive.error().error));
}

Result<std::optional<GameInspection>> inspect_game_folder(const std::filesystem::path& game_folder) {
    if (!assets::directory_exists(game_folder)) return std::nullopt;
    const auto location = assets::locate_romfs_folders(game_folder, std::nullopt);
    if (!location) return std::nullopt;
    GameInspection result;
    const TitleVariant variant = assets::detect_title_variant(location->romfs_dir);
    result.variant = variant;

    auto allscr = read_data_file(*location, "allscr.mrg");
    if (!allscr) return fail(std::move(allscr.error().add_context("missing or unreadable allscr.mrg in game folder")));
    auto scenes = format::read_allscr(*allscr);
    if (!scenes) return fail(std::move(scenes.error().add_context("invalid allscr.mrg scene archive")));
    // From here on only the parsed scenes are used, for the first name and the count below;
    // nothing later may read these bytes.
    allscr->clear();

    auto text = read_data_file(*location, "script_text.mrg");
    if (!text) return fail(std::move(text.error().add_context("missing or unreadable script_text.mrg in game folder")));
    // Parsing language 0 is purely a check; the lines are dropped at once.
    if (auto lines = format::read_script_text(*text, 0); !lines)
        return fail(std::move(lines.error().add_context("invalid script_text.mrg text table")));

    const std::string ui_name = assets::archive_name_for_variant(variant, "allui");
    // Kept open because the language count is taken from it further down, unlike the image
    // archive, which is opened just to prove that it can be.
    auto ui = assets::Archive::open(location->romfs_dir, location->mod_dir, ui_name);
    if (!ui)
        return fail(std::move(
            ui.error().add_context(fmt::format("missing or unreadable {} (.hed/.nam/.mrg) UI archive", ui_name))));
    const std::string image_name = assets::archive_name_for_variant(variant, "allpac");
    if (auto images = assets::Archive::open(location->romfs_dir, location->mod_dir, image_name); !images)
        return fail(std::move(images.error().add_context(
            fmt::format("missing or unreadable {} (.hed/.nam/.mrg) image archive", image_name))));

    const std::string_view sound_name = variant == 2 ? "orvain.bfsar" : "ostrel1.bfsar";
    auto sound_path = location->file_path(sound_name);
    // A failed path lookup is carried over as a failed mapping, so both cases get the same context
    // message below.
    auto mapped =
        sound_path ? assets::map_file_readonly(*sound_path) : Result<assets::MappedFile>(fail(sound_path.error()));
    if (!mapped)
        return fail(
            std::move(mapped.error().add_context(fmt::format("missing or unreadable {} sound archive", sound_name))));
    if (auto probed = probe_sound_archive_header(std::move(*mapped)); !probed)
        return fail(std::move(probed.error().add_context(fmt::format("invalid {} sound archive", sound_name))));

    result.languages = assets::language_count_from(**ui, variant);
    if (!has_message_font_folder(*location))
        return fail("missing message font directory (ja/ or en/) inside the romfs folder");
    // Optional: a failed lookup leaves the flag false and does not end the inspection.
    if (auto font = location->file_path("nintendo_udsg-r_std_003.bfttf"))
        result.has_system_font = assets::regular_file_exists(*font);
    result.corvaline_detected = assets::detect_translation_mod(*location, variant);
    // A table without names gives "0". The count comes from the scene list, not from the names.
    result.first_scene = scenes->names.empty() ? std::string("0") : scenes->names.front();
    result.scene_count = scenes->scenes.size();
    result.identity_paths = identity_paths(game_folder, location->romfs_subpath, ui_name);
    result.title = std::string(inspection_title_text(variant));
    result.build = std::string(title_resource_variant_name(variant));
    result.romfs_subpath = location->romfs_subpath;
    result.mod_subpath = location->mod_subpath;
    result.has_mod_assets = location->mod_dir.has_value();
    return result;
}

}  // namespace ostrel::inspect
