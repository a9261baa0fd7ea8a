#pragma once
// The paragraph path of Japanese and Chinese messages: the tokens become the console's
// paragraph byte text, the paragraph breaker breaks it with the title's kinsoku rules,
// and its line starts are mapped back onto the units the message layout places.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/font_set.hpp"
#include "text/laid_glyph.hpp"
#include "text/markup.hpp"

namespace ostrel::text {

// A ruby pair whose base is cut by a line end.
struct RubySplit {
    std::string first_ruby;
    std::string second_ruby;
    uint64_t token_index = 0;
    uint64_t base_units = 0;
    uint64_t base_glyphs = 0;
    bool operator==(const RubySplit&) const = default;
};

struct GlyphRunBreaks {
    std::vector<uint8_t> unit_breaks;  // one per placed unit: 1 = a new line starts here
    std::vector<uint8_t> page_breaks;  // one per page break: 1 = it becomes a line break
    std::vector<RubySplit> splits;
    uint64_t page_breaks_as_lines = 0;
    uint8_t trailing_break = 0;
};

// What half_width_advance needs.
struct HalfWidthContext {
    const FontQueries& fonts;
    LayoutBox box;
    uint8_t request_kind = 0;
};

// A placement unit: its first byte in the paragraph text and the first byte of its last copy.
struct ParagraphUnit {
    size_t first = 0;
    size_t last_copy = 0;
    uint32_t copies = 1;
    char32_t character = 0;
    uint8_t line_unit = 0;  // a line-break or page-break unit
    uint8_t page_unit = 0;
};

std::optional<GlyphRunBreaks> layout_glyph_runs(const FontQueries& fonts, uint8_t message_font,
                                                const HalfWidthContext& context, const LayoutBox& box,
                                                std::span<const MarkupToken> tokens, float start_x, float continue_x);
// The same into `out`, whose storage (its splits' strings too) a caller keeps from call to
// call; false where the paragraph path does not apply (English, or no tables installed).
bool layout_glyph_runs(const FontQueries& fonts, uint8_t message_font, const HalfWidthContext& context,
                       const LayoutBox& box, std::span<const MarkupToken> tokens, float start_x, float continue_x,
                       GlyphRunBreaks& out);
// Appends one text to the paragraph text.
void emit_text_run(const FontQueries& fonts, std::string& text, bool& span_open, std::vector<ParagraphUnit>& units,
                   std::string_view run, bool ruby_base);
float half_width_advance(const HalfWidthContext& context, char32_t c);

}  // namespace ostrel::text
