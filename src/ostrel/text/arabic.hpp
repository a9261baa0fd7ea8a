#pragma once
// Arabic contextual shaping and the simplified right-to-left reordering of a line.

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::text {

// Whether the fonts that will draw a text have a glyph for a code point. The font set
// implements it (its first font, then each fallback font in order).
class GlyphCoverage {
public:
    virtual ~GlyphCoverage() = default;
    virtual bool can_draw(char32_t cp) const = 0;
};

// Presentation forms of an Arabic letter, each -1 when absent.
struct ArabicForms {
    int32_t isolated = -1;
    int32_t final_form = -1;
    int32_t initial = -1;
    int32_t medial = -1;
    bool operator==(const ArabicForms&) const = default;
};

ArabicForms arabic_forms(char32_t cp);
bool is_arabic_mark(char32_t cp);
// Hebrew, Arabic and their presentation forms: a text holding one is shaped and
// reordered before layout.
bool is_right_to_left(char32_t cp);
bool has_right_to_left(std::span<const char32_t> text);

// Letters replaced by the contextual forms (and lam-alef ligatures) the fonts can draw.
std::vector<char32_t> shape_arabic(std::span<const char32_t> text, const GlyphCoverage& fonts);
// The shaped text of a right-to-left line in left-to-right display order.
std::vector<char32_t> reorder_right_to_left(std::span<const char32_t> text);

}  // namespace ostrel::text
