/*
 * Checks a run's options, font folder and game folder without calling the plug-in, using the
 * engine's own tables of option names and font files. Findings go back as texts and nothing is
 * printed, so the caller decides whether to stop or only warn. File system errors are caught in
 * error codes, so a path that cannot be read counts as absent.
 */
#include "run_checks.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qvostrel/host_tables.hpp"

namespace host {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for the
// negative values that bytes above 127 can have as plain char.
std::string lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The entry of `folder` named `name` ignoring letter case, as the engine finds it.
std::optional<fs::path> entry_ignoring_case(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    const std::string wanted = lower(name);
    // An unreadable folder ends the loop at once through ec. If several names differ only in case,
    // the first one the iteration yields wins, and that order is unspecified.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == wanted) return it->path();
    return std::nullopt;
}

bool holds_file(const fs::path& folder, std::string_view name) {
    const auto p = entry_ignoring_case(folder, name);
    std::error_code ec;
    return p && fs::is_regular_file(*p, ec);
}

}  // namespace

// An error means the text cannot be used at all; an empty vector means every key is known. Only
// the names of top-level keys are checked, not their values.
std::expected<std::vector<std::string>, std::string> check_options_json(std::string_view text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        std::string why = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ...": the part after the tag.
        if (const size_t at = why.find("] "); at != std::string::npos) why.erase(0, at + 2);
        return std::unexpected("--options is not JSON (" + why +
                               "); write an object such as '{\"start_scene\":\"DEMO\",\"skip_intro\":true}'");
    }
    // Valid JSON such as [1] or 5 gets past the parser but has no option names to look up.
    if (!doc.is_object())
        return std::unexpected("--options must be a JSON object such as '{\"skip_intro\":true}', not " + doc.dump());
    std::vector<std::string> warnings;
    for (const auto& [key, value] : doc.items()) {
        if (qvostrel::is_create_option(key)) continue;
        std::string known;
        for (const qvostrel::CreateOptionInfo& o : qvostrel::kCreateOptions)
            known += (known.empty() ? "" : ", ") + std::string(o.name);
        warnings.push_back("--options: the engine reads no key \"" + key + "\"; it is ignored (the keys: " + known +
                           ")");
    }
    return warnings;
}

// The order is a ranking, since default_font_folder takes the first folder that holds a font. The
// list is static, so the returned reference stays valid.
const std::vector<fs::path>& system_font_folders() {
    // Debian's and Fedora's folders of the Noto CJK fonts, then the folders they are
    // installed under elsewhere.
    static const std::vector<fs::path> kFolders = {
        "/usr/share/fonts/opentype/noto", "/usr/share/fonts/google-noto-cjk", "/usr/share/fonts/noto-cjk",
        "/usr/share/fonts/opentype/noto-cjk", "/usr/local/share/fonts",
    };
    return kFolders;
}

// One file of the table is enough. Names are looked up as spelled, without the case folding used
// for game files.
bool holds_engine_font(const fs::path& folder) {
    std::error_code ec;
    for (std::string_view name : qvostrel::kFontRootFiles)
        if (fs::is_regular_file(folder / name, ec)) return true;
    return false;
}

std::optional<fs::path> default_font_folder() {
    for (const fs::path& folder : system_font_folders())
        if (holds_engine_font(folder)) return folder;
    return std::nullopt;
}

// A missing folder is tested first to get its own message, as it would otherwise be reported as
// one without fonts.
std::optional<std::string> font_folder_warning(const fs::path& folder) {
    if (!is_folder(folder))
        return "--fonts " + folder.string() + ": no such folder; text the game's own fonts lack shows as boxes";
    if (holds_engine_font(folder)) return std::nullopt;
    std::string names;
    for (std::string_view name : qvostrel::kFontRootFiles) names += (names.empty() ? "" : ", ") + std::string(name);
    return "--fonts " + folder.string() + " holds none of the fonts the engine looks for (" + names +
           "); text the game's own fonts lack shows as boxes";
}

std::optional<std::string> game_folder_problem(const fs::path& game) {
    if (!is_folder(game)) return "no game folder " + game.string() + ": it does not exist or is not a folder";
    // The folder itself comes first, then its romfs and assets subfolders in any letter case, if
    // they exist.
    std::vector<fs::path> places = {game};
    for (std::string_view sub : {"romfs", "assets"})
        if (auto p = entry_ignoring_case(game, sub); p && is_folder(*p)) places.push_back(*p);
    // Both files must be in the same place: allscr.mrg in the game folder with script_text.mrg in
    // romfs is still reported as a problem.
    for (const fs::path& place : places)
        if (holds_file(place, "allscr.mrg") && holds_file(place, "script_text.mrg")) return std::nullopt;
    const std::string d = game.string();
    return "no game data found in " + d + ": expected allscr.mrg and script_text.mrg in " + d + ", " + d +
           "/romfs or " + d + "/assets";
}

}  // namespace host
