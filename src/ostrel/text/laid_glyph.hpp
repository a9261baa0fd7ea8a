#pragma once
// The records of message layout: the box a message is laid out in, the style carried
// through one layout, the placed glyph, and the per-character overrides of the
// formatting pass.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::text {

struct LayoutBox {
    float left = 0.0f;         // x of every line start after a line break
    float right = 0.0f;        // overflow is tested against it
    float size = 40.0f;        // glyph size passed to the font set
    float gap = 4.0f;          // letter spacing after each glyph
    float scale = 1.0f;        // em = size x scale
    float line_pitch = 0.0f;   // added to y at each line break
    float icon_offset = 0.0f;  // subtracted from a line's y for icon cells and span boxes
    float ruby_offset = 0.0f;  // subtracted from the ruby line's y

    float em() const { return size * scale; }
};

struct TextStyleState {
    int32_t prev_char = -1;  // for kerning; -1 at a line start
    float slant = 0.0f;
    float pending_x = 0.0f;
    uint8_t synth_italic = 0;
    uint8_t font_kind = 0;
    uint8_t g_message = 0;
    uint8_t outline_style = 0;
    uint8_t colour = 0;
};

// What a laid glyph is.
enum LaidGlyphKind : uint32_t { kIconCell = 0, kSpanBox = 1, kTextGlyph = 2 };

struct LaidGlyph {
    uint32_t outline = 0;  // 1 while an outline style is in force
    float outline_metrics[2] = {0.0f, 0.0f};
    uint8_t outline_style = 0;
    uint32_t kind = kTextGlyph;
    float span_width = 0.0f;
    float span_height = 0.0f;
    float icon_y = 0.0f;
    float icon_size = 0.0f;
    uint8_t icon_index = 0;
    uint8_t icon_cells = 0;
    uint64_t sequence = 0;  // reveal order
    uint32_t is_run = 0;    // stands for run_length cells of a bitmap-font piece
    uint8_t run_length = 0;
    float run_gap = 0.0f;
    uint32_t code = 0;
    float x = 0.0f;  // left of the cell
    float y = 0.0f;  // pen y of the line
    float size = 0.0f;
    float width_factor = 1.0f;
    float scale = 1.0f;
    float slant = 0.0f;
    float line_height = 0.0f;
    uint8_t list_flag = 0;
    uint8_t ruby = 0;
    uint8_t font_kind = 0;
    uint8_t colour = 0;
    // Motion of the glyph, written by the game (0 at placement).
    float phase_a = 0.0f;
    float phase_b = 0.0f;
    float rate_a = 0.0f;
    float rate_b = 0.0f;
};

// The text one laid glyph stands for (runs repeated, pieces and icons as symbols).
std::string glyph_display_text(const LaidGlyph& glyph);

struct GlyphMeasure {
    float advance = 0.0f;
    float glyph_scale = 0.0f;
    float gap_after = 0.0f;
};

struct GlyphOverride {
    uint32_t has_shift = 0;
    float shift = 0.0f;
    float extra_advance = 0.0f;
    float advance = 0.0f;
    float glyph_scale = 0.0f;
    float gap_after = 0.0f;
    float width_factor = 1.0f;
    float advance_factor = 1.0f;
    uint8_t hidden = 1;
    uint8_t run_as_glyph = 0;
};

// Where a message's laid glyphs end.
struct LayoutEnd {
    float end_x = 0.0f;
    float end_y = 0.0f;
    uint64_t next_sequence = 0;
};

}  // namespace ostrel::text
