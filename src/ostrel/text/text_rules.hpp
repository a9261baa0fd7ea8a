#pragma once
// The per-title and per-language constants of message and UI text: spacing of the
// console's run pieces, half-width characters and their factors, dashes and boxes.

#include <cstdint>

#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"

namespace ostrel::text {

// The bitmap font's pieces: one stretched piece draws a run of dashes or boxes.
inline constexpr char32_t kDashPiece = 0x0153;
inline constexpr char32_t kDashPieceBordered = 0x0152;
inline constexpr char32_t kBoxPiece = 0x00BD;
inline constexpr char32_t kBoxPieceBordered = 0x00BC;
inline constexpr char32_t kBox = 0x25A0;
inline constexpr char32_t kEllipsis = 0x2026;
// Runs longer than this go on in a further run.
inline constexpr uint32_t kMaxRunLength = 255;
// A console cell is 41 units wide at size 40.
inline constexpr float kCellUnits = 41.0f;

inline bool is_dash(char32_t c) { return c == 0x2014 || c == 0x2015 || c == 0x2500; }
inline bool is_ascii_printable(char32_t c) { return c >= 0x20 && c <= 0x7E; }
inline bool is_english() { return text_language() == kLanguageEnglish; }
// The first title's Japanese edition (neither title flag set).
inline bool is_first_japanese_edition() { return !is_second_title() && !is_multi_language_edition(); }

// Width of a run piece's cells relative to the cell.
inline float spacing_factor() { return is_first_japanese_edition() ? 0.965f : 0.98f; }
// The gap after a half-width character, relative to the full gap.
inline float half_width_factor() {
    const uint32_t language = text_language();
    return language == kLanguageSimplifiedChinese || language == kLanguageTraditionalChinese ? 1.0f : 0.5f;
}
// ASCII printable; with `full` (message text) and the fan-translation mode on, also
// Latin-1 and the private-use block the translations draw with.
inline bool is_half_width(char32_t c, bool full) {
    if (is_ascii_printable(c)) return true;
    return full && fan_translation_mode() != 0 && (c <= 256 || (c >= 0xE000 && c <= 0xF000));
}
// Horizontal scale of half-width glyphs relative to the box scale.
inline float half_width_scale_factor(bool synth_italic) { return synth_italic && is_second_title() ? 0.85f : 0.725f; }

}  // namespace ostrel::text
