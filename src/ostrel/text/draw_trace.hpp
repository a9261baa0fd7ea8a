#pragma once
// What the screens drew in a frame, by meaning rather than by texture: each UI text with
// its ink box and colour, each part with its name and canvas box. Off unless a reader
// installs a trace on the drawing thread (the screen survey does); then every drawing
// call appends one record, and otherwise it costs one comparison.

#include <cstdint>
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
        // The union of its glyphs' ink: each outline glyph's quad across and its inked
        // rows down (the quad also spans the blank rows up to the fonts' line top), each
        // bitmap-font glyph's quad; empty (x0 > x1) when nothing was drawn.
        Box box;
        render::Color colour{};
        bool bordered = false;
        // How many of the parts were drawn before it: the ones it lies over.
        size_t parts_before = SIZE_MAX;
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

// The ink box of a text being drawn, grown glyph by glyph.
struct TracedInk {
    DrawTrace::Box box = empty();

    static DrawTrace::Box empty();
    // A glyph whose quad is its ink.
    void add(const render::DrawItem& quad);
    // An outline glyph: its quad across, its inked rows from `top` to `bottom` down.
    void add(const render::DrawItem& quad, float top, float bottom);
};

// Records a drawn text by its ink.
void draw_trace_text(DrawTrace& trace, std::string_view text, const DrawTrace::Box& ink, const render::Color& colour,
                     bool bordered);
void draw_trace_part(DrawTrace& trace, std::string_view name, float x, float y, float width, float height);

}  // namespace ostrel::text
