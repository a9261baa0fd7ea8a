#pragma once
// A font set's per-character metrics, remembered from layout to layout. Advances,
// kerning and advance adjustments depend on the set's fonts, the character (and the one
// before it), the font kind, the size and which fonts are armed; an answer is given
// again only while all of these are the same. Each thread keeps its own table, for the
// few font sets it laid out last.

#include <cstdint>

#include "text/font_set.hpp"

namespace ostrel::text {

// One thread's table of answers.
struct MemoTable;

// Answers as `set` does, from the table where it can. Lives for one layout: the set must
// not change while it does, and its fonts are armed only by the queries made through it
// (an answer found in the table arms nothing: it was kept because its query armed nothing).
class MemoFonts final : public FontQueries {
public:
    explicit MemoFonts(const FontSet& set);

    std::optional<BitmapGlyphMetrics> bitmap_font_glyph(char32_t c) const override { return set_.bitmap_font_glyph(c); }
    float glyph_advance(char32_t c, uint8_t kind, float size) const override;
    float kerning(char32_t prev, char32_t c, uint8_t kind, float size) const override;
    float advance_adjustment(char32_t c, uint8_t kind, float size) const override;
    uint8_t message_font_byte() const override { return set_.message_font_byte(); }
    bool can_draw(char32_t c) const override { return set_.can_draw(c); }
    // Names which of the set's fonts are armed: the answers hold while it stays the same.
    size_t arming_state() const { return armed_; }

private:
    enum class Query : uint8_t { Advance = 1, Kerning = 2, Adjustment = 3 };
    template <class Ask>
    float answer(Query query, char32_t prev, char32_t c, uint8_t kind, float size, Ask&& ask) const;

    const FontSet& set_;
    MemoTable& table_;
    uint32_t tag_;  // names the set in the table; 0: the set is not remembered
    mutable uint16_t armed_;  // which of the set's fonts are armed
};

}  // namespace ostrel::text
