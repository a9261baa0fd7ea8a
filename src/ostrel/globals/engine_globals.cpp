/*
 * Holds the process-wide engine state behind plain functions, so callers never touch the variables
 * themselves. Flags, codes, metrics and counters are atomics, while strings and lists sit behind a
 * lock of their own and are handed out as copies, which stay valid after a later set. The default
 * language is worked out in a chain: the title variant either fixes it or sends the system locale
 * through the locale parser. Storing that result, or an override of it, is left to the caller.
 */
#include "globals/engine_globals.hpp"

#include "base/ascii.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace ostrel {
namespace {

std::atomic<bool> g_multi_language{false};
std::atomic<bool> g_second_title{false};
std::atomic<uint8_t> g_fan_translation{0};
std::atomic<uint16_t> g_default_language{0};
// The value kNoLanguage stands for no override, which lets the optional setting fit in one atomic.
std::atomic<uint16_t> g_language_override{kNoLanguage};
std::atomic<uint64_t> g_save_writes{0};

// These starting values match the defaults of FontMetricGlobals, which the engine reset stores
// here. Change both together, or the metrics before and after a reset will differ.
struct Metrics {
    std::atomic<uint64_t> message_font_ascent{41}, message_font_top{41}, bubble_font_ascent{41},
        primary_font_top{41}, bubble_font_height{50}, message_font_height{50};
} g_metrics;

std::shared_mutex g_save_root_lock;
std::optional<std::string> g_save_root;
std::shared_mutex g_custom_font_lock;
std::optional<CustomFont> g_custom_font;
std::shared_mutex g_font_paths_lock;
std::vector<std::string> g_font_paths;
std::shared_mutex g_copy_text_lock;
std::string g_copy_text;
std::atomic<uint64_t> g_copy_text_changes{0};
std::shared_mutex g_resource_path_lock;
std::vector<std::string> g_resource_path;
std::mutex g_locale_lock;
std::optional<std::string> g_locale_override;

}  // namespace

const char* language_code(uint64_t language) {
    switch (language) {
        case 0: return "ja";
        case 1: return "en";
        case 2: return "zc";
        case 3: return "zt";
        default: return "";
    }
}

// Variant 0 clears both flags, as does any value above 2, so at most one flag is set by a call.
bool set_title_variant(TitleVariant variant) {
    g_multi_language.store(variant == 1, std::memory_order_relaxed);
    g_second_title.store(variant == 2, std::memory_order_relaxed);
    return variant == 2;
}
bool is_multi_language_edition() { return g_multi_language.load(std::memory_order_relaxed); }
bool is_second_title() { return g_second_title.load(std::memory_order_relaxed); }

// The platform's locale properties are not present here; the POSIX locale variables
// play their part ("ja_JP.UTF-8" reads as "ja_JP").
std::string system_locale() {
    {
        // The inner block releases the lock before the environment is read.
        std::lock_guard lock(g_locale_lock);
        // An override is returned exactly as given, without the suffix cut below.
        if (g_locale_override) return *g_locale_override;
    }
    // The order follows POSIX precedence, and a variable that is set but empty counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string s(v);
        // Without this cut, "zh_TW.UTF-8" would leave the subtag "tw.utf-8", which
        // language_for_locale does not match as Taiwan.
        size_t cut = s.find_first_of(".@");
        if (cut != std::string::npos) s.resize(cut);
        // "C.UTF-8" has already become "C" here. The search ends at this point, so LC_ALL=C hides
        // a LANG of ja_JP, and the empty result later reads as English.
        if (s == "C" || s == "POSIX") return "";
        return s;
    }
    return "";
}

void set_system_locale_override(std::optional<std::string> locale) {
    std::lock_guard lock(g_locale_lock);
    g_locale_override = std::move(locale);
}

Language language_for_locale(std::string locale) {
    // Case and separator are evened out here, so "zh_Hant_TW" is compared as "zh-hant-tw".
    locale = ascii::lower(locale);
    for (char& c : locale)
        if (c == '_') c = '-';
    size_t dash = locale.find('-');
    // Without a dash, find gives npos and the whole string becomes the primary tag.
    std::string primary = locale.substr(0, dash);
    // An empty locale ends here too, as does a three-letter tag such as "jpn".
    if (primary.size() != 2) return kLanguageEnglish;
    if (primary == "ja") return kLanguageJapanese;
    if (primary == "zh") {
        // Looks at each subtag in turn until one means traditional script. A bare "zh" skips the
        // loop and "zh-cn" runs out of subtags, so both give simplified.
        while (dash != std::string::npos) {
            size_t next = locale.find('-', dash + 1);
            // For "zh-hant-tw" the dashes are at 2 and 7, so the length is 7 - 2 - 1 = 4, giving
            // "hant".
            std::string sub = locale.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
            if (sub == "tw" || sub == "hk" || sub == "mo" || sub == "hant") return kLanguageTraditionalChinese;
            dash = next;
        }
        return kLanguageSimplifiedChinese;
    }
    return kLanguageEnglish;
}

// The first title's Japanese edition ignores the system locale.
Language default_language_for_variant(TitleVariant variant) {
    if (variant == 0) return kLanguageJapanese;
    return language_for_locale(system_locale());
}

void set_default_language(Language language) { g_default_language.store(language, std::memory_order_relaxed); }
Language default_language() { return g_default_language.load(std::memory_order_relaxed); }
void set_language_override(Language language) { g_language_override.store(language, std::memory_order_relaxed); }
void clear_language_override() { g_language_override.store(kNoLanguage, std::memory_order_relaxed); }
std::optional<Language> language_override() {
    // A single load serves both the test and the result, so a clear on another thread in between
    // cannot make this return kNoLanguage as a language.
    uint16_t v = g_language_override.load(std::memory_order_relaxed);
    if (v == kNoLanguage) return std::nullopt;
    return v;
}

void set_savedata_root(std::optional<std::string> path) {
    std::unique_lock lock(g_save_root_lock);
    g_save_root = std::move(path);
}
std::optional<std::string> savedata_root() {
    std::shared_lock lock(g_save_root_lock);
    return g_save_root;
}

// Without a path the policy is dropped, since there is no font for it to apply to.
void set_custom_font(std::optional<std::string> path, uint8_t policy) {
    std::unique_lock lock(g_custom_font_lock);
    if (path)
        g_custom_font = CustomFont{std::move(*path), policy};
    else
        g_custom_font.reset();
}
std::optional<CustomFont> custom_font() {
    std::shared_lock lock(g_custom_font_lock);
    return g_custom_font;
}

void set_system_font_paths(std::vector<std::string> paths) {
    std::unique_lock lock(g_font_paths_lock);
    g_font_paths = std::move(paths);
}
std::vector<std::string> system_font_paths() {
    std::shared_lock lock(g_font_paths_lock);
    return g_font_paths;
}

void set_fan_translation_mode(bool on) { g_fan_translation.store(on ? 1 : 0, std::memory_order_relaxed); }
uint8_t fan_translation_mode() { return g_fan_translation.load(std::memory_order_relaxed); }

FontMetricGlobals font_metric_globals() {
    FontMetricGlobals m;
    m.message_font_ascent = g_metrics.message_font_ascent.load(std::memory_order_relaxed);
    m.message_font_top = g_metrics.message_font_top.load(std::memory_order_relaxed);
    m.bubble_font_ascent = g_metrics.bubble_font_ascent.load(std::memory_order_relaxed);
    m.primary_font_top = g_metrics.primary_font_top.load(std::memory_order_relaxed);
    m.bubble_font_height = g_metrics.bubble_font_height.load(std::memory_order_relaxed);
    m.message_font_height = g_metrics.message_font_height.load(std::memory_order_relaxed);
    return m;
}
void set_font_metric_globals(const FontMetricGlobals& m) {
    g_metrics.message_font_ascent.store(m.message_font_ascent, std::memory_order_relaxed);
    g_metrics.message_font_top.store(m.message_font_top, std::memory_order_relaxed);
    g_metrics.bubble_font_ascent.store(m.bubble_font_ascent, std::memory_order_relaxed);
    g_metrics.primary_font_top.store(m.primary_font_top, std::memory_order_relaxed);
    // Both heights are kept at 1 or more. The values are unsigned, so only 0 is raised; ascents
    // and tops are stored as given.
    g_metrics.bubble_font_height.store(m.bubble_font_height < 1 ? 1 : m.bubble_font_height, std::memory_order_relaxed);
    g_metrics.message_font_height.store(m.message_font_height < 1 ? 1 : m.message_font_height,
                                        std::memory_order_relaxed);
}

uint64_t savedata_write_count() { return g_save_writes.load(std::memory_order_relaxed); }
// The atomic add keeps every increment when several threads count at once.
void increment_savedata_write_count() { g_save_writes.fetch_add(1, std::memory_order_relaxed); }
void reset_savedata_write_count() { g_save_writes.store(0, std::memory_order_relaxed); }

void replace_copy_text(std::string text) {
    std::unique_lock lock(g_copy_text_lock);
    g_copy_text = std::move(text);
    // Counted with the text in place: a reader that sees the count reads this text or a later one.
    g_copy_text_changes.fetch_add(1, std::memory_order_release);
}
// The acquire pairs with the release in replace_copy_text. Read this count before taking the
// snapshot: in the opposite order, old text could be remembered under a newer count and the change
// would be missed.
uint64_t copy_text_changes() { return g_copy_text_changes.load(std::memory_order_acquire); }
std::string copy_text_snapshot() {
    std::shared_lock lock(g_copy_text_lock);
    return g_copy_text;
}

// Replaces the whole list and keeps the order given, which is the search order.
void set_resource_search_path(std::vector<std::string> folders) {
    std::unique_lock lock(g_resource_path_lock);
    g_resource_path = std::move(folders);
}
std::vector<std::string> resource_search_path() {
    std::shared_lock lock(g_resource_path_lock);
    return g_resource_path;
}

}  // namespace ostrel
