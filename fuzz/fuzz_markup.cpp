// Script-text markup: never crash, always a well-formed token list.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/markup.hpp"

using ostrel::text::MarkupToken;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the title, language and icon column.
    const uint8_t mode = data[0];
    const ostrel::text::MarkupContext ctx{(mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0};
    const uint32_t column = (mode >> 3) & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto tokens = ostrel::text::parse_markup(text, column, ctx);
    bool span_open = false;
    bool previous_text = false;
    for (const MarkupToken& t : tokens) {
        const bool is_text = t.get_if<MarkupToken::Text>() != nullptr;
        if (is_text && previous_text) abort();  // runs are merged between other tokens
        previous_text = is_text;
        if (auto* run = t.get_if<MarkupToken::Text>(); run && run->text.empty()) abort();
        if (auto* cell = t.get_if<MarkupToken::IconCell>(); cell && cell->text.empty()) abort();
        if (auto* span = t.get_if<MarkupToken::FontSpan>()) {
            if ((span->edge == 1) == span_open) abort();  // edges alternate, opening first
            span_open = span->edge == 1;
        }
    }
    if (span_open) abort();

    (void)ostrel::text::markup_to_display_text(text, ctx);
    (void)ostrel::text::display_code_points(text, (mode & 4) != 0);
    return 0;
}
