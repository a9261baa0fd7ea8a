// The markup context of the running engine: the title flags and the text language.
// Kept apart from the parser so the parser links without the engine-wide settings.

#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "text/markup.hpp"

namespace ostrel::text {

MarkupContext current_markup_context() {
    return MarkupContext{is_second_title(), is_multi_language_edition(), text_language() == kLanguageEnglish};
}

std::vector<MarkupToken> parse_markup(std::string_view text, uint32_t icon_column) {
    return parse_markup(text, icon_column, current_markup_context());
}

std::string markup_to_display_text(std::string_view text) {
    return markup_to_display_text(text, current_markup_context());
}

}  // namespace ostrel::text
