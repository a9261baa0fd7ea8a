/*
 * Turns message tokens into one paragraph byte string, has it broken into lines, and carries the
 * line starts back to the tokens. layout_glyph_runs appends the tokens with control bytes around
 * half-width stretches, recording a ParagraphUnit for each placed character or run and a byte span
 * for ruby pairs. The breaker answers with byte positions in that string, and Mapper looks them up
 * in these records: outside a ruby span a position can flag a unit, inside one it can divide base
 * and ruby into a RubySplit. Mapper::finish comes last, as it gathers the flags. The working
 * storage is thread-local, so calls on one thread must not nest.
 */
#include "text/paragraph_runs.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "kinsoku/kinsoku.hpp"
#include "linebreak/code_points.hpp"
#include "linebreak/text_globals.hpp"
#include "text/line_filling.hpp"
#include "text/text_rules.hpp"

namespace ostrel::text {

namespace {

using ParagraphRunsToken = MarkupToken;

// Bytes of the console's paragraph text.
enum : uint8_t {
    kPieceEnd = 0x06,
    kLineFeed = 0x0A,
    kFormFeed = 0x0C,
    // Heads a collapsed run: this byte, a count byte, one copy of the character, then kPieceEnd.
    // Mapper::split writes runs this way, while the paragraph text itself holds every copy.
    kPieceStart = 0x0D,
    kParagraphRunsSpanOpen = 0x10,
    kParagraphRunsSpanClose = 0x11,
    kFontSpanOpen = 0x14,
    kFontSpanClose = 0x15,
    kIconOpen = 0x16,
    kIconClose = 0x17,
    kMessageFont = 0x18,
    // This opener and the next stand in for kParagraphRunsSpanOpen before bangs in the second
    // title; the same closing byte ends all three.
    kParagraphRunsSpanOpenBangs = 0x1A,
    kParagraphRunsSpanOpenTriple = 0x1B,
};

bool paragraph_half_width(char32_t c, bool ruby_base) {
    // Fan translation widens the half-width range outside ruby bases: U+00E9 counts as half width
    // in plain text there, but not in a ruby base.
    if (fan_translation_mode() != 0 && !ruby_base) return c < 257 || (c >= 0xE000 && c <= 0xF000);
    return is_ascii_printable(c);
}

bool is_bang(char32_t c) { return c == U'!' || c == U'?'; }

bool in_set(std::string_view set, std::string_view character) {
    return set_contains_utf8(set, pack_utf8_char(character).packed);
}

void close_span(std::string& text, bool& open) {
    if (open) text.push_back(char(kParagraphRunsSpanClose));
    open = false;
}
// Does nothing when a span is already open, so the opener is settled by the character that starts
// the stretch and later ones cannot change it.
void open_span(std::string& text, bool& open, uint8_t opener = kParagraphRunsSpanOpen) {
    if (!open) text.push_back(char(opener));
    open = true;
}

// Character index -> byte offset of a UTF-8 string (by lead bytes).
size_t offset_of_char(std::string_view s, size_t index) {
    // Control bytes count as characters here, as they do in char_count, so indices from the two
    // agree. With a span opener, "a" and a three-byte character, index 2 gives byte 2, and index 3
    // or more gives the size, 5.
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((uint8_t(s[i]) & 0xC0) == 0x80) continue;
        if (count == index) return i;
        ++count;
    }
    return s.size();
}
size_t char_count(std::string_view s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char b) { return (uint8_t(b) & 0xC0) != 0x80; }));
}

// One ruby base in the paragraph text: bytes from begin up to but not including end, with the
// half-width span markers inside, and its units as a range in the unit list. The token index leads
// back to the ruby string.
struct RubySpan {
    size_t begin = 0;
    size_t end = 0;
    size_t token = 0;
    size_t first_unit = 0;
    size_t unit_count = 0;
};

// A ruby split's working strings and lists, their storage kept from split to split of the
// thread (a split makes no other split); each split empties them as it takes them.
struct SplitScratch {
    // State after one step of writing the ruby: the byte length reached in the console string and
    // the number of ruby code points used so far. It turns a byte cut back into a code point
    // count.
    struct Item {
        size_t after = 0;
        size_t count = 0;
    };
    std::string console;
    std::vector<std::pair<size_t, size_t>> positions;  // paragraph -> console
    std::vector<size_t> unit_at;                        // console position of each base unit
    // Runs parallel to unit_at: how many glyphs each base unit stands for.
    std::vector<uint32_t> copies;
    std::vector<char32_t> ruby;
    std::string rc;
    std::vector<Item> items;
};

SplitScratch& kept_split_scratch() {
    thread_local SplitScratch kept;
    return kept;
}

// The flags of a paragraph's units, kept from paragraph to paragraph of the thread.
std::vector<uint8_t>& kept_unit_flags(size_t units) {
    thread_local std::vector<uint8_t> kept;
    // Clears the flags of the previous paragraph. The same vector is handed out at each call on a
    // thread, so only one Mapper per thread can be in use at a time.
    kept.assign(units, 0);
    return kept;
}

// Maps the breaker's line starts back onto the units and ruby tokens, into `out`, whose
// splits' strings are written over those of the last paragraph the list held.
class Mapper {
public:
    Mapper(const FontQueries& fonts, const std::string& text, std::vector<ParagraphUnit>& units,
           const std::vector<RubySpan>& spans, std::span<const ParagraphRunsToken> tokens, const KinsokuRules& rules,
           GlyphRunBreaks& out)
        : fonts_(fonts), text_(text), units_(units), spans_(spans), tokens_(tokens), rules_(rules),
          flags_(kept_unit_flags(units.size())), out_(out) {}

    // Takes one line start, a byte position in the paragraph text. Ruby spans are tried first,
    // because a line start inside a pair has to divide the ruby too and cannot simply flag a unit.
    void map(size_t p) {
        for (const RubySpan& span : spans_)
            if (p >= span.begin && p < span.end) return split(span, p);
        // With fan translation, line starts outside ruby spans are dropped, so the flags come from
        // ruby pairs alone.
        if (fan_translation_mode() != 0) return;
        for (size_t u = 0; u < units_.size(); ++u) {
            if (units_[u].first <= p && units_[u].last_copy >= p) {
                // A run is one unit and cannot be broken inside. A line start at its first or last
                // copy moves the whole run to the new line; one at a copy between them is ignored.
                if (p == units_[u].first || p == units_[u].last_copy) flags_[u] = 1;
                return;
            }
        }
        // The position is on a byte that belongs to no unit, such as a span marker or an icon
        // byte, so the break goes to the next unit. This relies on units being in text order.
        for (size_t u = 0; u < units_.size(); ++u)
            if (units_[u].first >= p) {
                flags_[u] = 1;
                return;
            }
        trailing_ = 1;
    }

    void finish(uint64_t page_breaks_as_lines) {
        out_.page_breaks.clear();
        out_.unit_breaks.clear();
        // Sorts the flags by kind of unit: page breaks get their own list, line breaks are left
        // out, and the rest keep their order in unit_breaks.
        for (size_t u = 0; u < units_.size(); ++u) {
            if (units_[u].page_unit)
                out_.page_breaks.push_back(flags_[u]);
            else if (!units_[u].line_unit)
                out_.unit_breaks.push_back(flags_[u]);
        }
        // Drops the splits left over from an earlier paragraph in the same output.
        out_.splits.resize(split_count_);
        out_.page_breaks_as_lines = page_breaks_as_lines;
        out_.trailing_break = trailing_;
    }

private:
    void flag_or_trailing(size_t unit) {
        if (unit < units_.size())
            flags_[unit] = 1;
        else
            trailing_ = 1;
    }

    void split(const RubySpan& span, size_t p) {
        // A pair is divided at most once: the first line start that splits it wins. The check
        // after this one also gives up when a unit of the base already starts a line.
        for (size_t k = 0; k < split_count_; ++k)
            if (out_.splits[k].token_index == span.token) return;
        for (size_t u = span.first_unit; u < span.first_unit + span.unit_count; ++u)
            if (flags_[u]) return;

        // The base as a console string, and where paragraph positions land in it.
        SplitScratch& scratch = kept_split_scratch();
        std::string& console = scratch.console;
        console.clear();
        auto& positions = scratch.positions;
        positions.clear();
        auto& unit_at = scratch.unit_at;
        unit_at.clear();
        auto& copies = scratch.copies;
        copies.clear();
        size_t unit = span.first_unit;
        const size_t last_unit = span.first_unit + span.unit_count;
        for (size_t b = span.begin; b < span.end && b < text_.size();) {
            if (unit < last_unit && units_[unit].first == b) {
                const ParagraphUnit& pu = units_[unit];
                const std::string one = utf8::encode(pu.character);
                positions.push_back({b, console.size()});
                if (pu.character == kDashPiece || pu.character == kBoxPiece) {
                    // A run of 4 copies becomes four parts here: start byte, count 4, one
                    // character, end byte. The first copy maps to the start byte and the last copy
                    // to the character, so the two ends of the run stay distinct.
                    console.push_back(char(kPieceStart));
                    console.push_back(char(uint8_t(std::min<uint32_t>(pu.copies, kMaxRunLength))));
                    unit_at.push_back(console.size());
                    positions.push_back({pu.last_copy, console.size()});
                    console += one;
                    console.push_back(char(kPieceEnd));
                } else {
                    unit_at.push_back(console.size());
                    if (pu.last_copy != b) positions.push_back({pu.last_copy, console.size()});
                    console += one;
                }
                copies.push_back(pu.copies);
                // Jumps over all copies of the unit, since the console string has already taken
                // them as one.
                b = pu.last_copy + one.size();
                ++unit;
                continue;
            }
            // Bytes between units, the half-width span markers, are copied as they are and get a
            // position too, because a line start can fall on them.
            positions.push_back({b, console.size()});
            console.push_back(text_[b]);
            ++b;
        }
        std::optional<size_t> d;
        for (const auto& [para, con] : positions)
            if (para == p) {
                d = con;
                break;
            }
        // No entry matches when the line start is at a middle copy of a run; the pair is then left
        // whole.
        if (!d) return;
        const size_t n = console.size(), big_n = char_count(console);
        if (n == 0 || big_n == 0) return;
        size_t a;
        const auto byte = [&](size_t at) { return uint8_t(console[at]); };
        if (*d == 0) {
            a = 0;
        } else if (*d >= 2 && (byte(*d - 2) == kPieceStart || byte(*d - 2) == 0x07)) {
            // Right after a start byte and its count, the position steps back onto the count byte.
            a = *d - 1;
        } else {
            const uint8_t before = byte(*d - 1);
            const bool marker = before == 1 || before == 3 || before == 5 || before == 7 || before == 13 ||
                                before == 14 || before == 16 || before == 18;
            a = marker ? *d : *d + 1;
        }
        // Scales the byte position to a character index. For a base of three three-byte
        // characters, n is 9 and big_n is 3; a line start at the second has d = 3, so a = 4 and i
        // = 4 * 3 / 9 = 1.
        const size_t i = a * big_n / n;

        // The ruby as a console string, item by item.
        const auto& ruby_token = *tokens_[span.token].get_if<ParagraphRunsToken::Ruby>();
        std::vector<char32_t>& ruby = scratch.ruby;
        code_points_of(ruby_token.ruby, ruby);
        std::string& rc = scratch.rc;
        rc.clear();
        bool open = false;
        auto& items = scratch.items;
        items.clear();
        size_t written = 0;
        // Writes the ruby with the same kinds of markers as the base, because the cut is measured
        // in console characters, markers included. Each pass records an item, so the cut can be
        // traced back to code points.
        for (size_t k = 0; k < ruby.size();) {
            const char32_t c = ruby[k];
            if (is_dash(c) || c == kBox) {
                close_span(rc, open);
                size_t e = k + 1;
                while (e < ruby.size() && (is_dash(c) ? is_dash(ruby[e]) : ruby[e] == kBox)) ++e;
                const char32_t piece = is_dash(c) ? kDashPiece : kBoxPiece;
                const size_t len = e - k;
                // Without the piece in the bitmap font, or for a lone box, the character is
                // written by itself and the loop meets the rest of the run again. A run longer
                // than kMaxRunLength becomes several pieces.
                if (fonts_.bitmap_font_has(piece) && !(c == kBox && len == 1)) {
                    const size_t cnt = std::min<size_t>(len, kMaxRunLength);
                    rc.push_back(char(kPieceStart));
                    rc.push_back(char(uint8_t(cnt)));
                    rc += utf8::encode(piece);
                    rc.push_back(char(kPieceEnd));
                    written += cnt;
                    k += cnt;
                } else {
                    rc += utf8::encode(c);
                    written += 1;
                    k += 1;
                }
            } else if (is_ascii_printable(c)) {
                const bool bangs = is_second_title() && is_bang(c) && k + 1 < ruby.size() && is_bang(ruby[k + 1]);
                open_span(rc, open, bangs ? kParagraphRunsSpanOpenBangs : kParagraphRunsSpanOpen);
                rc.push_back(char(c));
                written += 1;
                k += 1;
            } else {
                close_span(rc, open);
                rc += utf8::encode(c);
                written += 1;
                k += 1;
            }
            items.push_back({rc.size(), written});
        }
        close_span(rc, open);
        const size_t m = char_count(rc);
        // Cuts the ruby in the same proportion as the base. With six kana over the three
        // characters above, m = 6 and i = 1 give s = 2, so two kana stay on the first line.
        const size_t s = m * i / big_n;
        // No ruby would stay on the first line, so the pair is not divided: the break goes before
        // its first unit and the whole pair moves down.
        if (s == 0) {
            flags_[span.first_unit] = 1;
            return;
        }
        size_t o = offset_of_char(rc, s);
        if (o < rc.size()) {
            const PackedChar x = pack_utf8_char(std::string_view(rc).substr(o));
            // A character that may not start a line stays on the first line with the part before
            // it. If the one after it is forbidden as well, the cut goes one character back
            // instead; s is at least 1 here, so s - 1 is valid.
            if (in_set(rules_.start_forbidden, std::string_view(rc).substr(o, x.length))) {
                const size_t after = o + x.length;
                const bool next_forbidden =
                    after < rc.size() &&
                    in_set(rules_.start_forbidden, std::string_view(rc).substr(after, pack_utf8_char(std::string_view(rc).substr(after)).length));
                o = next_forbidden ? offset_of_char(rc, s - 1) : after;
            }
        }
        // Keeps the last item that ends at or before the cut. A collapsed run that straddles the
        // cut therefore goes whole to the second part.
        size_t kept = 0;
        for (const SplitScratch::Item& it : items)
            if (it.after <= o) kept = it.count;
        // Slots from earlier paragraphs are reused for their string storage, so each field is
        // written again below.
        if (split_count_ == out_.splits.size()) out_.splits.emplace_back();
        RubySplit& split = out_.splits[split_count_];
        split.token_index = span.token;
        split.base_units = 0;
        split.base_glyphs = 0;
        string_from_code_points(std::span(ruby).first(std::min(kept, ruby.size())), split.first_ruby);
        string_from_code_points(std::span(ruby).subspan(std::min(kept, ruby.size())), split.second_ruby);
        // i reaches big_n when the line start is on the byte that closes a half-width base. For
        // the base "ab" the console string has 4 bytes, d = 3 gives a = 4 and i = 4, and all units
        // then stay on the first line.
        const size_t cut = i >= big_n ? console.size() : offset_of_char(console, i);
        for (size_t u = 0; u < unit_at.size(); ++u) {
            // Counts the base units that begin before the cut. In the three-character example
            // unit_at is 0, 3, 6 and the cut is byte 3, so one unit stays.
            if (i < big_n && unit_at[u] >= cut) break;
            split.base_units += 1;
            split.base_glyphs += copies[u];
        }
        // The new line starts at the first base unit left over. If none is left, that is the unit
        // after the pair, or the trailing flag when the pair ends the paragraph.
        flag_or_trailing(span.first_unit + split.base_units);
        ++split_count_;
    }

    const FontQueries& fonts_;
    const std::string& text_;
    std::vector<ParagraphUnit>& units_;
    const std::vector<RubySpan>& spans_;
    std::span<const ParagraphRunsToken> tokens_;
    const KinsokuRules& rules_;
    std::vector<uint8_t>& flags_;
    GlyphRunBreaks& out_;
    size_t split_count_ = 0;  // the splits of this paragraph: the first ones of out_.splits
    uint8_t trailing_ = 0;
};

}  // namespace

float half_width_advance(const HalfWidthContext& context, char32_t c) {
    // The font is asked at the unscaled size and the box scale applied afterwards: an advance of
    // 20 at scale 1 gives 14.5.
    return context.fonts.glyph_advance(c, context.request_kind, context.box.size) * context.box.scale * 0.725f;
}

// Appends one run and records its units. The half-width span may still be open on return, so that
// the next run can continue it; the caller closes it where the stretch must end.
void emit_text_run(const FontQueries& fonts, std::string& text, bool& span_open, std::vector<ParagraphUnit>& units,
                   std::string_view run, bool ruby_base) {
    thread_local std::vector<char32_t> cps;
    code_points_of(run, cps);
    if (!ruby_base) replace_isolated_dashes(cps, fonts);
    for (size_t i = 0; i < cps.size();) {
        char32_t c = cps[i];
        size_t count = 1;
        if (is_dash(c) || c == kBox) {
            const char32_t piece = is_dash(c) ? kDashPiece : kBoxPiece;
            size_t e = i + 1;
            while (e < cps.size() && (is_dash(c) ? is_dash(cps[e]) : cps[e] == kBox)) ++e;
            if (fonts.bitmap_font_has(piece)) {
                count = std::min<size_t>(e - i, kMaxRunLength);
                // A lone box keeps its own character, and so does a lone dash outside a ruby base.
                // Longer runs, and a lone dash in a ruby base, take the bitmap font's piece.
                const bool keep = count == 1 && (c == kBox || !ruby_base);
                if (!keep) c = piece;
            }
        }
        if (!paragraph_half_width(c, ruby_base)) {
            close_span(text, span_open);
        } else if (!span_open) {
            uint8_t opener = kParagraphRunsSpanOpen;
            if (is_second_title()) {
                // Reads past the end as 0, which is no bang, so the lookahead needs no length
                // checks.
                const auto at = [&](size_t k) { return i + k < cps.size() ? cps[i + k] : char32_t(0); };
                if (!ruby_base && at(0) == U'!' && at(1) == U'!' && at(2) == U'!')
                    opener = kParagraphRunsSpanOpenTriple;
                else if (is_bang(at(0)) && is_bang(at(1)))
                    opener = kParagraphRunsSpanOpenBangs;
            }
            open_span(text, span_open, opener);
        }
        const std::string one = utf8::encode(c);
        ParagraphUnit unit;
        // Taken after any span marker has been written, so first points at the character itself.
        // For a three-byte character repeated 4 times from byte 10, last_copy is 10 + 3 * 3 = 19.
        unit.first = text.size();
        unit.last_copy = text.size() + one.size() * (count - 1);
        unit.copies = uint32_t(count);
        unit.character = c;
        units.push_back(unit);
        for (size_t k = 0; k < count; ++k) text += one;
        // What remains of a run longer than kMaxRunLength is met again as a new unit.
        i += count;
    }
}

std::optional<GlyphRunBreaks> layout_glyph_runs(const FontQueries& fonts, uint8_t message_font,
                                                const HalfWidthContext& context, const LayoutBox& box,
                                                std::span<const MarkupToken> tokens, float start_x, float continue_x) {
    GlyphRunBreaks out;
    if (!layout_glyph_runs(fonts, message_font, context, box, tokens, start_x, continue_x, out)) return std::nullopt;
    return out;
}

bool layout_glyph_runs(const FontQueries& fonts, uint8_t message_font, const HalfWidthContext& context,
                       const LayoutBox& box, std::span<const MarkupToken> tokens, float start_x, float continue_x,
                       GlyphRunBreaks& out) {
    if (is_english()) return false;
    const LineBreakTablesHandle tables = installed_line_break_tables();
    if (!tables) return false;
    const bool fan = fan_translation_mode() != 0;

    // The paragraph's console text, units and ruby spans, their storage kept from layout
    // to layout of the thread (layouts do not nest).
    thread_local std::string text;
    thread_local std::vector<ParagraphUnit> units;
    thread_local std::vector<RubySpan> spans;
    text.clear();
    units.clear();
    spans.clear();
    bool open = false;
    // This byte belongs to no unit. It shifts every later position by one, which the units take in
    // because they record the text's size as it grows.
    if (message_font == 1 && !is_second_title()) text.push_back(char(kMessageFont));
    auto break_unit = [&](bool from_char, uint8_t byte) {
        if (from_char && fan)
            open_span(text, open);
        else
            close_span(text, open);
        ParagraphUnit unit;
        // A break is a unit of one byte, so both ends coincide. The line feed sets line_unit and
        // the form feed page_unit, the two marks by which finish sorts them.
        unit.first = unit.last_copy = text.size();
        unit.character = byte;
        unit.line_unit = byte == kLineFeed;
        unit.page_unit = byte == kFormFeed;
        units.push_back(unit);
        text.push_back(char(byte));
    };
    for (size_t t = 0; t < tokens.size(); ++t) {
        const ParagraphRunsToken& token = tokens[t];
        if (auto* x = token.get_if<ParagraphRunsToken::Text>()) {
            emit_text_run(fonts, text, open, units, x->text, false);
        } else if (auto* r = token.get_if<ParagraphRunsToken::Ruby>()) {
            if (r->from_codes == 0) {
                // Closing the span on both sides keeps half-width markers paired within the base,
                // so the byte range can be cut out and read alone in Mapper::split.
                close_span(text, open);
                RubySpan span;
                span.begin = text.size();
                span.token = t;
                span.first_unit = units.size();
                emit_text_run(fonts, text, open, units, r->base, true);
                close_span(text, open);
                span.end = text.size();
                span.unit_count = units.size() - span.first_unit;
                spans.push_back(span);
            } else {
                // A pair with from_codes set is emitted as plain text without a RubySpan, so line
                // starts in it flag ordinary units and its ruby is not divided.
                fan ? open_span(text, open) : close_span(text, open);
                emit_text_run(fonts, text, open, units, r->base, false);
                fan ? open_span(text, open) : close_span(text, open);
            }
        } else if (auto* lb = token.get_if<ParagraphRunsToken::LineBreak>()) {
            break_unit(lb->from_newline == 1, kLineFeed);
        } else if (auto* pb = token.get_if<ParagraphRunsToken::PageBreak>()) {
            break_unit(pb->from_form_feed == 1, kFormFeed);
        } else if (auto* icon = token.get_if<ParagraphRunsToken::IconCell>()) {
            close_span(text, open);
            text.push_back(char(kIconOpen));
            emit_text_run(fonts, text, open, units, icon->text, false);
            close_span(text, open);
            text.push_back(char(kIconClose));
        } else if (auto* c = token.get_if<ParagraphRunsToken::Control>()) {
            // The code goes into the text without a unit, so a line start on it passes to the next
            // unit.
            paragraph_half_width(char32_t(c->code), false) ? open_span(text, open) : close_span(text, open);
            text += utf8::encode(char32_t(c->code));
        } else if (auto* f = token.get_if<ParagraphRunsToken::FontSpan>()) {
            text.push_back(char(f->edge == 1 ? kFontSpanOpen : kFontSpanClose));
        } else {
            close_span(text, open);
        }
    }
    close_span(text, open);

    ParagraphMetrics metrics;
    metrics.char_width = box.size * box.scale;
    metrics.gap = box.gap;
    metrics.half_gap_factor = half_width_factor();
    // By reference: the callback lives only as long as this call, and stays in the
    // function object's own storage.
    if (is_second_title()) metrics.width_callback = [&context](char32_t c) { return half_width_advance(context, c); };
    const KinsokuRules& rules = kinsoku_rules_for(is_second_title(), is_multi_language_edition());
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    thread_local ParagraphBreaks breaks;
    // The widths count from where the text begins: with left 0, right 300, start_x 40 and
    // continue_x 10, the values are 260, 300 and -30.
    layout_paragraph_lines(*tables, bytes, rules, metrics, box.right - start_x, box.right - box.left,
                           continue_x - start_x, breaks);
    // Built once the units are complete, because the flag list takes its size from them.
    Mapper mapper(fonts, text, units, spans, tokens, rules, out);
    for (const size_t p : breaks.line_starts) mapper.map(p);
    mapper.finish(breaks.page_breaks_as_lines);
    return true;
}

}  // namespace ostrel::text
