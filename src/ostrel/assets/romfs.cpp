/*
 * Finds the data folder and the optional modification folder of a game folder and answers file
 * lookups through both. Locating comes first: its result carries the two folders that the lookup
 * and the translation check work from. Lookups try the modification folder before the data folder,
 * and names are matched without regard to letter case. The translation check looks at file names
 * first and samples the script text only if they decide nothing.
 */
#include "assets/romfs.hpp"

#include <algorithm>
#include <array>

#include "assets/data_paths.hpp"
#include "assets/files.hpp"
#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "format/script_text.hpp"

namespace ostrel::assets {
namespace fs = std::filesystem;
namespace {

constexpr std::array<const char*, 6> kMarkers = {"allscr.mrg",   "script_text.mrg", "ostrel1.bfsar",
                                                 "orvain.bfsar", "w_allpac.nam",    "jallpac.nam"};
constexpr const char* kModFolder = "mod_assets";
constexpr size_t kTranslationSampleLines = 64;
constexpr size_t kMinLettersPerLine = 12;
constexpr size_t kMinLatinLines = 4;

// A failed lookup counts as not found here, so locating goes on with the next choice.
std::optional<fs::path> resolve(const fs::path& base, const char* name) {
    auto r = resolve_path_ignore_case(base, name);
    return r ? *r : std::nullopt;
}

bool holds_marker(const fs::path& dir) {
    if (!directory_exists(dir)) return false;
    return std::any_of(kMarkers.begin(), kMarkers.end(), [&](const char* m) {
        const auto p = resolve(dir, m);
        return p && regular_file_exists(*p);
    });
}

}  // namespace

// Compares whole path components, so "/games/a" is not a root of "/games/ab". Empty components are
// dropped first, which makes a trailing slash on the root harmless; equal paths give an empty
// text.
std::optional<std::string> relative_text(const fs::path& root, const fs::path& path) {
    const auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const fs::path& c : p)
            if (!c.empty()) out.push_back(c);
        return out;
    };
    const auto r = parts(root), q = parts(path);
    if (q.size() < r.size() || !std::equal(r.begin(), r.end(), q.begin())) return std::nullopt;
    fs::path rest;
    for (size_t i = r.size(); i < q.size(); ++i) rest /= q[i];
    std::string text = utf8::decode_lossy(rest.native());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::optional<RomfsLocation> locate_romfs_folders(const fs::path& game_dir, const std::optional<fs::path>& mod_root) {
    struct Candidate {
        fs::path dir;
        std::string subpath;
    };
    // The first candidate with a marker wins, so the game folder itself comes before "romfs" and
    // "assets".
    std::vector<Candidate> candidates{{game_dir, ""}};
    for (const char* sub : {"romfs", "assets"}) {
        const auto p = resolve(game_dir, sub);
        if (p && directory_exists(*p)) candidates.push_back({*p, relative_text(game_dir, *p).value_or(sub)});
    }
    const auto found = std::find_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return holds_marker(c.dir); });
    if (found == candidates.end()) return std::nullopt;

    RomfsLocation loc;
    loc.romfs_dir = found->dir;
    loc.romfs_subpath = found->subpath;
    // A host folder that does not exist falls through to the two searches below. One outside the
    // game folder is still used, but mod_subpath then stays none.
    if (mod_root && directory_exists(*mod_root)) {
        loc.mod_dir = *mod_root;
        loc.mod_subpath = relative_text(game_dir, *mod_root);
    } else if (const auto top = resolve(game_dir, kModFolder);
               top && directory_exists(*top) && !ascii::iequals(loc.romfs_subpath, kModFolder)) {
        loc.mod_dir = *top;
        loc.mod_subpath = relative_text(game_dir, *top).value_or(kModFolder);
    } else if (const auto inner = resolve(loc.romfs_dir, kModFolder); inner && directory_exists(*inner)) {
        loc.mod_dir = *inner;
        loc.mod_subpath = relative_text(game_dir, *inner)
                              .value_or(loc.romfs_subpath.empty() ? std::string(kModFolder)
                                                                  : loc.romfs_subpath + "/" + kModFolder);
    }
    return loc;
}

Result<fs::path> RomfsLocation::file_path(std::string_view name) const {
    const fs::path rel = TRY(checked_relative_path(name));
    if (mod_dir) {
        // A lookup error here ends the call, while a folder of that name in the modification
        // folder is passed over for the data folder.
        const auto p = TRY(resolve_path_ignore_case(*mod_dir, rel));
        if (p && regular_file_exists(*p)) return *p;
    }
    if (const auto p = TRY(resolve_path_ignore_case(romfs_dir, rel))) return *p;
    return romfs_dir / rel;
}

bool detect_translation_mod(const RomfsLocation& location, TitleVariant variant) {
    if (variant != 0 || !location.mod_dir) return false;
    const fs::path& mod = *location.mod_dir;
    if (resolve(mod, "corvaline") || resolve(mod, "pellam.hku")) return true;
    const fs::path script = resolve(mod, "script_text.mrg").value_or(mod / "script_text.mrg");
    const auto bytes = read_whole_file(script);
    if (!bytes) return false;
    const auto text = format::read_script_text(*bytes, 0);
    if (!text) return false;
    const size_t sample = std::min(text->lines.size(), kTranslationSampleLines);
    // Counts sampled lines with 12 or more ASCII letters, and 4 such lines are enough: "Is anyone
    // there?" has 13 and counts, "OK, chapter 1" has 9 and does not.
    const size_t latin = size_t(std::count_if(text->lines.begin(), text->lines.begin() + ptrdiff_t(sample), [](const std::string& line) {
        return size_t(std::count_if(line.begin(), line.end(), [](char c) {
                   return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
               })) >= kMinLettersPerLine;
    }));
    return latin >= kMinLatinLines;
}

}  // namespace ostrel::assets
