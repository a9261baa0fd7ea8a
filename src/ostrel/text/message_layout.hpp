#pragma once
// Message layout: a message's tokens laid out in a box as placed glyphs, with line and
// page breaks, tabs, style commands, ruby, icon cells and span boxes.

#include <cstdint>
#include <span>
#include <vector>

#include "text/font_set.hpp"
#include "text/laid_glyph.hpp"
#include "text/markup.hpp"

namespace ostrel::text {

LayoutEnd layout_message(const FontQueries& fonts, const LayoutBox& box, std::span<const MarkupToken> tokens,
                         uint64_t first_sequence, float start_x, float start_y, float continue_x,
                         std::vector<LaidGlyph>& glyphs, uint8_t initial_font_kind);
// The gap that follows the last visible character of tokens[0..count).
float trailing_gap(std::span<const MarkupToken> tokens, size_t count, float gap);
// The gap after a character: shortened after half-width ones (mode 0 the full test,
// otherwise ASCII).
float half_width_gap(char32_t c, uint8_t mode, float gap);
// The ruby size factor of the running title and text language.
float ruby_factor();

}  // namespace ostrel::text
