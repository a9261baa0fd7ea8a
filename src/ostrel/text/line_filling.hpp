#pragma once
// Message line filling: text runs become placed glyphs. Japanese and Chinese text is
// placed in fixed cells (half cells for half-width text) with planned or overflow
// breaks; English text is filled greedily against the line-break opportunities and
// may re-flow what earlier runs placed; right-to-left text is word-wrapped and reordered.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "text/font_set.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::text {

struct PlacementContext {
    const FontQueries& fonts;
    LayoutBox box;
    // One flag per placement, from the paragraph path (held by the caller for the
    // layout); none: breaks by overflow.
    std::optional<std::span<const uint8_t>> planned;
    uint64_t counter = 0;
};

// The message's characters for the English path, and where each got its glyph.
struct MessageCharContext {
    struct Base {
        uint8_t flag = 0;  // 1 once the character has a glyph
        size_t glyph = 0;  // index in the glyph list
        float x = 0.0f;
    };
    std::vector<char32_t> chars;
    std::vector<Base> bases;
    size_t position = 0;  // of the current run's first character
    size_t last_break = 0;
    uint8_t line_has_content = 0;
};

// Modes of measuring: message text, plain half-width test, ruby.
enum : uint8_t { kModeMessage = 0, kModePlain = 1, kModeRuby = 2 };

std::vector<GlyphMeasure> measure_glyphs(const FontQueries& fonts, std::span<const char32_t> chars, int32_t next_char,
                                         uint8_t mode, float size, float scale, float gap, const TextStyleState& style);
// The same into `out`, whose storage a caller keeps from call to call.
void measure_glyphs(const FontQueries& fonts, std::span<const char32_t> chars, int32_t next_char, uint8_t mode,
                    float size, float scale, float gap, const TextStyleState& style, std::vector<GlyphMeasure>& out);
std::vector<uint8_t> proportional_ascii_mask(std::span<const char32_t> chars, uint8_t mode);
// The same into `mask`, whose storage a caller keeps from call to call.
void proportional_ascii_mask(std::span<const char32_t> chars, uint8_t mode, std::vector<uint8_t>& mask);
// (piece, length) of a drawable dash or box run starting at `index`, else (-1, 0).
std::pair<int32_t, uint8_t> dash_run_glyph(std::span<const char32_t> chars, const FontQueries& fonts, size_t index);
// Isolated dashes become the dash piece when the bitmap font has it.
void replace_isolated_dashes(std::vector<char32_t>& chars, const FontQueries& fonts);

// How a run piece of n cells sits over its cells: offset h of its cell, the pen shift
// and the extra advance after it.
struct RunPieceOffset {
    float h = 0.0f;
    float shift = 0.0f;
    float run_extra = 0.0f;
};
RunPieceOffset run_piece_offset(float em, float n, float gap, float slant, bool synth_italic);

void place_glyph(PlacementContext& ctx, char32_t ch, int32_t run_code, uint8_t run_length,
                 const std::optional<GlyphMeasure>& measure, const GlyphOverride* override_, float gap_after,
                 const TextStyleState& style, float& pen_x, float& pen_y, uint64_t& sequence,
                 std::vector<LaidGlyph>& glyphs);

// A placement unit of the English path: a character or a run of pieces.
struct GlyphUnit {
    size_t index = 0;  // character index in the run
    uint8_t run_length = 0;
    int32_t run_code = -1;
};
struct GlyphUnitMetrics {
    float kerning = 0.0f;
    float advance = 0.0f;
    float gap = 0.0f;
    float adjustment = 0.0f;
    float run_offset = 0.0f;  // h of a run
};
GlyphUnitMetrics glyph_metrics(const GlyphUnit& unit, std::span<const char32_t> chars,
                               const GlyphOverride* override_, const FontQueries& fonts, const LayoutBox& box,
                               int32_t prev_char, uint8_t font_kind, float slant, uint8_t synth_italic);

// Outline fields of a record from the style in force.
void apply_outline_style(LaidGlyph& glyph, uint8_t outline_style);

void layout_glyph_runs_b(PlacementContext& layout, std::string_view text, uint8_t mode, int32_t next_char,
                         const std::vector<GlyphOverride>* overrides, TextStyleState& style, float& pen_x,
                         float& pen_y, uint64_t& sequence, std::vector<LaidGlyph>& glyphs,
                         MessageCharContext& message_chars);

}  // namespace ostrel::text
