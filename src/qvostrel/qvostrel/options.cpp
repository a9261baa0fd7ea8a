/*
 * Turns the texts a host supplies into settings, at creation through one JSON document and later
 * through key and value pairs. The word parsers are shared by both routes, so a word such as "4k"
 * gives the same scale in either. At creation the options are first read into a plain struct and
 * the process-wide font and text settings are applied in a separate step, which leaves a refused
 * create without effect on them. A running session is changed through set_option, which takes the
 * handle's lock for session calls and for the font and scale fields kept in the handle. Refusals
 * return -1 and leave their reason in the process last error.
 */
#include "qvostrel/options.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "qvostrel/c_args.hpp"
#include "qvostrel/host_tables.hpp"
#include "globals/engine_globals.hpp"
#include "qvostrel/last_error.hpp"
#include "qvostrel/plugin_handle.hpp"
#include "qvostrel/session.hpp"
#include "linebreak/text_globals.hpp"
#include "qvostrel/worker.hpp"

namespace qvostrel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Trimming is done on valid UTF-8 only; other text is lowered as it stands. Such text can't equal
// one of the ASCII words it is compared with, so the parsers refuse it without a check of their
// own.
std::string lower_trimmed(std::string_view text) {
    return ostrel::ascii::lower(ostrel::utf8::is_valid(text) ? ostrel::utf8::trim(text) : text);
}

// A leading "+" is dropped when a digit or a point follows it, so a sign is never
// followed by another one; nullopt for any other text starting with "+".
std::optional<std::string_view> without_plus(std::string_view s) {
    // std::from_chars reads a minus sign but stops at a plus, so the plus has to go first: "+.5"
    // becomes ".5". A lone "+" is refused, because nothing is left after it.
    if (s.empty() || s.front() != '+') return s;
    s.remove_prefix(1);
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return std::nullopt;
    return s;
}

// The error_code overload makes a missing or unreadable path count as no file instead of throwing.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Unsigned is tested first because the JSON library also reports unsigned values as integers. The
// value is cut to its low 32 bits before the callers check their range: 4294967295 becomes -1 and
// 4294967297 becomes 1. A number with a fraction part, even 1.0, gives nullopt.
std::optional<int32_t> low_32_signed(const json& v) {
    if (v.is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(v.get<uint64_t>()));
    if (v.is_number_integer()) return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.get<int64_t>())));
    return std::nullopt;
}

// A refused set-option: the reason goes to the process last error.
int32_t refuse_option(std::string_view reason) {
    set_last_error_string(std::string(reason));
    return -1;
}

// A JSON number is true for any non-zero integer, while a string must be one of the flag words: 2
// is true but "2" is refused. Fractions, null, arrays and objects give nullopt, which leaves the
// caller's default in place.
std::optional<bool> json_flag(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<int64_t>() != 0;
    if (v.is_string()) return parse_flag_word(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

// Surrounding spaces are refused, so callers trim first. For float and double, from_chars also
// reads "inf" and "nan"; a caller that needs a finite number has to test for it.
template <typename T>
std::optional<T> parse_option_number(std::string_view text) {
    const auto s = without_plus(text);
    if (!s || s->empty()) return std::nullopt;
    T v{};
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
    // Both tests are needed. A value out of range, such as "3000000000" for int32_t, sets ec,
    // while "1.5" read as int32_t succeeds with 1 and is caught because end stops at the point.
    if (ec != std::errc() || end != s->data() + s->size()) return std::nullopt;
    return v;
}
// The template's body is in this source file, so other sources can link only against the types
// instantiated here. A new number type needs its own line.
template std::optional<int32_t> parse_option_number<int32_t>(std::string_view);
template std::optional<float> parse_option_number<float>(std::string_view);
template std::optional<double> parse_option_number<double>(std::string_view);

// Compares whole words and reads no numbers, so "+1", "01" and "2" are refused here although
// parse_bool_word reads the first two as 1.
std::optional<bool> parse_flag_word(std::string_view text) {
    const std::string s = lower_trimmed(text);
    if (s == "1" || s == "on" || s == "yes" || s == "true") return true;
    if (s == "0" || s == "no" || s == "off" || s == "false") return false;
    return std::nullopt;
}

std::optional<int32_t> parse_bool_word(std::string_view text) {
    const std::string s = lower_trimmed(text);
    if (auto n = parse_option_number<int32_t>(s)) {
        // A text that reads as a number is decided here and not tried as a word: "-1" means
        // automatic, "2" is refused.
        if (*n >= -1 && *n <= 1) return *n;
        return std::nullopt;
    }
    if (s == "on" || s == "yes" || s == "true" || s == "enabled") return 1;
    if (s == "no" || s == "off" || s == "false" || s == "disabled") return 0;
    if (s == "auto" || s == "automatic") return -1;
    return std::nullopt;
}

std::optional<double> parse_render_resolution(std::string_view text) {
    const std::string trimmed(ostrel::utf8::is_valid(text) ? ostrel::utf8::trim(text) : text);
    // A positive finite number is clamped, so "4" gives 2.0 and "0.25" gives 0.5. Zero, negative
    // and infinite values fall through to the words, match none and are refused. "1080p" gets to
    // the words because the number reader demands that the whole text be a number.
    if (auto v = parse_option_number<double>(trimmed); v && *v > 0.0 && std::isfinite(*v))
        return std::clamp(*v, 0.5, 2.0);
    const std::string s = lower_trimmed(trimmed);
    if (s == "1x" || s == "standard" || s == "1080p") return 1.0;
    // The words have fixed factors of their own: "0.67x" gives 0.6667, whereas the plain number
    // "0.67" stays 0.67.
    if (s == "720p" || s == "half" || s == "0.67x") return 0.6667;
    if (s == "high" || s == "1440p" || s == "1.33x") return 1.3333;
    if (s == "2x" || s == "4k" || s == "2160p" || s == "ultra" || s == "native" || s == "retina") return 2.0;
    return std::nullopt;
}

// Accepts a code from -1 to 3 or a word from the table. Underscores become hyphens first, so
// "zh_CN" is looked up as "zh-cn" and gives 2. Words must match as a whole: "en-us" is listed, but
// another region such as "en-gb" is refused and doesn't fall back to "en".
std::optional<int32_t> normalize_language_code(std::string_view text) {
    std::string s = lower_trimmed(text);
    for (char& c : s)
        if (c == '_') c = '-';
    if (auto n = parse_option_number<int32_t>(s)) {
        if (*n >= -1 && *n <= 3) return *n;
        return std::nullopt;
    }
    struct Word {
        int32_t code;
        std::string_view word;
    };
    static constexpr Word kWords[] = {
        {0, "ja"},          {0, "jp"},       {0, "japanese"},   {1, "en"},      {1, "en-us"},   {1, "english"},
        {2, "zc"},          {2, "sc"},       {2, "chs"},        {2, "zh-cn"},   {2, "zh-hans"}, {2, "simplified"},
        {3, "zt"},          {3, "tc"},       {3, "cht"},        {3, "zh-tw"},   {3, "zh-hk"},   {3, "zh-hant"},
        {3, "traditional"}, {-1, "auto"},    {-1, "default"},   {-1, "automatic"},
    };
    for (const Word& w : kWords)
        if (s == w.word) return w.code;
    return std::nullopt;
}

std::optional<std::string> check_start_scene(std::string_view text) {
    if (!ostrel::utf8::is_valid(text)) return std::nullopt;
    const std::string_view trimmed = ostrel::utf8::trim(text);
    if (trimmed.empty()) return std::nullopt;
    // The checks run on a lower-case copy so that "TITLE.MRG" is refused like "title.mrg"; the
    // text returned keeps its own case.
    const std::string lower = lower_trimmed(trimmed);
    if (lower.find('/') != std::string::npos || lower.find('\\') != std::string::npos || lower == "allscr.mrg")
        return std::nullopt;
    for (std::string_view ext : {".mrg", ".nam", ".hed", ".bfsar", ".opus", ".mp4", ".bfttf", ".bffnt"})
        if (lower.ends_with(ext)) return std::nullopt;
    // The name is later handed on as a C string, which a NUL would cut short.
    if (trimmed.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(trimmed);
}

bool font_policy_forces(std::string_view text) {
    const std::string s = lower_trimmed(text);
    return s == "force" || s == "forceall" || s == "force_all";
}

// Each setting is read on its own: a value of the wrong type or range leaves that one default and
// the other keys still apply. Only a text that is unusable as a whole sets ignored_because.
CreateOptions read_create_options(const char* options_json) {
    CreateOptions o;
    if (options_json == nullptr) return o;
    const std::string_view text(options_json);
    if (text.empty()) return o;
    // Options that cannot be read leave every default, as if none were given; the
    // reason is kept so that the host can see why its options had no effect.
    if (!ostrel::utf8::is_valid(text)) {
        o.ignored_because = "options_json ignored: not valid UTF-8";
        return o;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        o.ignored_because = fmt::format("options_json ignored: {}", e.what());
        return o;
    }
    if (!doc.is_object()) {
        o.ignored_because = "options_json ignored: not a JSON object";
        return o;
    }
    // Keys are looked up only through the shared table, which hosts list and check.
    auto find = [&](CreateOptionKey key) -> const json* {
        // The pointer leads into doc and stays valid as long as doc lives unchanged. Null means
        // the key is absent; a key holding JSON null gives a real pointer, and the type tests that
        // follow turn it away.
        auto it = doc.find(create_option_name(key));
        return it == doc.end() ? nullptr : &*it;
    };
    if (const json* v = find(CreateOptionKey::Language)) {
        std::optional<int32_t> code;
        if (v->is_string()) code = normalize_language_code(v->get_ref<const std::string&>());
        else if (auto n = low_32_signed(*v); n && *n >= -1 && *n <= 3) code = n;
        if (code) o.language = *code;
    }
    // The scale has three sources in order of rank. A usable BackingScale wins; otherwise
    // RenderResolution decides; RenderResolutionCamel is consulted only when RenderResolution is
    // absent. A BackingScale of 3 gives 2.0 after clamping, and one of 0 counts as not given.
    std::optional<double> scale;
    if (const json* v = find(CreateOptionKey::BackingScale)) {
        if (v->is_number()) {
            const double d = v->get<double>();
            if (d > 0.0 && std::isfinite(d)) scale = std::clamp(d, 0.5, 2.0);
        } else if (v->is_string()) {
            scale = parse_render_resolution(v->get_ref<const std::string&>());
        }
    }
    if (!scale) {
        if (const json* v = find(CreateOptionKey::RenderResolution)) {
            scale = v->is_string() ? parse_render_resolution(v->get_ref<const std::string&>()) : std::nullopt;
            // A RenderResolution that is present but not a readable string settles on 1.0 here, so
            // the camel-case key isn't consulted.
            if (!scale) scale = 1.0;
        } else if (const json* v2 = find(CreateOptionKey::RenderResolutionCamel); v2 && v2->is_string()) {
            scale = parse_render_resolution(v2->get_ref<const std::string&>());
        }
    }
    if (scale) o.render_scale = *scale;
    if (const json* v = find(CreateOptionKey::SkipIntro))
        if (auto f = json_flag(*v)) o.skip_intro = *f;
    if (const json* v = find(CreateOptionKey::SkipMovies))
        if (auto f = json_flag(*v)) o.skip_movies = *f;
    if (const json* v = find(CreateOptionKey::Corvaline)) {
        std::optional<int32_t> mode;
        // The JSON type picks the reader: true gives 1, an integer must lie between -1 and 1, and
        // a string goes through parse_bool_word. Anything else, such as 5, keeps the default -1.
        if (v->is_boolean()) mode = v->get<bool>() ? 1 : 0;
        else if (auto n = low_32_signed(*v); n && *n >= -1 && *n <= 1) mode = n;
        else if (v->is_string()) mode = parse_bool_word(v->get_ref<const std::string&>());
        if (mode) o.corvaline_mode = *mode;
    }
    if (const json* v = find(CreateOptionKey::ModRoot); v && v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        // JSON strings can carry a NUL through an escape. The path is later passed as a C string,
        // so one with a NUL is dropped here rather than shortened to another folder.
        if (s.find('\0') == std::string::npos) o.mod_root = s;
    }
    if (const json* v = find(CreateOptionKey::CustomFontPath); v && v->is_string())
        o.custom_font_path = std::string(ostrel::utf8::trim(v->get_ref<const std::string&>()));
    if (const json* v = find(CreateOptionKey::CustomFontPolicy); v && v->is_string())
        o.font_force = font_policy_forces(v->get_ref<const std::string&>());
    if (const json* v = find(CreateOptionKey::StartScene); v && v->is_string())
        o.start_scene = check_start_scene(v->get_ref<const std::string&>());
    return o;
}

// The order of the result is the order of preference in which candidates are offered: font folder,
// sibling folder, system paths. A null, empty or non-UTF-8 font_root skips the first two and still
// yields the system fonts that exist.
std::vector<std::string> discover_fallback_fonts(const char* font_root) {
    std::vector<fs::path> found;
    auto offer = [&](const fs::path& p) {
        if (!is_file(p)) return;
        // Duplicates are found by comparing normalized spelling, without asking the file system,
        // so two links to one file are both kept. The list stores the path as it was offered.
        const fs::path normal = p.lexically_normal();
        for (const auto& q : found)
            if (q.lexically_normal() == normal) return;
        found.push_back(p);
    };
    if (font_root != nullptr && *font_root != '\0' && ostrel::utf8::is_valid(font_root)) {
        const fs::path root(font_root);
        for (std::string_view name : kFontRootFiles) offer(root / name);
        fs::path norm = root.lexically_normal();
        // "/a/fonts/" has an empty file name and its parent is "/a/fonts". Without this step the
        // sibling would be sought in "/a/fonts/translation" instead of "/a/translation".
        if (norm.filename().empty() && norm.has_parent_path()) norm = norm.parent_path();  // a trailing slash
        // The file system root is its own parent and a bare relative name has none; neither has a
        // sibling folder to search.
        if (norm.has_parent_path() && norm.parent_path() != norm) {
            const fs::path t = norm.parent_path() / "translation";
            for (std::string_view name : kTranslationFontFiles) offer(t / name);
        }
    }
    for (const char* p : {"/system/fonts/NotoSansCJK-Regular.ttc", "/product/fonts/NotoSansCJK-Regular.ttc",
                          "/system_ext/fonts/NotoSansCJK-Regular.ttc", "/system/fonts/NotoSerifCJK-Regular.ttc",
                          "/system/fonts/Roboto-VF.ttf", "/system/fonts/RobotoStatic-Regular.ttf",
                          "/system/fonts/Roboto-Regular.ttf"})
        offer(p);
    std::vector<std::string> out;
    for (const auto& p : found) {
        std::string s = p.string();
        // set_fallback_fonts gives up the whole list at the first path it refuses, so unusable
        // paths are left out here.
        if (s.find('\0') != std::string::npos || !ostrel::utf8::is_valid(s)) continue;
        out.push_back(std::move(s));
    }
    return out;
}

// All or nothing: the list is installed after every path has passed, and a refused path leaves the
// earlier list in force. A null array or a count of 0 installs an empty list. Blank entries are
// skipped without an error.
int32_t set_fallback_fonts(const char* const* paths, uint64_t count) {
    try {
        clear_last_error();
        std::vector<std::string> list;
        if (paths != nullptr) {
            for (uint64_t i = 0; i < count; ++i) {
                auto converted = c_string_arg_to_string(paths[i]);
                if (!converted) {
                    set_last_error_string(converted.error().chain());
                    return -1;
                }
                if (!*converted) continue;
                if (!is_file(**converted)) {
                    set_last_error_string(fmt::format("fallback font file does not exist: {}", **converted));
                    return -1;
                }
                list.push_back(std::move(**converted));
            }
        }
        ostrel::set_system_font_paths(std::move(list));
        return 0;
    } catch (...) {
        record_panic();
        return -1;
    }
}

// A failure returns before the installed font is touched, so the earlier one stays. Exceptions
// aren't caught here; callers need a guard around the call. A policy other than 1 counts as 0.
int32_t apply_custom_font(const char* path, int32_t policy) {
    clear_last_error();
    auto converted = c_string_arg_to_string(path);
    if (!converted) {
        set_last_error_string(converted.error().chain());
        return -1;
    }
    if (!*converted) {
        ostrel::set_custom_font(std::nullopt, 0);
        return 0;
    }
    std::error_code ec;
    if (!fs::exists(**converted, ec)) {
        set_last_error_string(fmt::format("custom font file does not exist: {}", **converted));
        return -1;
    }
    ostrel::set_custom_font(fs::path(**converted), policy == 1 ? 1 : 0);
    return 0;
}

int32_t set_text_scale_guarded(float value) {
    try {
        ostrel::set_text_scale(value);
        return 0;
    } catch (...) {
        record_panic();
        return -1;
    }
}

// The process-wide font and text settings of a create, applied only once the session
// slot is taken. None of them makes the create fail; problems fall back to defaults.
void apply_create_settings(const std::vector<std::string>& fonts, const CreateOptions& options, float text_scale) {
    std::vector<const char*> font_ptrs;
    // The pointers borrow from fonts, which must stay unchanged until the call below returns.
    for (const auto& f : fonts) font_ptrs.push_back(f.c_str());
    (void)set_fallback_fonts(font_ptrs.data(), font_ptrs.size());
    if (!options.custom_font_path.empty()) {
        // When the wanted font can't be installed the custom font is removed, since a failed
        // apply_custom_font would leave one from an earlier session in place.
        if (options.custom_font_path.find('\0') == std::string::npos &&
            apply_custom_font(options.custom_font_path.c_str(), options.font_force ? 1 : 0) != 0)
            (void)apply_custom_font(nullptr, 0);
    } else {
        (void)apply_custom_font(nullptr, 0);
    }
    (void)set_text_scale_guarded(text_scale);
    // The steps above may have left a reason behind; clearing it keeps a successful create from
    // showing an error.
    clear_last_error();
}

// The one session operation per set-option key.
int32_t set_option(PluginHandle& h, const char* key_arg, const char* value_arg) {
    if (key_arg == nullptr) return refuse_option("set_option called with a NULL key");
    const std::string_view raw_key(key_arg);
    if (raw_key.empty() || !ostrel::utf8::is_valid(raw_key))
        return refuse_option("set_option key is empty or not valid UTF-8");
    const std::string key(ostrel::utf8::trim(raw_key));
    std::string value;
    // A null or non-UTF-8 value is treated as empty. Most keys then refuse it, but for
    // custom_font_path an empty value removes the font.
    if (value_arg != nullptr && ostrel::utf8::is_valid(value_arg)) value = value_arg;
    const std::string trimmed(ostrel::utf8::trim(value));
    auto under_lock = [&](auto&& body) { return locked<int32_t>(&h, -1, body); };
    auto refused = [&] { return refuse_option(fmt::format("option {} does not accept the value \"{}\"", key, value)); };

    if (key == "language" || key == "ostrel.language") {
        auto code = normalize_language_code(value);
        if (!code) return refused();
        return under_lock([&] { return Session::set_language(h.session, *code); });
    }
    if (key == "mute_audio") {
        // An unreadable word changes nothing and still returns 0. No lock is needed because the
        // flag is atomic.
        if (auto flag = parse_flag_word(value)) h.mute.store(*flag, std::memory_order_relaxed);
        return 0;
    }
    if (key == "text_scale") {
        const std::optional<float> v = parse_option_number<float>(trimmed);
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused too.
        if (!v || !(*v > 0.0f) || !std::isfinite(*v)) return refused();
        return set_text_scale_guarded(*v);
    }
    if (key == "skipMovies" || key == "skip_movies" || key == "ostrel.skipMovies") {
        auto flag = parse_flag_word(value);
        if (!flag) return refused();
        return under_lock([&] { return Session::set_skip_movies(h.session, *flag ? 1 : 0); });
    }
    if (key == "corvaline" || key == "ostrel.corvaline") {
        auto mode = parse_bool_word(value);
        if (!mode) return refused();
        // The automatic mode -1 is accepted but leaves the current mode as it is.
        if (*mode >= 0) ostrel::set_fan_translation_mode(*mode == 1);
        return 0;
    }
    if (key == "backing_scale" || key == "renderResolution" || key == "render_resolution" ||
        key == "ostrel.renderResolution") {
        auto factor = parse_render_resolution(value);
        if (!factor) return refused();
        return under_lock([&] {
            // The factor is kept in the handle because a later display mode change passes it to
            // the session again.
            h.render_scale = *factor;
            return Session::set_display_options(h.session, h.display_flag, *factor);
        });
    }
    if (key == "custom_font_path") {
        return under_lock([&] {
            // Stored before it is tried, so a later custom_font_policy call applies this same path
            // again, even if the file was missing this time.
            h.custom_font_path = trimmed;
            if (trimmed.find('\0') != std::string::npos) return refuse_option("custom font path contains a NUL byte");
            if (trimmed.empty()) return apply_custom_font(nullptr, 0);
            return apply_custom_font(trimmed.c_str(), static_cast<int32_t>(h.font_force));
        });
    }
    if (key == "custom_font_policy") {
        return under_lock([&] {
            h.font_force = font_policy_forces(value) ? 1 : 0;
            // Without a path the policy is just remembered, and takes effect when a path is set.
            if (h.custom_font_path.empty()) return int32_t{0};
            if (h.custom_font_path.find('\0') != std::string::npos)
                return refuse_option("custom font path contains a NUL byte");
            return apply_custom_font(h.custom_font_path.c_str(), static_cast<int32_t>(h.font_force));
        });
    }
    if (key == "text_layout_tracking") {
        auto flag = parse_flag_word(value);
        if (!flag) return refused();
        return under_lock([&] {
            Session::set_layout_tracking(h.session, *flag ? 1 : 0);
            return int32_t{0};
        });
    }
    // An unknown key is ignored and reported as success.
    return 0;
}

}  // namespace qvostrel
