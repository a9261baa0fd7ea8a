#include "text/draw_trace.hpp"

#include <algorithm>
#include <limits>

namespace ostrel::text {

DrawTrace*& draw_trace_slot() {
    thread_local DrawTrace* trace = nullptr;
    return trace;
}

void draw_trace_text(DrawTrace& trace, std::string_view text, const std::vector<render::DrawItem>& items,
                     size_t first, const render::Color& colour, bool bordered) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    DrawTrace::Box box{kInf, kInf, -kInf, -kInf};
    for (size_t i = first; i < items.size(); ++i)
        for (const render::Point& p : items[i].corners) {
            box.x0 = std::min(box.x0, p[0]);
            box.y0 = std::min(box.y0, p[1]);
            box.x1 = std::max(box.x1, p[0]);
            box.y1 = std::max(box.y1, p[1]);
        }
    trace.texts.push_back({std::string(text), box, colour, bordered});
}

void draw_trace_part(DrawTrace& trace, std::string_view name, float x, float y, float width, float height) {
    trace.parts.push_back({std::string(name), {x, y, x + width, y + height}});
}

}  // namespace ostrel::text
