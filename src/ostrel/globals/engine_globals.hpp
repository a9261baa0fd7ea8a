#pragma once
// Process-wide engine settings: the title variant flags, languages, the save folder,
// the host's font choices, the message-font line metrics, the copy text and the
// save-write counter. The session sets them while it builds the engine; every
// subsystem reads them. The two resets below return them to their defaults. Paths
// are the file system's bytes, as the host hands them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "globals/language_variant.hpp"

namespace ostrel {

// "ja", "en", "zc", "zt"; empty for other values.
const char* language_code(uint64_t language);

// Sets both title flags; returns whether the variant is the second title.
bool set_title_variant(TitleVariant variant);
bool is_multi_language_edition();
bool is_second_title();

// The text language lives with the text settings (linebreak/text_globals.hpp);
// these forward to it so both names reach the one value.
uint64_t current_language();
void set_current_language(uint64_t language);

Language default_language_for_variant(TitleVariant variant);
// The system locale (the platform's locale properties, here LC_ALL / LANG), lower-cased
// with "_" turned into "-"; tests may override it.
std::string system_locale();
void set_system_locale_override(std::optional<std::string> locale);
Language language_for_locale(std::string locale);

void set_default_language(Language language);
Language default_language();
void set_language_override(Language language);
void clear_language_override();
std::optional<Language> language_override();

void set_savedata_root(std::optional<std::string> path);
std::optional<std::string> savedata_root();

struct CustomFont {
    std::string path;
    uint8_t policy = 0;  // 1 force, 0 normal
};
void set_custom_font(std::optional<std::string> path, uint8_t policy);
std::optional<CustomFont> custom_font();

void set_system_font_paths(std::vector<std::string> paths);
std::vector<std::string> system_font_paths();

void set_fan_translation_mode(bool on);
uint8_t fan_translation_mode();

// The message fonts' line metrics in pixels at size 40.
struct FontMetricGlobals {
    uint64_t message_font_ascent = 41;
    uint64_t message_font_top = 41;
    uint64_t bubble_font_ascent = 41;
    uint64_t primary_font_top = 41;
    uint64_t bubble_font_height = 50;
    uint64_t message_font_height = 50;
};
FontMetricGlobals font_metric_globals();
void set_font_metric_globals(const FontMetricGlobals& metrics);

uint64_t savedata_write_count();
void increment_savedata_write_count();
void reset_savedata_write_count();

// The host's copy text as it is stored: the reset empties it with this; messages go
// through the game's `set_copy_text`, which keeps the old text for an empty one.
void replace_copy_text(std::string text);
std::string copy_text_snapshot();
// How many times the copy text was replaced: a reader that kept the count knows,
// without the lock or a copy, that the text is the one it read.
uint64_t copy_text_changes();

// Folders searched, in order, for the engine's title resource files (the host's
// modification folder, the game's data folder, then the built-in resource folder).
void set_resource_search_path(std::vector<std::string> folders);
std::vector<std::string> resource_search_path();

// Returns the engine's own globals to their defaults. The host's text choices (text
// scale, custom font, system font list) are kept: the host makes them when it creates
// the session, before the engine starts with this reset.
void reset_engine_globals();
// Returns the host's text choices to their defaults, for the end of a session.
void reset_host_text_settings();

}  // namespace ostrel
