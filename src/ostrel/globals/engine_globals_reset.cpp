// The reset and the text-language forwarders live apart from the plain settings so
// that code reading only those settings does not pull in the text module.
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"

namespace ostrel {

uint64_t current_language() { return text_language(); }
void set_current_language(uint64_t language) { set_text_language(static_cast<uint32_t>(language)); }

void reset_engine_globals() {
    set_title_variant(0);
    set_fan_translation_mode(false);
    set_savedata_root(std::nullopt);
    set_default_language(0);
    clear_language_override();
    reset_savedata_write_count();
    set_text_language(0);
    set_font_metric_globals(FontMetricGlobals{});
    replace_copy_text(std::string());
    set_resource_search_path({});
}

void reset_host_text_settings() {
    set_text_scale(1.0f);
    set_custom_font(std::nullopt, 0);
    set_system_font_paths({});
}

}  // namespace ostrel
