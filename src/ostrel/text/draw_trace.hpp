#pragma once
// What the screens drew in a frame, by meaning rather than by texture: each UI text with
// its ink box and colour, each part with its name and canvas box. Off unless a reader
// installs a trace on the drawing thread (the screen survey does); then every drawing
// call appends one record, and otherwise it costs one comparison.

#include <string>
#include <string_view>
#include <vector>

#include "render/types.hpp"

namespace ostrel::text {

struct DrawTrace {
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    struct Text {
        std::string text;
        Box box;  // the union of its glyph quads; empty (x0 > x1) when nothing was drawn
        render::Color colour{};
        bool bordered = false;
    };
    struct Part {
        std::string name;
        Box box;
    };
    std::vector<Text> texts;
    std::vector<Part> parts;

    void clear() {
        texts.clear();
        parts.clear();
    }
};

// The trace of the calling thread; null when none is installed.
DrawTrace*& draw_trace_slot();

// Installs a trace on the calling thread for its lifetime.
class ScopedDrawTrace {
public:
    explicit ScopedDrawTrace(DrawTrace& trace) : previous_(draw_trace_slot()) { draw_trace_slot() = &trace; }
    ~ScopedDrawTrace() { draw_trace_slot() = previous_; }
    ScopedDrawTrace(const ScopedDrawTrace&) = delete;
    ScopedDrawTrace& operator=(const ScopedDrawTrace&) = delete;

private:
    DrawTrace* previous_;
};

// Records the text whose glyphs are `items` from index `first` on.
void draw_trace_text(DrawTrace& trace, std::string_view text, const std::vector<render::DrawItem>& items,
                     size_t first, const render::Color& colour, bool bordered);
void draw_trace_part(DrawTrace& trace, std::string_view name, float x, float y, float width, float height);

}  // namespace ostrel::text
