#pragma once
// Text drawn as lines: '^' starts a new line and each piece is wrapped to a width, the
// lines one step apart (the flowchart panel's node title and description).

#include <string_view>
#include <vector>

#include "render/types.hpp"
#include "text/ui_text.hpp"

namespace ostrel::ui {

// The glyph size of wrapped lines: cell advance and font size.
inline constexpr text::TextSizePair kWrappedGlyphSize{24.0f, 24.888887f};

// Splits `text` at '^', wraps each piece to lines no wider than 3 x `width` pixels at
// kWrappedGlyphSize with the outline value as the gap, and draws line n (counted over
// every piece) at (x, base_y + y_offset + n x step). `english` draws in English text mode.
void draw_wrapped_text_lines(text::FontSet& font, float outline, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items, float x, float base_y, float step,
                             std::string_view text, const render::Color& colour, float y_offset, float width,
                             bool english, text::TextDrawScratch& scratch);

}  // namespace ostrel::ui
