/*
 * Lays a text out in one pass: an outer loop cuts it at the marks, an inner one wraps and draws
 * each piece, and one line counter runs through both.
 */
#include "ui/draw/wrapped_text.hpp"

#include <algorithm>
#include <string>

namespace ostrel::ui {

void draw_wrapped_text_lines(text::FontSet& font, float outline, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items, float x, float base_y, float step,
                             std::string_view text, const render::Color& colour, float y_offset, float width,
                             bool english, text::TextDrawScratch& scratch) {
    float line = 0;
    for (size_t start = 0;;) {
        // Without a further mark, find gives npos, which min turns into the text's end, and that
        // ends the loop. A mark at the very end leaves one last empty piece.
        const size_t end = std::min(text.find('^', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        for (const std::string& wrapped : text::wrap_text_lines(font, piece, kWrappedGlyphSize, outline, 3 * width)) {
            text::draw_text(font, renderer, items, wrapped, kWrappedGlyphSize, outline, x, base_y + y_offset + line * step,
                            colour, false, 0, english, scratch);
            line += 1;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
}

}  // namespace ostrel::ui
