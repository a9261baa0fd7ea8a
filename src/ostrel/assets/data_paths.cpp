/*
 * Turns relative file names into paths under a base folder, tolerating differences in letter case,
 * and uses the same lookup to tell the title variant from marker files. A name first passes a
 * textual check that refuses NUL bytes, absolute paths and ".." components. The lookup then tries
 * the exact path and, if that does not exist, walks the components and lists a folder wherever the
 * exact spelling is missing. Nothing found is an empty optional, kept apart from the error of a
 * refused name.
 */
#include "assets/data_paths.hpp"

#include <dirent.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <system_error>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace ostrel::assets {
namespace fs = std::filesystem;
namespace {

// The C.UTF-8 locale's case mapping covers all of Unicode; the process locale may
// be plain "C", which maps ASCII only, so the locale is opened here explicitly.
locale_t unicode_ctype() {
    // Opened once and kept for the life of the process. If the system lacks this locale the handle
    // is null, and unicode_lower then folds ASCII letters only.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

std::u32string unicode_lower(std::string_view name) {
    const std::u32string cps = utf8::to_u32(utf8::decode_lossy(name));
    std::u32string out;
    out.reserve(cps.size());
    const locale_t loc = unicode_ctype();
    for (char32_t c : cps) {
        // towlower_l maps one code point to one, so this two-point result has to be written out by
        // hand.
        if (c == U'\u0130') {  // capital I with dot lower-cases to two code points
            out += U'i';
            out += U'\u0307';
        } else if (c < 0x80 || loc == locale_t(0)) {
            out += (c >= 'A' && c <= 'Z') ? char32_t(c - 'A' + 'a') : c;
        } else {
            out += char32_t(towlower_l(wint_t(c), loc));
        }
    }
    return out;
}

bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

Result<fs::path> checked_path(const fs::path& name) {
    const std::string& native = name.native();
    if (native.find('\0') != std::string::npos) return fail("refused path with a NUL byte");
    if (name.has_root_name() || name.has_root_directory())
        return fail("refused absolute path {}", utf8::decode_lossy(native));
    // Whole components are compared, so "a..b" passes, while "a/../b" is refused although it would
    // stay inside the folder.
    for (const fs::path& part : name)
        if (part == "..") return fail("refused path {} leaving its folder", utf8::decode_lossy(native));
    return name;
}

}  // namespace

bool file_names_match_ignore_case(std::string_view a, std::string_view b) {
    return ascii::iequals(a, b) || unicode_lower(a) == unicode_lower(b);
}

Result<fs::path> checked_relative_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return fail("refused path with a NUL byte");
    return checked_path(fs::path(std::string(name)));
}

bool regular_file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool directory_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

Result<std::optional<fs::path>> resolve_path_ignore_case(const fs::path& base, const fs::path& relative) {
    const fs::path rel = TRY(checked_path(relative));
    const fs::path joined = base / rel;
    // An exact match wins over other spellings and spares the folder listings.
    if (path_exists(joined)) return std::optional<fs::path>(joined);

    fs::path built = base;
    // For "BGM/a.ogg" on disk as "bgm/A.ogg", built goes from base to base/bgm to base/bgm/A.ogg,
    // keeping the spelling found on disk.
    for (const fs::path& part : rel) {
        if (part.empty() || part == ".") continue;
        fs::path candidate = built / part;
        if (path_exists(candidate)) {
            built = std::move(candidate);
            continue;
        }
        const std::string wanted = part.native();
        const std::u32string wanted_lower = unicode_lower(wanted);
        std::optional<fs::path> match;
        // If several entries differ only in case, the first one listed is taken. When built is not
        // a folder the listing is empty, so the lookup ends with no match.
        for (const fs::path& entry : folder_entries(built)) {
            const std::string have = entry.filename().native();
            if (ascii::iequals(have, wanted) || unicode_lower(have) == wanted_lower) {
                match = entry;
                break;
            }
        }
        if (!match) return std::optional<fs::path>();
        built = std::move(*match);
    }
    // A listed entry can be a symbolic link whose target is gone, so a match by listing still
    // needs this test.
    if (!path_exists(built)) return std::optional<fs::path>();
    return std::optional<fs::path>(built);
}

std::vector<fs::path> folder_entries(const fs::path& folder) {
    // A listing that fails this many times in a row is given up: the failure is not
    // one entry's.
    constexpr int kFailuresInARow = 8;
    std::vector<fs::path> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return entries;
    for (int failures = 0; failures < kFailuresInARow;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end;
        // only a cleared errno tells the two apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno == 0) break;  // the end
            ++failures;
            continue;
        }
        failures = 0;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back(folder / name);
    }
    closedir(dir);
    return entries;
}

TitleVariant detect_title_variant(const fs::path& data_dir) {
    // The order decides: a folder holding both markers is variant 1. A directory bearing a
    // marker's name does not count.
    for (const auto& [marker, variant] : {std::pair{"w_allpac.nam", TitleVariant(1)}, std::pair{"jallpac.nam", TitleVariant(2)}}) {
        const auto found = resolve_path_ignore_case(data_dir, marker);
        if (found && *found && regular_file_exists(**found)) return variant;
    }
    return 0;
}

Result<fs::path> resolve_data_path(const fs::path& data_dir, const std::optional<fs::path>& override_dir,
                                   std::string_view name) {
    const fs::path rel = TRY(checked_relative_path(name));
    if (override_dir) {
        // A directory of that name in the override folder is passed over, and the search goes on
        // in the data folder.
        const auto found = TRY(resolve_path_ignore_case(*override_dir, rel));
        if (found && regular_file_exists(*found)) return *found;
    }
    const auto found = TRY(resolve_path_ignore_case(data_dir, rel));
    // Unlike the override match, this one may be a directory.
    if (found) return *found;
    return data_dir / rel;
}

}  // namespace ostrel::assets
