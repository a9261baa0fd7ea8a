/*
 * Builds the main and bubble font sets from the language's font entries, an optional host font,
 * the collected fallback fonts and a bitmap font. The load first looks for a refused file, then
 * builds the main set, where a missing, unreadable or unparsable main entry ends it with an error.
 * After that, bubble problems are only logged, and the result may go back without a bubble set. In
 * both sets the order of adding matters: the first font is the primary, later ones are fallbacks,
 * and the positioning flags are derived from the kinds once the fonts are in.
 */
#include "game/model/message_fonts.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "assets/asset_store.hpp"
#include "base/ascii.hpp"
#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "itype/tt.hpp"
#include "render/renderer.hpp"
#include "text/font_chain.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kMessageFontsLog = "ostrel::game";
constexpr std::string_view kBitmapFont = "exfont_nx01.bffnt";
// The font entries of a language and the kinds their fonts take in a set.
constexpr std::string_view kMainEntry = "", kSecondEntry = "2", kBubbleEntry = "3";
constexpr uint8_t kMainKind = 0, kSecondKind = 1, kBubbleKind = 2;

// A font entry of the language: its file and the file's bytes (or why they could not
// be read).
struct Entry {
    std::string path;
    Result<std::vector<uint8_t>> bytes;

    bool readable() const { return bytes.has_value(); }
};

// No value means the language has no such entry; an entry whose file cannot be read still comes
// back, with the error in `bytes`, so callers can tell the two apart.
std::optional<Entry> read_entry(const assets::AssetStore& store, std::string_view suffix) {
    auto path = store.find_localized_entry(suffix);
    if (!path) return std::nullopt;
    auto bytes = assets::read_font_file(*path, store.title_tables.settings.font_container);
    return Entry{std::move(*path), std::move(bytes)};
}

// Whether a font file's name has an OpenType extension ("otf", "bfotf"). A name that
// only starts with a dot has no extension.
bool is_opentype_name(const std::optional<Entry>& entry) {
    if (!entry) return false;
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
    // "fonts/main.OTF" gives "main.OTF", the dot at 4 and the extension ".otf".
    const std::string_view name = std::string_view(entry->path).substr(entry->path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == 0 || dot == std::string_view::npos ? std::string() : ascii::lower(name.substr(dot));
    return ext == ".otf" || ext == ".bfotf";
}

// Each slot uses the positioning table when its game entry is an OpenType file: the
// main entry for kind 0, the second entry for the others.
void set_positioning(text::FontSet& set, bool main_opentype, bool second_opentype) {
    // Covers only the slots present now, so it must run after the last font is added. System
    // fallbacks with a nonzero kind follow the second entry too.
    for (size_t i = 0; i < set.font_count(); ++i)
        set.gpos_kerning[i] = uint8_t(set.kinds[i] == kMainKind ? main_opentype : second_opentype);
}

// Adds an entry that exists as a fallback of `kind`; `log_prefix` and the error are
// logged at `level` when it cannot be read or added.
void add_entry(text::FontSet& set, const std::optional<Entry>& entry, uint8_t kind, std::string_view log_prefix,
               log::Level level) {
    if (!entry) return;
    // A read error is turned into the same result type as a failed add, so one log line serves
    // both.
    const Result<void> added =
        entry->readable() ? set.add_fallback_font(*entry->bytes, kind) : Result<void>(std::unexpected(entry->bytes.error()));
    if (!added) OSTREL_LOG(level, kMessageFontsLog, "{}: {:#}", log_prefix, added.error());
}

void add_system_fallbacks(text::FontSet& set, const std::vector<std::vector<uint8_t>>& fallbacks,
                          std::string_view message) {
    // The kind is the number of fonts in the set before the add, capped at 255 to fit the byte:
    // with three fonts present, the next fallback takes kind 3. A font that fails is skipped and
    // the loop goes on.
    for (const auto& bytes : fallbacks)
        if (auto added = set.add_fallback_font(bytes, uint8_t(std::min<size_t>(set.font_count(), 0xFF))); !added)
            LOG_DEBUG(kMessageFontsLog, "{}: {:#}", message, added.error());
}

void set_bitmap_font(text::FontSet& set, render::Renderer& renderer, const std::optional<std::vector<uint8_t>>& bffnt) {
    if (!bffnt) return;
    if (auto installed = set.set_bitmap_font(renderer, *bffnt); !installed)
        LOG_WARN(kMessageFontsLog, "exfont: {:#}", installed.error());
}

void mark_custom(text::FontSet& set, const assets::HostFont& host) {
    set.custom_primary = 1;
    set.custom_forced = host.force ? 1 : 0;
}

}  // namespace

std::string refused_font_error(const std::string& path) {
    return fmt::format("{}: the console font engine refuses this font format when it loads TrueType fonts (load_ttf); "
                       "the game cannot go on",
                       path);
}

std::optional<std::string> find_refused_font(const assets::AssetStore& store) {
    // Missing and unreadable entries are passed over here; load_message_fonts deals with them when
    // it reads the entries itself.
    for (const std::string_view suffix : {kMainEntry, kSecondEntry, kBubbleEntry}) {
        const auto entry = read_entry(store, suffix);
        if (entry && entry->readable() && itype::outline_font_is_refused(*entry->bytes)) return entry->path;
    }
    return std::nullopt;
}

Result<MessageFonts> load_message_fonts(const assets::AssetStore& store, render::Renderer& renderer) {
    // Read once and used for both sets; it stays empty when the file cannot be read, and
    // set_bitmap_font then does nothing.
    std::optional<std::vector<uint8_t>> bffnt;
    {
        auto path = store.resolve_data_path(kBitmapFont);
        auto bytes = path ? assets::read_whole_file(*path) : Result<std::vector<uint8_t>>(std::unexpected(path.error()));
        if (bytes)
            bffnt = std::move(*bytes);
        else
            LOG_WARN(kMessageFontsLog, "exfont: {}", bytes.error());
    }
    // Comes before any set is built, so a refused second or bubble entry also ends the load,
    // although an unreadable one would only be logged.
    if (const auto refused = find_refused_font(store)) return fail("{}", refused_font_error(*refused));

    const auto main = read_entry(store, kMainEntry);
    if (!main) return fail("no font in {}", assets::language_code_or_ja(store.language));
    if (!main->readable()) return std::unexpected(Error(main->bytes.error()).add_context(fmt::format("reading {}", main->path)));
    const std::vector<uint8_t>& main_bytes = *main->bytes;
    const auto second = read_entry(store, kSecondEntry);
    const auto bubble = read_entry(store, kBubbleEntry);
    // Judged by file name alone, so an unreadable entry still counts; a missing second entry gives
    // false.
    const bool main_opentype = is_opentype_name(main), second_opentype = is_opentype_name(second);
    const auto host = assets::read_host_fallback_font(store.title_tables.settings.font_container);
    const auto fallbacks = assets::collect_fallback_fonts(store.title_tables.settings.font_container);

    // ---- the main set
    std::optional<text::FontSet> set;
    // A host font that parses becomes the primary and the game's main font its first fallback. One
    // that does not parse leaves `set` empty, and the game font takes over below.
    if (host) {
        if (auto custom = text::FontSet::from_font_file(host->bytes)) {
            set = std::move(*custom);
            mark_custom(*set, *host);
            if (auto added = set->add_fallback_font(main_bytes, kMainKind); !added)
                LOG_WARN(kMessageFontsLog, "game primary font fallback: {:#}", added.error());
        } else {
            LOG_WARN(kMessageFontsLog, "custom font failed to parse ({:#}); using game font", custom.error());
        }
    }
    // Reached without a usable host font; here a parse failure of the main entry ends the whole
    // load.
    if (!set) set = TRY(text::FontSet::from_font_file(main_bytes).context("{}", main->path));
    set_bitmap_font(*set, renderer, bffnt);
    // The test is needed although add_entry makes it too, because the log prefix reads
    // second->path before the call.
    if (second) add_entry(*set, second, kSecondKind, fmt::format("font {}", second->path), log::Level::Warn);
    if (bubble) add_entry(*set, bubble, kBubbleKind, fmt::format("font {}", bubble->path), log::Level::Warn);
    add_system_fallbacks(*set, fallbacks, "fallback font skipped");
    set_positioning(*set, main_opentype, second_opentype);
    MessageFonts fonts{std::move(*set), std::nullopt};

    // ---- the bubble set
    if (!bubble) {
        // Without a bubble entry the first title goes on with the main set alone.
        if (!is_second_title()) {
            LOG_WARN(kMessageFontsLog, "no bubble font");
            return fonts;
        }
        // The second title draws its bubbles with the system font chain.
        auto chain = text::load_font_with_fallbacks(store.load_font_chain());
        if (!chain) {
            LOG_WARN(kMessageFontsLog, "bubble font: {:#}", chain.error());
            return fonts;
        }
        // This set gets the bitmap font only: its positioning flags and custom marks stay as the
        // chain loader left them.
        set_bitmap_font(*chain, renderer, bffnt);
        fonts.bubble = std::move(*chain);
        return fonts;
    }
    if (!bubble->readable()) {
        LOG_WARN(kMessageFontsLog, "bubble font: {:#}", Error(bubble->bytes.error()).add_context(fmt::format("reading {}", bubble->path)));
        return fonts;
    }
    std::optional<text::FontSet> bubble_set;
    bool custom_first = false;
    if (host) {
        // A parse failure is not logged here, since the main set has already warned about the same
        // bytes.
        if (auto custom = text::FontSet::from_font_file(host->bytes)) {
            bubble_set = std::move(*custom);
            custom_first = true;
        }
    }
    if (custom_first) {
        // The host font is already the primary, so a bubble entry that cannot be added is logged
        // as an error but the set is still used.
        add_entry(*bubble_set, bubble, kBubbleKind, "bubble game font fallback", log::Level::Error);
    } else {
        // Here the bubble entry is the primary, so without it there is no set to build on and only
        // the main set is returned.
        auto own = text::FontSet::from_font_file(*bubble->bytes);
        if (!own) {
            LOG_ERROR(kMessageFontsLog, "bubble font: {:#}", Error(own.error()).add_context(bubble->path));
            return fonts;
        }
        bubble_set = std::move(*own);
        // Slot 0 must carry the bubble kind, or set_positioning could take it for the main entry
        // and give it that entry's flag.
        bubble_set->kinds[0] = kBubbleKind;
    }
    // The main and second entries follow the bubble font, ahead of the system fallbacks; add_entry
    // passes over a missing second entry.
    add_entry(*bubble_set, main, kMainKind, "bubble game font fallback", log::Level::Warn);
    add_entry(*bubble_set, second, kSecondKind, "bubble game font fallback", log::Level::Warn);
    add_system_fallbacks(*bubble_set, fallbacks, "bubble fallback font skipped");
    set_positioning(*bubble_set, main_opentype, second_opentype);
    // custom_first is set only inside the host branch, so `host` holds a value here.
    if (custom_first) mark_custom(*bubble_set, *host);
    set_bitmap_font(*bubble_set, renderer, bffnt);
    fonts.bubble = std::move(*bubble_set);
    return fonts;
}

}  // namespace ostrel::game
