// Fonts of the game folder: the per-language font folders, the console fonts of the
// font chain, the system fallback fonts, and the engine-wide text line metrics
// computed from them whenever the language is set.

#include <algorithm>
#include <array>
#include <filesystem>

#include "assets/asset_store.hpp"
#include "assets/data_paths.hpp"
#include "assets/files.hpp"
#include "assets/system_fallback_fonts.hpp"
#include "base/ascii.hpp"
#include "base/log.hpp"
#include "format/bffnt.hpp"
#include "format/font_container.hpp"
#include "itype/tt.hpp"
#include "text/font_set.hpp"

namespace ostrel::assets {

namespace {

constexpr std::string_view kTarget = "ostrel::assets";

// Probed for existence by load_font_chain, where a hit decides how an absent console font is
// logged.
constexpr std::array<std::string_view, 8> kAndroidFonts{
    "/system/fonts/NotoSansCJK-Regular.ttc",  "/system/fonts/Roboto-VF.ttf",
    "/system/fonts/RobotoStatic-Regular.ttf", "/system/fonts/Roboto-Regular.ttf",
    "/system/fonts/NotoSans-Regular.ttf",     "/system/fonts/NotoSansArabic-Regular.ttf",
    "/system/fonts/NotoNaskhArabic-Regular.ttf", "/system/fonts/DroidSansFallback.ttf"};

// Font bytes as read, or restored from a console font container under the title's
// container settings (title tables).
using ContainerSettings = format::FontContainerSettings;

// Bytes that the unscrambler does not accept come back as they were, so a plain font file can be
// passed through here as well.
std::vector<uint8_t> restore_font(std::vector<uint8_t> bytes, const ContainerSettings& containers) {
    if (auto restored = format::unscramble_font_container(bytes, containers)) return std::move(*restored);
    return bytes;
}

// The order is the order in the font chain. Languages 2 and 3 put their own Chinese fonts ahead of
// the standard one, and any other value gets the standard font alone.
std::vector<std::string_view> console_fonts(uint64_t language) {
    if (language == 2)
        return {"nintendo_udsg-r_org_zh-cn_003.bfttf", "nintendo_udsg-r_ext_zh-cn_003.bfttf",
                "nintendo_udsg-r_std_003.bfttf"};
    if (language == 3) return {"nintendo_udjxh-db_zh-tw_003.bfttf", "nintendo_udsg-r_std_003.bfttf"};
    return {"nintendo_udsg-r_std_003.bfttf"};
}

// Takes the smallest path in the folder, so the choice does not depend on the order in which the
// system lists the files. A folder that is absent or holds no regular file gives nothing.
std::optional<std::filesystem::path> first_dir_entry_sorted(std::string_view dir_name,
                                                            const std::filesystem::path& base) {
    const auto dir = resolve_path_ignore_case(base, std::filesystem::path(dir_name));
    if (!dir || !*dir) return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : folder_entries(**dir))
        if (regular_file_exists(entry)) files.push_back(entry);
    if (files.empty()) return std::nullopt;
    return *std::min_element(files.begin(), files.end());
}

// Gathers vertical metrics with the host font first and then one font per suffix, in the order
// given, and picks line metrics from them at size 40. A font that is missing, unreadable or
// without metrics is skipped, so the list can be shorter than the suffixes, or empty.
std::optional<itype::LineMetrics> load_language_fonts(const AssetStore& store,
                                                      const std::optional<itype::FontVerticalMetrics>& host,
                                                      std::span<const std::string_view> suffixes) {
    std::vector<itype::FontVerticalMetrics> metrics;
    if (host) metrics.push_back(*host);
    for (const auto suffix : suffixes) {
        const auto path = store.find_localized_entry(suffix);
        if (!path) continue;
        auto bytes = read_whole_file(*path);
        if (!bytes) continue;
        const auto font = restore_font(std::move(*bytes), store.title_tables.settings.font_container);
        if (auto m = itype::read_font_vertical_metrics(font)) metrics.push_back(*m);
    }
    return itype::pick_line_metrics(metrics, 40.0f);
}

}  // namespace

// No configured font, a path that is not a regular file and a failed read all give nothing, so
// callers go on without a host font.
std::optional<HostFont> read_host_fallback_font(const ContainerSettings& containers) {
    const auto font = custom_font();
    if (!font || !regular_file_exists(font->path)) return std::nullopt;
    auto bytes = read_whole_file(font->path);
    if (!bytes) return std::nullopt;
    return HostFont{restore_font(std::move(*bytes), containers), font->policy == 1};
}

Result<std::vector<uint8_t>> read_font_file(const std::string& path, const ContainerSettings& containers) {
    return restore_font(TRY(read_whole_file(path)), containers);
}

// Adds a font to `fonts` and returns true, or returns false and leaves all three lists and flags
// as they were. CJK fonts are recognised by file name, and at most one is taken over all calls
// that share `cjk_taken`.
bool load_font_file_once(std::vector<std::string>& taken, std::vector<std::vector<uint8_t>>& fonts,
                         const std::string& path, bool allow_cjk, bool& cjk_taken,
                         const ContainerSettings& containers) {
    if (!regular_file_exists(path)) return false;
    const std::string name = ascii::lower(std::filesystem::path(path).filename().string());
    const bool cjk = name.find("notosanscjk") != std::string::npos || name.find("notoserifcjk") != std::string::npos ||
                     name.find("droidsansfallback") != std::string::npos;
    if (cjk && (!allow_cjk || cjk_taken)) return false;
    // Comparing canonical paths keeps a file reached through two links from being loaded twice. If
    // the path can't be made canonical, it is compared as given.
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec) canonical = path;
    if (std::any_of(taken.begin(), taken.end(),
                    [&](const std::string& t) { return std::filesystem::path(t) == canonical; }))
        return false;
    auto bytes = read_whole_file(path);
    if (!bytes) return false;
    // The records are updated after the read has succeeded, so an unreadable CJK font does not use
    // up the one CJK place and the next candidate still gets its turn.
    taken.push_back(std::move(canonical).string());
    fonts.push_back(restore_font(std::move(*bytes), containers));
    if (cjk) cjk_taken = true;
    return true;
}

// Collects in three steps that share `taken` and `cjk_taken`: the host's own list, then a CJK font
// if that list gave none, then one Latin font.
std::vector<std::vector<uint8_t>> collect_fallback_fonts_from(const SystemFallbackFiles& system,
                                                              const ContainerSettings& containers) {
    std::vector<std::vector<uint8_t>> fonts;
    std::vector<std::string> taken;
    bool cjk_taken = false;
    for (const auto& path : system_font_paths()) load_font_file_once(taken, fonts, path, true, cjk_taken, containers);
    // A host list of Latin fonts alone still leaves Japanese text its glyphs.
    if (!cjk_taken && !load_font_file_once(taken, fonts, system.cjk, true, cjk_taken, containers))
        load_font_file_once(taken, fonts, system.cjk_last_resort, true, cjk_taken, containers);
    // The CJK question is settled by now: the Latin fonts below are loaded with CJK disallowed, so
    // they can't change `cjk_taken` after the note is set.
    text::set_missing_glyph_note(
        cjk_taken ? std::string()
                  : fmt::format("no CJK fallback font was found (looked for a Noto Sans CJK font among the host's "
                                "{} font files and for {} and {})",
                                system_font_paths().size(), system.cjk.string(), system.cjk_last_resort.string()));
    // Stops at the first font that is really added. A candidate already taken from the host's list
    // returns false, so the loop moves on to the next one.
    for (const auto& latin : system.latin)
        if (load_font_file_once(taken, fonts, latin, false, cjk_taken, containers)) break;
    return fonts;
}

std::vector<std::vector<uint8_t>> collect_fallback_fonts(const ContainerSettings& containers) {
    return collect_fallback_fonts_from(SystemFallbackFiles{}, containers);
}

// The folder name is the language code followed by the suffix: language 1 with suffix "2" looks in
// "en2". An override folder without a usable file there falls back to the data folder.
std::optional<std::string> AssetStore::find_localized_entry(std::string_view suffix) const {
    const std::string dir = fmt::format("{}{}", language_code_or_ja(language), suffix);
    std::optional<std::filesystem::path> found;
    if (override_dir) found = first_dir_entry_sorted(dir, *override_dir);
    if (!found) found = first_dir_entry_sorted(dir, data_dir);
    if (!found) return std::nullopt;
    return std::move(*found).string();
}

// Builds the chain in order of preference: the configured host font, the console fonts of the
// current language, then the system fallbacks. Console fonts that can't be loaded are logged and
// left out, so the chain may be empty.
std::vector<std::vector<uint8_t>> AssetStore::load_font_chain() const {
    const ContainerSettings& containers = title_tables.settings.font_container;
    std::vector<std::vector<uint8_t>> chain;
    if (auto host = read_host_fallback_font(containers)) chain.push_back(std::move(host->bytes));
    const auto paths = system_font_paths();
    // This decides only whether an absent console font is logged as information or as a warning;
    // the chain itself is the same either way.
    const bool system_fallback =
        !paths.empty() || std::any_of(kAndroidFonts.begin(), kAndroidFonts.end(),
                                      [](std::string_view p) { return regular_file_exists(std::filesystem::path(p)); });
    for (const auto file : console_fonts(language)) {
        auto path = resolve_data_path(file);
        // The path's error is carried over into `bytes`, so the warning below can report either
        // failure through bytes.error().
        auto bytes = path ? read_whole_file(*path) : Result<std::vector<uint8_t>>(std::unexpected(path.error()));
        if (bytes) {
            chain.push_back(restore_font(std::move(*bytes), containers));
        } else if (system_fallback) {
            LOG_INFO(kTarget, "system font {} absent; using host/system fallback font", file);
        } else {
            LOG_WARN(kTarget, "system font {}: {}", path ? *path : std::string(file),
                     bytes.error().message());
        }
    }
    for (auto& font : collect_fallback_fonts(containers)) chain.push_back(std::move(font));
    return chain;
}

// Works out two sets of line metrics, m1 for messages and m2 for bubbles, and publishes them as
// the engine-wide font globals. It reads `language` through find_localized_entry and
// console_fonts, so the language must be set before the call.
void AssetStore::load_fonts() const {
    std::optional<itype::FontVerticalMetrics> host;
    if (auto font = read_host_fallback_font(title_tables.settings.font_container)) host = itype::read_font_vertical_metrics(font->bytes);

    std::optional<itype::LineMetrics> bitmap;
    if (auto path = resolve_data_path("exfont_nx01.bffnt")) {
        if (auto bytes = read_whole_file(*path)) {
            if (auto font = format::parse_bffnt(*bytes))
                bitmap = itype::LineMetrics{font->height, font->ascent, font->line_feed, int32_t(font->baseline)};
        }
    }

    // Both lists name the same three folders and differ in order. For English the primary list
    // tries "en", "en2", "en3" and the secondary one "en3", "en", "en2".
    static constexpr std::array<std::string_view, 3> kPrimary{"", "2", "3"};
    static constexpr std::array<std::string_view, 3> kSecondary{"3", "", "2"};
    const auto f = load_language_fonts(*this, host, kPrimary);
    // With no metrics from the host or the language folders, fixed values are used and the bitmap
    // font is not merged in: height 50, ascent 41, line feed 50, baseline 41.
    const itype::LineMetrics m1 = f ? itype::LineMetrics::merge(*f, bitmap) : itype::LineMetrics{50, 41, 50, 41};
    itype::LineMetrics m2 = m1;
    if (const auto s = load_language_fonts(*this, host, kSecondary)) {
        m2 = itype::LineMetrics::merge(*s, bitmap);
    } else if (variant == 2) {
        // Variant 2 falls back on the first font of the chain, whichever source it came from. If
        // that gives no metrics either, m2 stays equal to m1.
        const auto chain = load_font_chain();
        if (!chain.empty()) {
            if (const auto vm = itype::read_font_vertical_metrics(chain.front())) {
                const std::array<itype::FontVerticalMetrics, 1> one{*vm};
                if (const auto picked = itype::pick_line_metrics(one, 40.0f))
                    m2 = itype::LineMetrics::merge(*picked, bitmap);
            }
        }
    }

    // height_alt is the line feed and ascent_alt the baseline of a line's metrics.
    FontMetricGlobals globals;
    // Values are raised to 0 before the cast, since a negative number would turn into a huge
    // unsigned one. The line heights further down are kept at 1 or more.
    globals.message_font_ascent = uint64_t(std::max(m1.ascent, 0));
    globals.message_font_top = uint64_t(std::max(m1.ascent_alt, 0));
    globals.bubble_font_ascent = uint64_t(std::max(m2.ascent, 0));
    // This comes from the language fonts before the bitmap font is merged, unlike
    // message_font_top, so the two can differ.
    globals.primary_font_top = f ? uint64_t(std::max(f->ascent_alt, 0)) : 41;
    // The bubble height follows m2 in variant 2 alone, while the bubble ascent above comes from m2
    // in all variants.
    globals.bubble_font_height = uint64_t(std::max(variant == 2 ? m2.height_alt : m1.height_alt, 1));
    globals.message_font_height = uint64_t(std::max(m1.height_alt, 1));
    set_font_metric_globals(globals);
}

}  // namespace ostrel::assets
