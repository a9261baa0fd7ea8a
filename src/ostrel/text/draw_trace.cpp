/*
 * Keeps a per-thread pointer to a drawing trace and the helpers that fill it. A text's ink box
 * starts inverted, grows with each glyph quad, and is then stored with the text; parts are stored
 * with their boxes.
 */
#include "text/draw_trace.hpp"

#include <algorithm>
#include <limits>

namespace ostrel::text {

DrawTrace*& draw_trace_slot() {
    thread_local DrawTrace* trace = nullptr;
    return trace;
}

DrawTrace::Box TracedInk::empty() {
    // Inverted infinities let the first point set every side, and leave x0 > x1 if no glyph is
    // added.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return {kInf, kInf, -kInf, -kInf};
}

void TracedInk::add(const render::DrawItem& quad) {
    for (const render::Point& p : quad.corners) {
        box.x0 = std::min(box.x0, p[0]);
        box.y0 = std::min(box.y0, p[1]);
        box.x1 = std::max(box.x1, p[0]);
        box.y1 = std::max(box.y1, p[1]);
    }
}

void TracedInk::add(const render::DrawItem& quad, float top, float bottom) {
    if (!(bottom > top)) return;  // a cell with no inked row
    for (const render::Point& p : quad.corners) {
        box.x0 = std::min(box.x0, p[0]);
        box.x1 = std::max(box.x1, p[0]);
    }
    box.y0 = std::min(box.y0, top);
    box.y1 = std::max(box.y1, bottom);
}

void draw_trace_text(DrawTrace& trace, std::string_view text, const DrawTrace::Box& ink, const render::Color& colour,
                     bool bordered) {
    // The part count is read at this moment, so texts and parts must be recorded in drawing order.
    trace.texts.push_back({std::string(text), ink, colour, bordered, trace.parts.size()});
}

void draw_trace_part(DrawTrace& trace, std::string_view name, float x, float y, float width, float height) {
    trace.parts.push_back({std::string(name), {x, y, x + width, y + height}});
}

}  // namespace ostrel::text
