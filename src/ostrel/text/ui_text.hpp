#pragma once
// UI text: short strings drawn, measured and wrapped in one line at the global text
// scale, with the message text's cell rules (fixed cells for Japanese and Chinese,
// font advances for English, one stretched piece for dash runs, right-to-left shaping).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/types.hpp"
#include "text/font_set.hpp"

namespace ostrel::text {

// The cell advance (x) and the font size (y) before the text scale.
struct TextSizePair {
    float x = 0.0f;
    float y = 0.0f;
};

// Draws `text` from (x, y) (y the baseline) and returns its width. Records from the
// glyph cache and from the bitmap font are appended as two groups.
float draw_text(FontSet& fonts, render::Renderer& renderer, std::vector<render::DrawItem>& out, std::string_view text,
                TextSizePair size, float gap, float x, float y, const render::Color& colour, bool bordered,
                uint32_t border_index, bool proportional);

// Storage that draw_text reuses from call to call, so that a caller drawing the same
// texts every frame allocates nothing once warm.
struct TextDrawScratch {
    std::vector<char32_t> code_points;
    std::vector<uint8_t> mask;
    render::DrawLists groups;
};
// The same, with the caller's scratch.
float draw_text(FontSet& fonts, render::Renderer& renderer, std::vector<render::DrawItem>& out, std::string_view text,
                TextSizePair size, float gap, float x, float y, const render::Color& colour, bool bordered,
                uint32_t border_index, bool proportional, TextDrawScratch& scratch);
float text_width(const FontQueries& fonts, std::string_view text, TextSizePair size, float gap);
// The same, with the caller's scratch (its lists keep their capacity).
float text_width(const FontQueries& fonts, std::string_view text, TextSizePair size, float gap,
                 TextDrawScratch& scratch);
float text_width_proportional(const FontQueries& fonts, std::string_view text, TextSizePair size, bool proportional,
                              float gap);
// The same, with the caller's scratch.
float text_width_proportional(const FontQueries& fonts, std::string_view text, TextSizePair size, bool proportional,
                              float gap, TextDrawScratch& scratch);
// Lines that fit `max_width` (at least one; a character wider than it still makes a line).
std::vector<std::string> wrap_text_lines(const FontQueries& fonts, std::string_view text, TextSizePair size, float gap,
                                         float max_width);

}  // namespace ostrel::text
