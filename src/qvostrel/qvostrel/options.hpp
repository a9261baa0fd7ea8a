#pragma once
// What the host says about a session: the create-time options, the option words and
// their parsers, and the process-wide font and text settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvostrel/qvostrel.h"

namespace qvostrel {

struct CreateOptions {
    int32_t language = -1;
    double render_scale = 1.0;
    bool skip_intro = false;
    bool skip_movies = false;
    int32_t corvaline_mode = -1;
    std::optional<std::string> mod_root;
    std::string custom_font_path;
    bool font_force = false;
    std::optional<std::string> start_scene;
    // Why a given options text was ignored as a whole (the session logs it once).
    std::optional<std::string> ignored_because;
};

// The one number reader of the option words: the whole text as a decimal number with
// at most one sign ("+1.5" and "-1" are read, "+-1", "++1" and "1x" refused). Defined
// for int32_t, float and double.
template <typename T>
std::optional<T> parse_option_number(std::string_view text);

// The option words. nullopt means the text is refused.
std::optional<bool> parse_flag_word(std::string_view text);
std::optional<int32_t> parse_bool_word(std::string_view text);  // 1, 0 or -1 (automatic)
std::optional<double> parse_render_resolution(std::string_view text);
std::optional<int32_t> normalize_language_code(std::string_view text);  // -1 .. 3
// A start scene kept out of file names and paths; nullopt when refused or blank.
std::optional<std::string> check_start_scene(std::string_view text);
// Whether a custom font policy word asks to force the font.
bool font_policy_forces(std::string_view text);

// Reads the JSON options text; anything unreadable keeps the defaults.
CreateOptions read_create_options(const char* options_json);

// The fallback font candidates: the host's font folder, its sibling "translation"
// folder and the system fonts, each an existing regular file, without duplicates.
std::vector<std::string> discover_fallback_fonts(const char* font_root);

// Installs the fallback font list; 0 or -1 (reason in the process last error).
int32_t set_fallback_fonts(const char* const* paths, uint64_t count);
// Installs (or, for a null or blank path, removes) the custom font; 0 or -1.
int32_t apply_custom_font(const char* path, int32_t policy);
// Sets the text scale; -1 with "qvostrel panic: {}" when that fails.
int32_t set_text_scale_guarded(float value);

// The process-wide font and text settings of a create, applied only once the session
// slot is taken. None of them makes the create fail; problems fall back to defaults.
void apply_create_settings(const std::vector<std::string>& fonts, const CreateOptions& options, float text_scale);

// The one session operation per set-option key; 0, or -1 with the reason in the
// process last error. Takes the handle's lock only around the session calls.
int32_t set_option(PluginHandle& h, const char* key, const char* value);

}  // namespace qvostrel
