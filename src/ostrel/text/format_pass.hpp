#pragma once
// The message formatting pass: control codes that stretch groups of glyphs, hide the
// next one, or mark half-width spans, and the message's own half-width spans, dash
// runs and ellipses, read once before placement into one override per character.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "text/font_set.hpp"
#include "text/laid_glyph.hpp"
#include "text/markup.hpp"

namespace ostrel::text {

struct FormattingResult {
    // Per token: the overrides of a Text token (one per character), none otherwise.
    std::vector<std::optional<std::vector<GlyphOverride>>> overrides;
    std::vector<uint8_t> skip;  // 1: the main loop passes over the token
};

// Whether the message holds a code that makes the pass run.
bool needs_formatting_pass(std::span<const MarkupToken> tokens);
FormattingResult run_formatting_pass(std::span<const MarkupToken> tokens, const FontQueries& fonts,
                                     const LayoutBox& box, uint8_t initial_font_kind);

}  // namespace ostrel::text
