/*
 * Measures, draws and wraps short UI strings along one baseline. Measuring and drawing first turn
 * the text into display code points by one shared step, then scale the size pair and walk the
 * characters, moving forward by an advance, a gap and, where it applies, kerning. Drawing collects
 * its quads in two lists and appends them to the caller's output after the last character.
 * Wrapping measures ever longer pieces of the text until one is too wide. The overloads with a
 * scratch overwrite its lists on each call, so two texts cannot share one scratch at the same
 * time.
 */
#include "text/ui_text.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/numeric.hpp"
#include "linebreak/code_points.hpp"
#include "linebreak/text_globals.hpp"
#include "text/arabic.hpp"
#include "text/draw_trace.hpp"
#include "text/glyph_sprites.hpp"
#include "text/line_filling.hpp"
#include "text/markup.hpp"
#include "text/text_rules.hpp"

namespace ostrel::text {

namespace {

// English UI text is drawn a little smaller.
constexpr float kEnglishTextScale = 0.9f;
// Narrows the font advance of characters marked in the proportional mask, and in drawing also the
// glyphs that stand in half cells.
constexpr float kAsciiScale = 0.725f;

// R turns a font advance taken at size B into the cell's proportions: with A 30 and B 40 it is
// 0.75, and an advance of 20 becomes 15.
struct Scaled {
    float A = 0.0f;  // full cell advance
    float B = 0.0f;  // font size
    float R = 0.0f;  // A / B
};

Scaled scaled(TextSizePair size) {
    const float ts = text_scale() * (is_english() ? kEnglishTextScale : 1.0f);
    Scaled s{ts * size.x, ts * size.y, 0.0f};
    // A zero font size gives ratio 0 instead of a division by zero.
    s.R = s.B != 0.0f ? s.A / s.B : 0.0f;
    return s;
}

// Measuring and drawing both come through here, so a width is counted over the characters that are
// drawn, dash replacements included.
void prepare(const FontQueries& fonts, std::string_view text, std::vector<char32_t>& cps) {
    display_code_points(text, is_english(), cps);
    replace_isolated_dashes(cps, fonts);
}

std::vector<char32_t> prepared(const FontQueries& fonts, std::string_view text) {
    std::vector<char32_t> cps;
    prepare(fonts, text, cps);
    return cps;
}

// Leaves out U+0590 to U+05FF, the Hebrew block, whose letters stand apart. For the others
// draw_with adds no gap, which would tear joined letters from each other.
bool joining_script(char32_t c) { return is_right_to_left(c) && !(c >= 0x0590 && c <= 0x05FF); }

// The three dash characters share one piece, so a mixed row such as U+2014 U+2015 counts as a
// single run. 0 means the character has no piece.
char32_t piece_of(char32_t c) {
    if (is_dash(c)) return kDashPiece;
    if (c == kBox) return kBoxPiece;
    return 0;
}

}  // namespace

namespace {

// The width of prepared code points, `mask` their proportional-ASCII mask.
float width_of(const FontQueries& fonts, std::span<const char32_t> cps, std::span<const uint8_t> mask,
               TextSizePair size, float gap) {
    const Scaled s = scaled(size);
    const bool english = is_english();
    const float hwf = half_width_factor();
    // The loop adds one gap per character by that character's own width class, and the first one
    // is taken back. What remains are the gaps between characters, each chosen by the character
    // after it, as draw_with does for cells. With gap 4 and factor 0.5, one half-width and two
    // full characters add 2 + 4 + 4, less 2, which is 8.
    const float trim = cps.empty() ? 0.0f : (is_half_width(cps[0], true) ? gap * hwf : gap);
    float total = 0.0f;
    char32_t prev = kNoPrevChar;
    // The mask sets the count, so `cps` must be at least as long as the mask.
    for (size_t i = 0; i < mask.size(); ++i) {
        const char32_t c = cps[i];
        float advance;
        // English is tested first and uses font advances for every character, whatever the mask
        // says. Otherwise, with A 40, a half-width character outside the mask takes 20 and a full
        // one 40.
        if (english)
            advance = fonts.glyph_advance(c, 0, s.B) * s.R;
        else if (mask[i] == 1)
            advance = fonts.glyph_advance(c, 0, s.B) * s.R * kAsciiScale;
        else if (is_half_width(c, true))
            advance = s.A / 2;
        else
            advance = s.A;
        float kerning = 0.0f;
        if (english) {
            kerning = fonts.kerning(prev, c, 0, s.B);
            prev = c;
        }
        total += advance + kerning + (is_half_width(c, true) ? gap * hwf : gap);
    }
    // `prev` is still kNoPrevChar for an empty text, which has no last character to adjust for.
    if (english && prev != kNoPrevChar) total += fonts.advance_adjustment(prev, 0, s.B);
    return total - trim;
}

}  // namespace

float text_width(const FontQueries& fonts, std::string_view text, TextSizePair size, float gap) {
    const auto cps = prepared(fonts, text);
    return width_of(fonts, cps, proportional_ascii_mask(cps, kModeMessage), size, gap);
}

float text_width(const FontQueries& fonts, std::string_view text, TextSizePair size, float gap,
                 TextDrawScratch& scratch) {
    prepare(fonts, text, scratch.code_points);
    proportional_ascii_mask(scratch.code_points, kModeMessage, scratch.mask);
    return width_of(fonts, scratch.code_points, scratch.mask, size, gap);
}

namespace {

// The width of prepared code points laid out by the font's advances.
float proportional_width_of(const FontQueries& fonts, std::span<const char32_t> cps, TextSizePair size, float gap) {
    // Needed before cps.back() below, and an empty text would otherwise measure minus one gap.
    if (cps.empty()) return 0.0f;
    const Scaled s = scaled(size);
    float total = 0.0f;
    char32_t prev = kNoPrevChar;
    for (const char32_t c : cps) {
        total += fonts.kerning(prev, c, 0, s.B) + fonts.glyph_advance(c, 0, s.B) * s.R + gap;
        prev = c;
    }
    // One gap too many was added in the loop. Three characters of 15 with gap 2 give 51 - 2 = 49
    // before kerning and adjustment.
    return total - gap + fonts.advance_adjustment(cps.back(), 0, s.B);
}

}  // namespace

float text_width_proportional(const FontQueries& fonts, std::string_view text, TextSizePair size, bool proportional,
                              float gap) {
    // Without `proportional` the width follows the cell rules of text_width.
    if (!proportional) return text_width(fonts, text, size, gap);
    return proportional_width_of(fonts, prepared(fonts, text), size, gap);
}

float text_width_proportional(const FontQueries& fonts, std::string_view text, TextSizePair size, bool proportional,
                              float gap, TextDrawScratch& scratch) {
    if (!proportional) return text_width(fonts, text, size, gap, scratch);
    prepare(fonts, text, scratch.code_points);
    return proportional_width_of(fonts, scratch.code_points, size, gap);
}

namespace {

// Draws `text` with the storage of `scratch`: its lists keep their capacity, so text
// drawn again allocates nothing (right-to-left text is shaped into new lists).
float draw_with(FontSet& fonts, render::Renderer& renderer, std::vector<render::DrawItem>& out, std::string_view text,
                TextSizePair size, float gap, float x, float y, const render::Color& colour, bool bordered,
                uint32_t border_index, bool proportional, TextDrawScratch& scratch, TracedInk* ink) {
    // Alpha is cut down to a whole step of 1/255: 0.5 becomes 127/255.
    render::Color c0 = colour;
    c0[3] = float(trunc_sat<int32_t>(colour[3] * 255.0f)) / 255.0f;
    std::vector<char32_t>& cps = scratch.code_points;
    prepare(fonts, text, cps);
    const bool rtl = has_right_to_left(cps);
    // Shaping comes before reordering because a letter's form depends on its neighbours in reading
    // order. The mask is built afterwards, since its indices must match the final list.
    if (rtl) cps = reorder_right_to_left(shape_arabic(cps, fonts));
    std::vector<uint8_t>& mask = scratch.mask;
    proportional_ascii_mask(cps, kModeMessage, mask);
    const Scaled s = scaled(size);
    // Right-to-left text takes font advances but no kerning, so `prev` stays unset and the closing
    // adjustment is skipped for it.
    const bool prop = proportional || rtl;
    const bool kern = proportional && !rtl;
    const float hwf = half_width_factor();
    const uint16_t border = bordered ? border_width_of_index(border_index) : 0;
    render::DrawLists& groups = scratch.groups;  // first: glyph cache, second: bitmap font
    // An outline glyph, c drawn at (gx, y); a frame's trace takes its inked rows.
    auto cached = [&](char32_t c, float gx, float width_scale) {
        // Without a quad nothing is drawn, but the caller still moves the pen.
        std::optional<render::DrawItem> item = fonts.cache_glyph_quad(renderer, c, c0, border, s.B, gx, y, width_scale, 0);
        if (!item) return;
        if (ink) [[unlikely]]
            if (const auto rows = fonts.cache_glyph_ink_rows(renderer, c, border, s.B, y, 0))
                ink->add(*item, (*rows)[0], (*rows)[1]);
        if (bordered) {
            item->hx = {0, 0, 0, 0};
            item->hy = {0, 0, 1.0f, 0};
        }
        groups.push(false, std::move(*item));
    };
    float pen = x;
    char32_t prev = kNoPrevChar;
    for (size_t i = 0; i < cps.size();) {
        const char32_t c = cps[i];
        // A mark does not move the pen, so it shares its position with the character that follows
        // in the reordered list.
        if (rtl && is_arabic_mark(c)) {
            cached(c, pen, 1.0f);
            ++i;
            continue;
        }
        const char32_t piece = piece_of(c);
        if (piece && fonts.bitmap_font_has(piece)) {
            size_t n = 1;
            while (i + n < cps.size() && piece_of(cps[i + n]) == piece && n < kMaxRunLength) ++n;
            if (n >= 2) {
                if (kern) {
                    pen += fonts.kerning(prev, piece, 0, s.B);
                    prev = piece;
                }
                const char32_t drawn = bordered ? (piece == kDashPiece ? kDashPieceBordered : kBoxPieceBordered) : piece;
                if (auto item = fonts.bitmap_run_quad(drawn, uint32_t(n), c0, gap, s.A, pen, y)) {
                    if (ink) [[unlikely]]
                        ink->add(*item);
                    groups.push(true, std::move(*item));
                }
                // A run covers n cells and the n - 1 gaps between them: three cells of 40 with gap
                // 2 take 3 × 42 - 2 = 124. The gap after the run is added separately, in cell
                // layout only.
                pen += float(n) * (gap + s.A) - gap;
                if (!prop) {
                    const bool half_next = i + n < cps.size() && is_half_width(cps[i + n], true);
                    pen += half_next ? gap * hwf : gap;
                }
                i += n;
                continue;
            }
        }
        if (kern) {
            pen += fonts.kerning(prev, c, 0, s.B);
            prev = c;
        }
        const float font_advance = fonts.glyph_advance(c, 0, s.B);
        float adv, hs;
        if (prop) {
            adv = font_advance * s.R, hs = s.R;
        } else if (mask[i] == 1) {
            adv = font_advance * s.R * kAsciiScale, hs = kAsciiScale * s.R;
        } else if (is_half_width(c, true)) {
            adv = s.A / 2, hs = kAsciiScale * s.R;
        } else {
            adv = s.A, hs = s.R;
        }
        // Centres the narrowed glyph in its advance. A half cell of 20 and a font advance of 20 at
        // scale 0.725 leave 5.5 units, so the glyph starts 2.75 further right. With font advances
        // the shift is 0.
        const float gx = pen + (adv - font_advance * hs) / 2;
        if (fonts.bitmap_font_has(c)) {
            const char32_t code = bordered && (c == kBoxPiece || c == kDashPiece)
                                      ? (c == kBoxPiece ? kBoxPieceBordered : kDashPieceBordered)
                                      : c;
            if (auto item = fonts.bitmap_glyph_quad(code, c0, s.B, gx, y)) {
                // The bitmap quad comes at full width and is narrowed towards gx: a corner 20
                // units away moves to 14.5 at scale 0.725.
                for (auto& corner : item->corners) corner[0] = gx + (corner[0] - gx) * hs;
                if (ink) [[unlikely]]
                    ink->add(*item);
                groups.push(true, std::move(*item));
            }
        } else {
            // Shifts by half of what a square of side B loses in width: B 40 at scale 0.725 gives
            // -5.5.
            cached(c, gx + (hs - 1) * s.B / 2, hs);
        }
        float gap_term;
        if (rtl)
            gap_term = joining_script(c) ? 0.0f : gap;
        else if (prop)
            gap_term = gap;
        else
            gap_term = is_half_width(i + 1 < cps.size() ? cps[i + 1] : c, true) ? gap * hwf : gap;
        // In cell layout the gap is chosen by the next character, and the last character, having
        // none, uses its own class. That last gap stays in the returned width, while text_width
        // leaves it out.
        pen += adv + gap_term;
        ++i;
    }
    groups.append_to(out);
    if (prop && prev != kNoPrevChar) pen += fonts.advance_adjustment(prev, 0, s.B);
    return pen - x;
}

}  // namespace

float draw_text(FontSet& fonts, render::Renderer& renderer, std::vector<render::DrawItem>& out, std::string_view text,
                TextSizePair size, float gap, float x, float y, const render::Color& colour, bool bordered,
                uint32_t border_index, bool proportional) {
    // A fresh scratch allocates on each call; callers that draw every frame should pass their own.
    TextDrawScratch scratch;
    return draw_text(fonts, renderer, out, text, size, gap, x, y, colour, bordered, border_index, proportional,
                     scratch);
}

float draw_text(FontSet& fonts, render::Renderer& renderer, std::vector<render::DrawItem>& out, std::string_view text,
                TextSizePair size, float gap, float x, float y, const render::Color& colour, bool bordered,
                uint32_t border_index, bool proportional, TextDrawScratch& scratch) {
    // Ink is gathered only while a trace is active; otherwise draw_with gets a null pointer.
    DrawTrace* trace = draw_trace_slot();
    TracedInk ink;
    const float width = draw_with(fonts, renderer, out, text, size, gap, x, y, colour, bordered, border_index,
                                  proportional, scratch, trace ? &ink : nullptr);
    if (trace) [[unlikely]]
        draw_trace_text(*trace, text, ink.box, colour, bordered);
    return width;
}

std::vector<std::string> wrap_text_lines(const FontQueries& fonts, std::string_view text, TextSizePair size, float gap,
                                         float max_width) {
    // The raw code points are kept here, so the returned lines hold the text's own characters;
    // text_width prepares each candidate itself.
    const auto cps = code_points_of(text);
    std::vector<std::string> lines;
    const bool english = is_english();
    const bool any_rtl = has_right_to_left(cps);
    size_t start = 0;
    while (start < cps.size()) {
        // Holds when no candidate is too wide: the rest of the text is the last line.
        size_t end = cps.size() - 1;
        // Starts at two characters, because a single one is accepted however wide it is.
        for (size_t m = 2; start + m <= cps.size(); ++m) {
            const std::string candidate = string_from_code_points(std::span(cps).subspan(start, m));
            if (text_width(fonts, candidate, size, gap) <= max_width) continue;
            // The first character that no longer fits. With start 0 and five characters too wide,
            // j is 4, and the plain rule ends the line at 3.
            const size_t j = start + m - 1;
            if (english) {
                const LineBreakTablesHandle tables = installed_line_break_tables();
                end = tables ? tables->next_break(cps, start, j) : fallback_break(cps, start, j);
            } else {
                end = any_rtl ? fallback_break(cps, start, j) : j - 1;
            }
            break;
        }
        // Keeping `end` at or after `start` makes each round consume a character; without that a
        // break before `start` could loop forever.
        end = std::clamp(end, start, cps.size() - 1);
        lines.push_back(string_from_code_points(std::span(cps).subspan(start, end - start + 1)));
        start = end + 1;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

}  // namespace ostrel::text
