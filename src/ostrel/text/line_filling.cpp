/*
 * Places one run of message text as laid glyphs, moving the caller's pen, style and reveal
 * sequence along. Text is decoded to code points and takes one of three paths: right-to-left text
 * is shaped, wrapped and right-aligned; English text is measured as units and broken by break
 * positions that may lie in earlier runs; other text goes cell by cell through planned breaks or
 * an overflow test. Dashes and boxes in a row can collapse into one stretched bitmap-font piece.
 * Pen, sequence and message position carry over between calls, so runs must be laid in message
 * order.
 */
#include "text/line_filling.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "kinsoku/kinsoku.hpp"
#include "linebreak/code_points.hpp"
#include "linebreak/text_globals.hpp"
#include "text/arabic.hpp"
#include "text/metric_memo.hpp"
#include "text/text_rules.hpp"

namespace ostrel::text {

namespace {

// The set holds UTF-8 characters, so the code point is encoded and packed before the lookup.
bool is_hanging(char32_t c) { return set_contains_utf8(kHangingChars, pack_utf8_char(utf8::encode(c)).packed); }

const KinsokuRules& title_rules() { return kinsoku_rules_for(is_second_title(), is_multi_language_edition()); }

// The run of characters of one class (dashes, or boxes) starting at `i`.
size_t run_extent(std::span<const char32_t> chars, size_t i) {
    // Starts past `i`, so the result is at least 1. The character at `i` must be a dash or a box,
    // since everything that is not a dash is counted as a box run. Different dash characters count
    // as one run, so a mix of them is still drawn as one piece.
    size_t j = i + 1;
    if (is_dash(chars[i]))
        while (j < chars.size() && is_dash(chars[j])) ++j;
    else
        while (j < chars.size() && chars[j] == kBox) ++j;
    return j - i;
}

// Includes the no-break spaces 0xA0 and 0x202F, so right-to-left lines can also break at those and
// drop them at a line end.
bool is_white_space(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Stamps outline and colour on the records from index `from` on. Glyphs of earlier runs in the
// same list keep their own style, even when a late line break has just moved them.
void finish_records(std::vector<LaidGlyph>& glyphs, size_t from, const TextStyleState& style) {
    for (size_t i = from; i < glyphs.size(); ++i) {
        apply_outline_style(glyphs[i], style.outline_style);
        glyphs[i].colour = style.colour;
    }
}

}  // namespace

// Style 0 clears the flag and both metrics, style 1 has its own pair, and every other value shares
// the pair 0 and 4. All fields are written each time, so a record can be restyled without
// leftovers.
void apply_outline_style(LaidGlyph& glyph, uint8_t outline_style) {
    glyph.outline_style = outline_style;
    glyph.outline = outline_style != 0 ? 1 : 0;
    if (outline_style == 1) {
        glyph.outline_metrics[0] = 2.25f, glyph.outline_metrics[1] = 3.5f;
    } else if (outline_style != 0) {
        glyph.outline_metrics[0] = 0.0f, glyph.outline_metrics[1] = 4.0f;
    } else {
        glyph.outline_metrics[0] = 0.0f, glyph.outline_metrics[1] = 0.0f;
    }
}

std::vector<uint8_t> proportional_ascii_mask(std::span<const char32_t> chars, uint8_t mode) {
    std::vector<uint8_t> mask;
    proportional_ascii_mask(chars, mode, mask);
    return mask;
}

// Marks with 1 the ASCII characters that advance by their font width, leaving 0 for those set in
// half-em cells. Outside the second title, and in English, the mask stays all 0. It always has one
// entry per character.
void proportional_ascii_mask(std::span<const char32_t> chars, uint8_t mode, std::vector<uint8_t>& mask) {
    mask.assign(chars.size(), 0);
    if (!is_second_title() || is_english()) return;
    auto is_bang = [](char32_t c) { return c == U'!' || c == U'?'; };
    for (size_t i = 0; i < chars.size();) {
        if (!is_ascii_printable(chars[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < chars.size() && is_ascii_printable(chars[j])) ++j;
        const size_t n = j - i;
        uint8_t value = 1;
        // The start of an ASCII stretch decides for all of it: "!?ab" gives 0 0 0 0, while "ab!?"
        // gives 1 1 1 1. In message mode a stretch starting with "!!!" goes back to 1, so this
        // test must run before the next one.
        if (n >= 2 && is_bang(chars[i]) && is_bang(chars[i + 1])) value = 0;
        if (mode == kModeMessage && n >= 3 && chars[i] == U'!' && chars[i + 1] == U'!' && chars[i + 2] == U'!') value = 1;
        std::fill(mask.begin() + i, mask.begin() + j, value);
        i = j;
    }
}

std::vector<GlyphMeasure> measure_glyphs(const FontQueries& fonts, std::span<const char32_t> chars, int32_t next_char,
                                         uint8_t mode, float size, float scale, float gap, const TextStyleState& style) {
    std::vector<GlyphMeasure> out;
    measure_glyphs(fonts, chars, next_char, mode, size, scale, gap, style, out);
    return out;
}

// Fills `out` with one cell per character: its advance, the scale its glyph is drawn at and the
// gap after it. `next_char` is the character that follows the run, or negative if there is none;
// it affects only the last gap.
void measure_glyphs(const FontQueries& fonts, std::span<const char32_t> chars, int32_t next_char, uint8_t mode,
                    float size, float scale, float gap, const TextStyleState& style, std::vector<GlyphMeasure>& out) {
    out.assign(chars.size(), GlyphMeasure{});
    thread_local std::vector<uint8_t> mask;
    proportional_ascii_mask(chars, mode, mask);
    const bool full = mode == kModeMessage;
    const bool english = is_english();
    const bool ruby_full_gap = mode == kModeRuby && (is_second_title() || is_multi_language_edition());
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        GlyphMeasure& m = out[i];
        // The gap depends on the character after it, not on the one it belongs to. The last
        // character looks at `next_char`, and without one it judges by itself.
        bool following_half;
        if (i + 1 < chars.size())
            following_half = is_half_width(chars[i + 1], full);
        else if (next_char >= 0)
            following_half = is_half_width(char32_t(next_char), true);
        else
            following_half = is_half_width(c, full);
        m.gap_after = following_half && !ruby_full_gap ? gap * half_width_factor() : gap;
        // Taken at the unscaled size; each case below multiplies by its own glyph scale, so the
        // scale is not applied twice.
        const float font_advance = fonts.glyph_advance(c, style.font_kind, size);
        if (english) {
            m.advance = font_advance * scale;
            m.glyph_scale = scale;
        } else if (!is_half_width(c, full)) {
            // A full-width character fills one em whatever its font width, for example 40 x 1 =
            // 40; place_glyph then centres the ink in that cell.
            m.advance = size * scale;
            m.glyph_scale = scale;
        } else if (mode == kModeRuby) {
            m.glyph_scale = is_first_japanese_edition() ? 0.725f * scale : scale;
            m.advance = font_advance * m.glyph_scale;
        } else {
            m.glyph_scale = half_width_scale_factor(style.synth_italic != 0) * scale;
            // With mask 0 the cell is half an em, 20 for size 40 at scale 1, though the glyph
            // itself is still drawn at the half-width scale.
            m.advance = mask[i] == 1 ? font_advance * m.glyph_scale : 0.5f * size * scale;
        }
    }
}

// Answers with the piece code and run length, or {-1, 0} when the characters are to be drawn as
// they are. A single dash already gets the piece, a box only from two on. A longer run is capped
// at kMaxRunLength, and the rest is a new run for a caller that steps on by the length.
std::pair<int32_t, uint8_t> dash_run_glyph(std::span<const char32_t> chars, const FontQueries& fonts, size_t index) {
    if (index >= chars.size()) return {-1, 0};
    const char32_t c = chars[index];
    if (!is_dash(c) && c != kBox) return {-1, 0};
    const size_t n = std::min<size_t>(run_extent(chars, index), kMaxRunLength);
    if (is_dash(c)) {
        if (fonts.bitmap_font_has(kDashPiece)) return {int32_t(kDashPiece), uint8_t(n)};
    } else if (n >= 2 && fonts.bitmap_font_has(kBoxPiece)) {
        return {int32_t(kBoxPiece), uint8_t(n)};
    }
    return {-1, 0};
}

// Swaps a dash without a dash neighbour for the piece itself, one code point for one, so indexes
// into overrides and message positions still match. Rewriting in place does not disturb later
// tests, as the character after an isolated dash is not a dash and is skipped.
void replace_isolated_dashes(std::vector<char32_t>& chars, const FontQueries& fonts) {
    if (!fonts.bitmap_font_has(kDashPiece)) return;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!is_dash(chars[i])) continue;
        const bool before = i > 0 && is_dash(chars[i - 1]);
        const bool after = i + 1 < chars.size() && is_dash(chars[i + 1]);
        if (!before && !after) chars[i] = kDashPiece;
    }
}

// ---------------------------------------------------------------- placement

void place_glyph(PlacementContext& ctx, char32_t ch, int32_t run_code, uint8_t run_length,
                 const std::optional<GlyphMeasure>& measure, const GlyphOverride* override_, float gap_after,
                 const TextStyleState& style, float& pen_x, float& pen_y, uint64_t& sequence,
                 std::vector<LaidGlyph>& glyphs) {
    // Decides the line break first, then the x, then the record, then the pen. The order matters:
    // a break resets the pen from which the glyph's base and the next pen are taken. With
    // `run_code` >= 0 the call stands for `run_length` cells drawn by that piece; `ch` is then
    // only the character tested for hanging.
    const LayoutBox& box = ctx.box;
    const float em = box.em();
    const float g = box.gap;
    const bool is_run = run_code >= 0;
    const float n = is_run ? float(std::max<uint8_t>(run_length, 1)) : 1.0f;
    const char32_t code = is_run ? char32_t(run_code) : ch;

    float a;
    if (measure)
        a = measure->advance;
    else if (!is_run)
        a = ctx.fonts.glyph_advance(ch, style.font_kind, box.size * box.scale);
    else
        a = em;

    // A run placed under planned breaks is centred over its cells with its own offset.
    const bool run_offset = is_run && ctx.planned.has_value();
    // Without planned breaks the offset stays zero and the run simply starts at the pen.
    const RunPieceOffset offset = run_offset ? run_piece_offset(em, n, g, style.slant, style.synth_italic != 0)
                                             : RunPieceOffset{};
    const float h = offset.h, run_extra = offset.run_extra;

    // n cells with gaps only between them: 3 cells of 40 with gap 4 give 3 x 44 - 4 = 128. The gap
    // after the last cell comes from `gap_after`.
    const float width = n * (a + g) - g;
    bool brk;
    if (ctx.planned) {
        // A counter past the end of the plan means no break.
        brk = ctx.counter < ctx.planned->size() && (*ctx.planned)[ctx.counter] != 0;
    } else {
        // The last cell may stick out by up to half an em: with em 40 and right 600 a single glyph
        // breaks only once the pen is past 580. Hanging characters stay on the line however far
        // out they are.
        brk = em * 0.5f + (a + g) * (n - 1) + pen_x > box.right && !is_hanging(ch);
    }
    // Counts calls, not characters: a whole run uses one entry of the plan, and a hidden glyph
    // that is never passed here uses none. The plan must be built with the same count.
    ctx.counter += 1;
    if (ctx.planned && !brk) {
        // Stays empty for an ordinary glyph at the line start, so that glyph cannot be pushed down
        // to leave a blank line behind.
        std::optional<float> end;
        if (run_offset)
            end = pen_x + h + em;
        else if (pen_x > box.left)
            end = pen_x + width;
        const float k = float(title_rules().threshold);
        // Fallback for a plan that lets a line grow too long. With a threshold of 2, em 40 and gap
        // 4, the glyph may end up to 3 x 44 + 5 = 137 past the box width before a break is forced.
        if (end && *end - box.left > (k + 1) * (em + g) + (box.right - box.left) + 5.0f) brk = true;
    }
    if (brk) {
        pen_x = box.left;
        pen_y += box.line_pitch;
    }

    // The run's own offset wins over an override's shift. The pen is later advanced from this
    // base, so the offset moves what follows as well.
    float base = pen_x;
    const bool shifted = override_ && override_->has_shift == 1;
    if (run_offset)
        base = pen_x + h;
    else if (shifted)
        base = pen_x + override_->shift;
    // A measured glyph is centred in its cell: advance 20, font width 24 and glyph scale 0.5 leave
    // (20 - 12) / 2 = 4 on the left. An offset run is centred by its n unscaled cells around one
    // em, which puts it left of the base when it is longer.
    float x;
    if (measure)
        x = base + (measure->advance - ctx.fonts.glyph_advance(code, style.font_kind, box.size) * measure->glyph_scale) / 2;
    else if (run_offset)
        x = base + (em - (box.size + g) * n) / 2;
    else
        x = pen_x;

    LaidGlyph r;
    r.kind = kTextGlyph;
    if (is_run) {
        r.is_run = 1;
        r.run_length = uint8_t(n);
        r.run_gap = g;
    }
    r.code = code;
    r.x = x;
    r.y = pen_y;
    r.size = box.size;
    r.scale = measure ? measure->glyph_scale : box.scale;
    r.slant = style.slant;
    r.font_kind = style.font_kind;
    r.colour = style.colour;
    apply_outline_style(r, style.outline_style);
    // An ellipsis without an override is widened to cover its gap too, so that neighbouring ones
    // meet: em 40 and gap 4 give 44 / 40 = 1.1.
    if (override_)
        r.width_factor = override_->width_factor;
    else if (!is_run && ch == kEllipsis)
        r.width_factor = (g + em) / em;
    // A box or pen from outside that is not a number places nothing.
    if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.scale)) {
        // The number is taken only with a kept record, so a dropped glyph leaves no hole in the
        // reveal order. The pen advances either way.
        r.sequence = sequence++;
        glyphs.push_back(r);
    }

    if (run_offset)
        pen_x = gap_after + run_extra + em + base;
    else if (shifted)
        pen_x = gap_after + override_->extra_advance + width + base;
    else
        pen_x = gap_after + width + pen_x;
}

// `w` is what the run takes beyond one cell, and `h` moves the base so the piece sits over its
// cells. For n = 1, em 40, gap 4, no slant and a spacing factor of 1, w is 0, h is 4 - 1 = 3,
// shift is 3 and run_extra is 3 - 4 = -1. The slant must stay above -1, as `u` divides.
RunPieceOffset run_piece_offset(float em, float n, float gap, float slant, bool synth_italic) {
    const float e = em / 40.0f, s = spacing_factor(), u = slant + 1.0f;
    const float w = ((n - 1) * gap * e + (kCellUnits * e * n + (n - 1) * gap) * s) - kCellUnits * e;
    RunPieceOffset out;
    out.h = (((2 * gap * e + w) * 0.5f - (n - 1) * gap * 0.5f) - 1.0f) / u;
    float extra = 0.0f;
    if (synth_italic) {
        out.h -= 0.1f * w;
        extra = 0.3f * w;
    }
    out.shift = 2 * out.h - out.h / u;
    out.run_extra = out.shift + extra - e * gap;
    return out;
}

namespace {

// glyph_metrics, inlined into the English runs: its result then stays in registers
// instead of passing through memory.
[[gnu::always_inline]] inline GlyphUnitMetrics unit_metrics(const GlyphUnit& unit, std::span<const char32_t> chars,
                                                            const GlyphOverride* override_, const FontQueries& fonts,
                                                            const LayoutBox& box, int32_t prev_char, uint8_t font_kind,
                                                            float slant, uint8_t synth_italic) {
    // Kerning and adjustment are looked up for the code that is drawn, so a run is kerned as its
    // piece. A negative `prev_char` stands for a line start.
    const char32_t code = unit.run_code >= 0 ? char32_t(unit.run_code) : chars[unit.index];
    const char32_t prev = prev_char < 0 ? kNoPrevChar : char32_t(prev_char);
    GlyphUnitMetrics m;
    m.kerning = fonts.kerning(prev, code, font_kind, box.size) * box.scale;
    m.adjustment = fonts.advance_adjustment(code, font_kind, box.size) * box.scale;
    if (unit.run_code < 0) {
        const float advance = fonts.glyph_advance(code, font_kind, box.size);
        if (override_) {
            m.advance = advance * override_->glyph_scale * override_->advance_factor;
            m.gap = override_->gap_after;
            // Both values already carry the box scale, so it is divided out before the override's
            // scale goes in. With box scale 0.5 and glyph scale 0.6 the factor is 1.2, and a
            // kerning of 2 ends as 2 x 0.5 x 1.2 = 1.2, which is 2 x 0.6. The box scale must not
            // be 0.
            const float k = override_->glyph_scale * override_->advance_factor / box.scale;
            m.kerning *= k;
            m.adjustment *= k;
        } else {
            m.advance = advance * box.scale;
            m.gap = box.gap;
        }
        return m;
    }
    const float e = box.size * box.scale / 40.0f, c = float(unit.run_length), t = box.gap, v = slant;
    // For 3 cells, gap 4, em 40 and no slant: (-4 + 4 - 1) x 0.25 = -0.25. The offset is part of
    // the advance below and is also added to the x of the placed piece.
    const float h = (-0.5f * (c - 1) * t + t * e - 1) * 0.25f / (v + 1);
    const float x = synth_italic == 1 && is_multi_language_edition() ? 0.25f / c : v;
    m.run_offset = h;
    m.advance = (kCellUnits * e * c + (c - 1) * t) * spacing_factor() + h;
    m.gap = (2 * h - h / (x + 1)) * 0.25f - t * e + t;
    return m;
}

}  // namespace

GlyphUnitMetrics glyph_metrics(const GlyphUnit& unit, std::span<const char32_t> chars,
                               const GlyphOverride* override_, const FontQueries& fonts, const LayoutBox& box,
                               int32_t prev_char, uint8_t font_kind, float slant, uint8_t synth_italic) {
    return unit_metrics(unit, chars, override_, fonts, box, prev_char, font_kind, slant, synth_italic);
}

// ---------------------------------------------------------------- runs

namespace {

// The state of one run, passed to whichever path lays it. The members are references to the
// caller's pen, style, sequence and list, so changes carry on into the next run.
struct RunArgs {
    PlacementContext& layout;
    std::vector<char32_t>& chars;
    uint8_t mode;
    int32_t next_char;
    const std::vector<GlyphOverride>* overrides;
    TextStyleState& style;
    float& pen_x;
    float& pen_y;
    uint64_t& sequence;
    std::vector<LaidGlyph>& glyphs;

    // Null means either that there is no override list or that the index is past its end; callers
    // that must tell these apart test `overrides` themselves.
    const GlyphOverride* override_at(size_t i) const {
        return overrides && i < overrides->size() ? &(*overrides)[i] : nullptr;
    }
    // The piece and length of the run placed as one glyph at i, or none: a lone box
    // stays itself, and so does a lone dash of message text (it became the piece).
    std::optional<std::pair<char32_t, size_t>> placed_run(size_t i) const {
        const char32_t c = chars[i];
        if (!is_dash(c) && c != kBox) return std::nullopt;
        const size_t extent = run_extent(chars, i);
        const char32_t piece = is_dash(c) ? kDashPiece : kBoxPiece;
        const bool single = extent == 1 && ((is_dash(c) && mode == kModeMessage) || c == kBox);
        if (!layout.fonts.bitmap_font_has(piece) || single) return std::nullopt;
        return std::pair{piece, std::min<size_t>(extent, kMaxRunLength)};
    }
};

// What a unit's metrics were taken under on the English path.
struct ScannedMetrics {
    GlyphUnitMetrics metrics;
    int32_t prev = -1;
    size_t epoch = 0;
    // Stays false for units the search has not reached, so their default `prev` of -1 is not taken
    // for a match at a line start.
    bool valid = false;
};

// Measures the run once, then hands each character or piece to place_glyph, which does the line
// breaking. With an override list the measures of single characters come from the list instead,
// and hidden ones are left out without moving the pen.
void cell_run(RunArgs& r) {
    const LayoutBox& box = r.layout.box;
    thread_local std::vector<GlyphMeasure> measures;
    measure_glyphs(r.layout.fonts, r.chars, r.next_char, r.mode, box.size, box.scale, box.gap, r.style, measures);
    for (size_t i = 0; i < r.chars.size();) {
        const char32_t c = r.chars[i];
        if (const auto run = r.placed_run(i)) {
            const auto [piece, n] = *run;
            const GlyphOverride* o = r.override_at(i);
            if (!o) {
                // The run stands for n characters, so the gap after it is the one measured for its
                // last character.
                place_glyph(r.layout, c, int32_t(piece), uint8_t(n), std::nullopt, nullptr, measures[i + n - 1].gap_after,
                            r.style, r.pen_x, r.pen_y, r.sequence, r.glyphs);
            } else if (o->hidden == 0 && o->run_as_glyph) {
                // Passed as an ordinary character with its own measure, so the piece is centred in
                // one cell and is not stretched. The step below still skips all n characters.
                place_glyph(r.layout, piece, -1, 1, GlyphMeasure{o->advance, o->glyph_scale, o->gap_after}, o,
                            o->gap_after, r.style, r.pen_x, r.pen_y, r.sequence, r.glyphs);
            } else if (o->hidden == 0) {
                place_glyph(r.layout, c, int32_t(piece), uint8_t(n), std::nullopt, o, o->gap_after, r.style, r.pen_x,
                            r.pen_y, r.sequence, r.glyphs);
            }
            // The override of the first character speaks for the whole run, so the others are
            // skipped even when it is hidden.
            i += n;
            continue;
        }
        if (r.overrides) {
            const GlyphOverride* o = r.override_at(i);
            if (o && o->hidden == 0)
                place_glyph(r.layout, c, -1, 1, GlyphMeasure{o->advance, o->glyph_scale, o->gap_after}, o, o->gap_after,
                            r.style, r.pen_x, r.pen_y, r.sequence, r.glyphs);
        } else {
            place_glyph(r.layout, c, -1, 1, measures[i], nullptr, measures[i].gap_after, r.style, r.pen_x, r.pen_y,
                        r.sequence, r.glyphs);
        }
        ++i;
    }
}

// Alternates between searching for the first unit that overflows and placing units up to the break
// found for it. The break is searched from the start of the line in the message, which may lie in
// an earlier run, so glyphs already placed may have to move down.
void english_run(RunArgs& r, MessageCharContext& mc) {
    const LayoutBox& box = r.layout.box;
    const FontQueries& fonts = r.layout.fonts;
    // Kept from run to run of the thread (runs do not nest).
    thread_local std::vector<GlyphUnit> units;
    // Hidden characters make no unit but keep their index, so message positions worked out from
    // units stay right.
    units.clear();
    for (size_t i = 0; i < r.chars.size();) {
        const GlyphOverride* o = r.override_at(i);
        const bool hidden = r.overrides && (!o || o->hidden);
        if (const auto run = r.placed_run(i)) {
            if (!hidden) units.push_back({i, uint8_t(run->second), int32_t(run->first)});
            i += run->second;
            continue;
        }
        if (!hidden) units.push_back({i, 1, -1});
        ++i;
    }
    const LineBreakTablesHandle tables = installed_line_break_tables();
    const size_t base_pos = mc.position;
    auto message_pos = [&](const GlyphUnit& u) { return base_pos + u.index; };
    auto metrics_of = [&](const GlyphUnit& u, int32_t prev) {
        return unit_metrics(u, r.chars, r.override_at(u.index), fonts, box, prev, r.style.font_kind, r.style.slant,
                            r.style.synth_italic);
    };
    // The next unit starts a line, so it must neither kern with the old line nor inherit its
    // pending stretch. `at` is the message position where the next break search begins.
    auto line_break = [&](size_t at) {
        r.pen_x = box.left;
        r.pen_y += box.line_pitch;
        r.style.prev_char = -1;
        r.style.pending_x = 0;
        mc.last_break = at;
        mc.line_has_content = 0;
    };
    // The metrics the overflow search took, kept for the placement that follows it: a
    // unit's metrics depend on the unit, the character before it and which fonts are
    // armed, so they are taken again only when one of those differs.
    // Other queries keep state this path cannot see: their metrics are always taken again.
    const auto* memo = dynamic_cast<const MemoFonts*>(&fonts);
    thread_local std::vector<ScannedMetrics> scanned;
    // Empty when the queries are not MemoFonts, so a non-empty list also means that `memo` may be
    // dereferenced.
    scanned.assign(memo ? units.size() : 0, ScannedMetrics{});
    const size_t first_record = r.glyphs.size();
    size_t i = 0;
    while (i < units.size()) {
        // Find the unit that overflows this line.
        size_t overflow = units.size();
        float px = r.pen_x;
        int32_t prev = r.style.prev_char;
        for (size_t j = i; j < units.size(); ++j) {
            const auto m = metrics_of(units[j], prev);
            if (!scanned.empty()) scanned[j] = {m, prev, memo->arming_state(), true};
            // A unit at the left edge never overflows, however wide, or a narrow box would never
            // get past it. The adjustment counts only in this test and not in the pen: at 570 with
            // kerning -1, advance 30 and adjustment 2 the end is 601, over a right edge of 600.
            if (px > box.left && px + m.kerning + m.advance + m.adjustment > box.right) {
                overflow = j;
                break;
            }
            px += m.kerning + m.advance + m.gap;
            prev = int32_t(units[j].run_code >= 0 ? char32_t(units[j].run_code) : r.chars[units[j].index]);
        }
        size_t end = units.size();  // one past the last unit of the line
        bool breaks = false;
        if (overflow < units.size()) {
            const size_t p = std::min(message_pos(units[overflow]), mc.chars.size());
            const size_t found = tables ? tables->next_break(mc.chars, mc.last_break, p)
                                        : fallback_break(mc.chars, mc.last_break, p);
            size_t next_start = found + 1;
            // No break before the overflowing unit: pointing back at the line's start makes the
            // test below fail, so nothing already placed is moved.
            if (mc.line_has_content && found >= p) next_start = mc.last_break;
            const size_t line_first = message_pos(units[i]);
            // True when the break lies before the units still to be placed, on a glyph recorded
            // for this line. Requiring it to be past the last break means that the same break
            // cannot be taken twice.
            if (next_start < line_first && next_start > mc.last_break && next_start < mc.bases.size() &&
                mc.bases[next_start].flag == 1) {
                // Earlier glyphs of this line move to the next one with what follows them.
                const auto& start_base = mc.bases[next_start];
                const char32_t sc = mc.chars[next_start];
                const float k = fonts.kerning(kNoPrevChar, sc, r.style.font_kind, box.size) * box.scale;
                // Carries the first moved glyph to the left edge: from x 500 with left 0 and no
                // kerning, dx is -500, and a pen at 590 goes on from 90.
                const float dx = box.left + k - start_base.x;
                for (size_t q = next_start; q < line_first && q < mc.bases.size(); ++q) {
                    // The recorded pens move along with the glyphs, as a later break may start
                    // from one of them.
                    auto& b = mc.bases[q];
                    if (b.flag != 1 || b.glyph >= r.glyphs.size()) continue;
                    b.x += dx;
                }
                const size_t from_glyph = start_base.glyph;
                for (size_t g = from_glyph; g < r.glyphs.size(); ++g) {
                    r.glyphs[g].x += dx;
                    r.glyphs[g].y += box.line_pitch;
                    if (r.glyphs[g].kind != kTextGlyph) r.glyphs[g].icon_y += box.line_pitch;
                }
                r.pen_x += dx;
                r.pen_y += box.line_pitch;
                r.style.pending_x = 0;
                mc.last_break = next_start;
                mc.line_has_content = 0;
                // Searches again from the same unit, now with the moved pen, since the units after
                // the moved glyphs may fit or overflow elsewhere.
                continue;
            }
            // Units run in message order: the line ends at the first one past the break.
            end = i + 1;
            for (size_t j = i; j < units.size() && message_pos(units[j]) <= found; ++j) end = std::max(end, j + 1);
            breaks = true;
        }
        for (size_t j = i; j < end; ++j) {
            const GlyphUnit& u = units[j];
            const GlyphOverride* o = r.override_at(u.index);
            const bool reuse = !scanned.empty() && scanned[j].valid && scanned[j].prev == r.style.prev_char &&
                               scanned[j].epoch == memo->arming_state();
            auto m = reuse ? scanned[j].metrics : metrics_of(u, r.style.prev_char);
            const char32_t code = u.run_code >= 0 ? char32_t(u.run_code) : r.chars[u.index];
            float x_add = 0.0f, scale = box.scale;
            if (o) {
                // The advance of a single character already holds the advance factor; this turns
                // it into the width factor. Advance 20 with factors 1.2 and 1 gives a stretch of
                // 0.2, an extra of 4 and an advance of 24. The advance factor must not be 0.
                const float stretch = o->width_factor / o->advance_factor - 1.0f;
                const float extra = (m.kerning + m.advance) * stretch;
                m.kerning += m.kerning * stretch;
                m.advance += m.advance * stretch;
                r.style.pending_x += extra;
                if (o->has_shift == 1) {
                    x_add = o->shift;
                    m.advance += o->extra_advance;
                }
                scale = o->width_factor * o->glyph_scale;
            } else {
                // Stretch gathered from overridden glyphs on this line shifts the drawn glyph
                // only; the pen does not take it in.
                x_add = r.style.pending_x;
            }
            r.pen_x += m.kerning;
            const size_t pos = message_pos(u);
            LaidGlyph g;
            g.kind = kTextGlyph;
            g.code = code;
            g.x = r.pen_x + x_add + (u.run_code >= 0 ? m.run_offset : 0.0f);
            g.y = r.pen_y;
            g.size = box.size;
            g.scale = scale;
            g.slant = u.run_code >= 0 && r.style.synth_italic && is_multi_language_edition() ? 0.25f / float(u.run_length)
                                                                                              : r.style.slant;
            g.font_kind = r.style.font_kind;
            if (u.run_code >= 0) {
                g.is_run = 1;
                g.run_length = u.run_length;
                g.run_gap = box.gap;
            }
            if (o) g.width_factor = o->width_factor;
            if (std::isfinite(g.x) && std::isfinite(g.scale)) {
                g.sequence = r.sequence++;
                // Must come before the push, as the list size is then the index of the new glyph.
                // The bare pen is stored, without shift or run offset, because a later move of the
                // line is reckoned from it.
                if (pos < mc.bases.size()) mc.bases[pos] = {1, r.glyphs.size(), r.pen_x};
                r.glyphs.push_back(g);
            }
            r.pen_x += m.advance + m.gap;
            r.style.prev_char = int32_t(code);
        }
        i = end;
        // With no unit left, the next line begins at the first character after this run.
        if (breaks) line_break(i < units.size() ? message_pos(units[i]) : base_pos + r.chars.size());
    }
    // Counts every code point of the run, hidden ones and those inside pieces too, so that the
    // next run's units map to the right places in the message.
    mc.position = base_pos + r.chars.size();
    finish_records(r.glyphs, first_record, r.style);
}

// Fills lines in reading order first and reorders each one for display afterwards, since breaks
// must follow the order of reading. Each line is set against the right edge of the box, so the
// incoming pen x is not used, and overrides play no part.
void right_to_left_run(RunArgs& r) {
    const LayoutBox& box = r.layout.box;
    const FontQueries& fonts = r.layout.fonts;
    const auto shaped = shape_arabic(r.chars, fonts);
    auto advance_of = [&](char32_t c) {
        // Marks take no width, as they sit on their base. Arabic letters join, so they get no gap;
        // other characters get half of it.
        if (is_arabic_mark(c)) return 0.0f;
        float a = fonts.glyph_advance(c, r.style.font_kind, box.size) * box.scale;
        const bool arabic = (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
                            (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
        if (!arabic) a += box.gap / 2;
        return a;
    };
    // Runs of white space and of other characters.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < shaped.size();) {
        size_t j = i + 1;
        while (j < shaped.size() && is_white_space(shaped[j]) == is_white_space(shaped[i])) ++j;
        runs.push_back({i, j});
        i = j;
    }
    // At least one glyph size, so a box with little or no width still has a limit to fill against.
    const float limit = std::max(box.right - box.left, box.size);
    std::vector<std::vector<char32_t>> lines(1);
    float line_width = 0.0f;
    // Drops trailing white space, so it cannot push the right-aligned text inwards, and opens an
    // empty line.
    auto close_line = [&] {
        auto& l = lines.back();
        while (!l.empty() && is_white_space(l.back())) l.pop_back();
        lines.emplace_back();
        line_width = 0.0f;
    };
    for (const auto& [a, b] : runs) {
        const bool space = is_white_space(shaped[a]);
        if (space && lines.back().empty()) continue;
        float w = 0.0f;
        for (size_t k = a; k < b; ++k) w += advance_of(shaped[k]);
        // With limit 600, a line of 560 and a word of 60 make 620, so the word starts a new line.
        // White space that overflows is dropped instead of starting one.
        if (!lines.back().empty() && line_width + w > limit) {
            close_line();
            if (space) continue;
        }
        // Only a word wider than a whole line is cut, and only at the start of a line.
        if (!space && lines.back().empty() && w > limit) {
            // Cut into clusters: a character with its marks.
            for (size_t k = a; k < b;) {
                size_t e = k + 1;
                while (e < b && is_arabic_mark(shaped[e])) ++e;
                float cw = 0.0f;
                for (size_t q = k; q < e; ++q) cw += advance_of(shaped[q]);
                // A cluster wider than the limit still goes on an empty line, so the loop always
                // moves on.
                if (!lines.back().empty() && line_width + cw > limit) close_line();
                lines.back().insert(lines.back().end(), shaped.begin() + k, shaped.begin() + e);
                line_width += cw;
                k = e;
            }
            continue;
        }
        lines.back().insert(lines.back().end(), shaped.begin() + a, shaped.begin() + b);
        line_width += w;
    }
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    const size_t first_record = r.glyphs.size();
    for (size_t li = 0; li < lines.size(); ++li) {
        // The pen goes down only between lines, so it stays on the last one for whatever follows.
        if (li > 0) r.pen_y += box.line_pitch;
        while (!lines[li].empty() && is_white_space(lines[li].back())) lines[li].pop_back();
        const auto display = reorder_right_to_left(lines[li]);
        float width = 0.0f;
        for (char32_t c : display) width += advance_of(c);
        // With right 600 and width 220 the line starts at 380; a line wider than the box starts at
        // the left edge and runs over on the right.
        float x = std::max(box.right - width, box.left);
        const uint64_t top = r.sequence + display.size();
        float prev_x = x, prev_advance = 0.0f;
        for (size_t k = 0; k < display.size(); ++k) {
            const char32_t c = display[k];
            const float a = advance_of(c);
            LaidGlyph g;
            g.kind = kTextGlyph;
            g.code = c;
            // A mark is set 35 % into the last unmarked character before it in display order.
            // Without one it falls on the line start, as the advance is then 0.
            g.x = is_arabic_mark(c) ? prev_x + 0.35f * prev_advance : x;
            g.y = r.pen_y;
            g.size = box.size;
            g.scale = box.scale;
            g.slant = r.style.slant;
            g.font_kind = r.style.font_kind;
            // From a sequence of 10, four glyphs get 13, 12, 11 and 10 from left to right, and the
            // next line goes on at 14.
            g.sequence = top - 1 - k;  // the first display position is read last
            r.glyphs.push_back(g);
            if (!is_arabic_mark(c)) {
                prev_x = x;
                prev_advance = a;
                x += a;
            }
        }
        r.sequence = top;
        r.pen_x = x;
    }
    finish_records(r.glyphs, first_record, r.style);
}

}  // namespace

void layout_glyph_runs_b(PlacementContext& layout, std::string_view text, uint8_t mode, int32_t next_char,
                         const std::vector<GlyphOverride>* overrides, TextStyleState& style, float& pen_x,
                         float& pen_y, uint64_t& sequence, std::vector<LaidGlyph>& glyphs,
                         MessageCharContext& message_chars) {
    // Kept from run to run of the thread (runs do not nest).
    thread_local std::vector<char32_t> chars;
    // Override indexes count these code points, not bytes.
    code_points_of(text, chars);
    if (mode == kModeMessage) replace_isolated_dashes(chars, layout.fonts);
    RunArgs args{layout, chars, mode, next_char, overrides, style, pen_x, pen_y, sequence, glyphs};
    // Tested before the edition, so right-to-left text takes its own path in English too. That
    // path has no use for the break state but must still advance the message position for the runs
    // after it.
    if (has_right_to_left(chars)) {
        right_to_left_run(args);
        message_chars.position += chars.size();
    } else if (is_english()) {
        english_run(args, message_chars);
    } else {
        const size_t first = glyphs.size();
        cell_run(args);
        finish_records(glyphs, first, style);
    }
}

}  // namespace ostrel::text
