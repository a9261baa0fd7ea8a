// The three kinsoku rule sets, the column count and the kinsoku break decision.

#include "kinsoku/kinsoku.hpp"

#include <climits>
#include <optional>

#include "kinsoku/paragraph_chars.hpp"

namespace ostrel {

using kinsoku_detail::in_set;
using kinsoku_detail::is_span_marker;
using kinsoku_detail::PChar;
using kinsoku_detail::read_char;

namespace {

// Macros rather than constants, because the rule sets below join them to further characters by
// literal concatenation. Every start-forbidden character is thereby hangable too, which the last
// steps of kinsoku_allows_break build on.
#define OSTREL_S1 ".,-!?:;！？⁉⁈‼⁇．，。、：；」』）】》”’ー～ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々"
// The same list without ⁉⁈‼⁇.
#define OSTREL_S3 ".,-!?:;！？．，。、：；」』）】》”’ー～ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々"
constexpr std::string_view kEndForbidden = "・「『（【“‘";

// Walks the characters from `start` until `end` or a NUL, adding each to `full` or
// `half` by its width. `claims(c, pos)` sees every character first and returns true for
// those it counts itself (span markers, and "!?" as one full-width character).
template <typename Claims>
void count_widths(const ParagraphText& text, size_t start, size_t end, int32_t& full, int32_t& half, Claims&& claims) {
    // The end is tested only after a character is counted, so the one at `start` always counts and
    // one straddling `end` counts whole. `claims` may lengthen `c.len` to consume more bytes.
    for (size_t pos = start; pos < text.size();) {
        PChar c = read_char(text, pos);
        if (!claims(c, pos)) {
            if (c.is_byte(0)) break;
            if (c.single()) ++half;
            else ++full;
        }
        pos += c.len;
        if (pos >= end) break;
    }
}

}  // namespace

const KinsokuRules kKinsokuRulesJapanese{OSTREL_S1, kEndForbidden, OSTREL_S1 "…―─—Œœ", 1, 0, 0};
const KinsokuRules kKinsokuRulesMultiLanguage{OSTREL_S1, kEndForbidden, OSTREL_S1 "…―─—Œœ", 1, 1, 0};
const KinsokuRules kKinsokuRulesSecondTitle{OSTREL_S3, kEndForbidden, OSTREL_S3 "…怒格魔余殺场―─—Œœ", 1, 0, 1};

#undef OSTREL_S1
#undef OSTREL_S3

const KinsokuRules& kinsoku_rules_for(bool second_title, bool multi_language_edition) {
    if (second_title) return kKinsokuRulesSecondTitle;
    if (multi_language_edition) return kKinsokuRulesMultiLanguage;
    return kKinsokuRulesJapanese;
}

// Two half-width characters make one column and an odd one rounds up, so 3 full and 3 half give 3
// + 2 = 5. The second variant replaces that rounding with its own cases.
int32_t count_columns(const ParagraphText& text, size_t start, size_t end) {
    if (start >= end) return 0;
    const KinsokuRules& rules = *text.rules;
    int32_t full = 0;
    int32_t half = 0;
    bool span_open = false;

    if (!rules.second_variant) {
        count_widths(text, start, end, full, half, [&](PChar& c, size_t pos) {
            if (is_span_marker(rules, c)) {
                // Spans don't nest: 0x11 closes whatever is open, and any other marker opens.
                span_open = !c.is_byte(0x11);
                return true;
            }
            // The '?' is looked up in the text, not in the range, so the pair counts as one column
            // even when `end` falls between its two bytes.
            if (c.is_byte('!') && text.byte_at(pos + 1) == '?') {
                ++full;
                c.len = 2;
                return true;
            }
            return false;
        });
        if (rules.extra_span_markers && span_open) return -1;
        return full + (half + 1) / 2;
    }

    int32_t smallest_full_at_open = INT32_MAX;  // none seen: the 13-half case adds 4
    bool saw_1b = false;
    count_widths(text, start, end, full, half, [&](PChar& c, size_t) {
        const uint8_t b = c.lead();
        if (!c.single() || !(b == 0x10 || b == 0x11 || b == 0x1A || b == 0x1B)) return false;
        if (b != 0x11) {
            // `full` never shrinks, so this keeps the count at the first opening marker.
            smallest_full_at_open = std::min(smallest_full_at_open, full);
            span_open = true;
        } else {
            span_open = false;
        }
        if (b == 0x1B) saw_1b = true;
        return true;
    });
    if (span_open) return -1;
    // By half-width count: 5 adds 3, or 2 once 0x1B was seen; 8 adds 8; 9 adds 5; 13 adds 5 if the
    // first span opened before 15 full-width characters, else 4.
    const int32_t h = half;
    if (h > 8 && h != 13)
        full += (h + 1) / 2;
    else if (h == 13)
        full += smallest_full_at_open < 15 ? 5 : 4;
    else if (h == 8)
        full += 8;
    else if (h >= 1)
        full += saw_1b ? (h - 1) / 2 : (h + 1) / 2;
    return full;
}

namespace {

// Packed values hold the UTF-8 bytes with the first one lowest: C5 92 becomes 0x92C5.
constexpr uint32_t kPackedOE = 0x92C5;  // U+0152, the bitmap font's dash piece
constexpr uint32_t kPackedoe = 0x93C5;  // U+0153

// An empty character, as past the text's end, passes both tests, so the dash rules also see the
// end of the text.
bool is_OE(const PChar& c) { return c.empty() || c.packed == kPackedOE; }
bool is_oe(const PChar& c) { return c.empty() || c.packed == kPackedoe; }

// Reads the character at `pos`, stepping over one span marker; reports whether it did.
PChar read_skipping_marker(const ParagraphText& t, size_t pos, bool* skipped = nullptr) {
    // Only one marker is skipped; a second in a row comes back as the character itself.
    PChar c = read_char(t, pos);
    const bool marker = is_span_marker(*t.rules, c);
    if (marker) c = read_char(t, c.end());
    if (skipped) *skipped = marker;
    return c;
}

bool is_printable_ascii(uint32_t b) { return b >= 0x20 && b <= 0x7E; }

}  // namespace

// Looks at the unit `a` at `position` and the two characters after it, `b` and `c`. The result
// starts the next line at `a` (`move`), at `b`, after `b` or `c` when those hang, or back near
// `anchor`. `n` is the number of columns left, negative when the line is over its limit.
KinsokuBreak kinsoku_allows_break(const ParagraphText& text, size_t anchor, size_t position,
                                  int32_t line_columns, int32_t column_limit, size_t remaining) {
    const KinsokuRules& rules = *text.rules;
    const int64_t n = int64_t{column_limit} - line_columns;
    const KinsokuBreak move{true, position};

    PChar a = read_skipping_marker(text, position);
    if (a.is_byte(0x20)) return {true, a.end()};

    bool b_was_marker = false;
    PChar b = read_skipping_marker(text, a.end(), &b_was_marker);
    bool a_is_pair = false;
    if (!b_was_marker && (a.single() || a.empty()) && (b.single() || b.empty()) && !a.empty()) {
        // Two half-width characters count as one unit.
        a_is_pair = !b.empty();
        // "ab" packs to 0x6261. The length must be widened before `b` is read again, since that
        // read starts at the end of `a`.
        a.packed |= b.packed << 8;
        a.len = b.end() - a.pos;
        b = read_skipping_marker(text, a.end());
    }
    const PChar c = read_skipping_marker(text, b.end());

    if (b.is_byte(0x0A)) return {false, 0};

    const int64_t room = int64_t{rules.threshold} + n;
    // `remaining` is capped before the cast so that a huge value can't turn negative.
    const bool fits_rest = room <= static_cast<int64_t>(std::min<size_t>(remaining, INT64_MAX));
    const KinsokuBreak after_c{true, c.end()};
    enum class Next { SetRules, CRule };
    Next next = Next::SetRules;
    std::optional<KinsokuBreak> result;

    auto oe_rule = [&] {
        if (is_oe(b)) {
            if (b.empty() && fits_rest)
                result = after_c;
            else
                next = Next::CRule;
        }
    };
    // Two equal dash pieces in a row are kept from being split; a mixed pair goes on to the set
    // rules.
    if (is_OE(a)) {
        if (!is_OE(b)) {
            if (a.empty()) oe_rule();
        } else if (b.empty() && fits_rest) {
            result = after_c;
        } else {
            next = Next::CRule;
        }
    } else if (is_oe(a)) {
        oe_rule();
    }
    if (result) return *result;
    if (next == Next::CRule) {
        // A third piece sends the break back to `anchor` when fewer than 2 columns are left.
        if (is_OE(c) || is_oe(c)) return {true, n < 2 ? anchor : position};
        if (n == 0) return move;
    }

    // The set rules.
    bool a_ends_ok = !in_set(rules.end_forbidden, a);
    // The second title doesn't let a line end in two printable ASCII characters, so such a pair is
    // treated as end-forbidden.
    if (rules.second_variant && a_is_pair && is_printable_ascii(a.packed & 0xFF) &&
        is_printable_ascii((a.packed >> 8) & 0xFF))
        a_ends_ok = false;
    const bool b_hangs = in_set(rules.hangable, b);
    const bool c_hangs = in_set(rules.hangable, c);
    if (!b_hangs) {
        if (!a_ends_ok) return move;
        // With `b` empty there is nothing to start a new line with, so no break is given.
        return {!b.empty(), b.pos};
    }
    // `b` alone hangs here, even if `a` is end-forbidden, as `a` no longer ends the line.
    if (!c_hangs) return {true, b.end()};
    const bool b_start_forbidden = in_set(rules.start_forbidden, b);
    if (!a_ends_ok) return {!b_start_forbidden, position};
    if (!b_start_forbidden) return {!b.empty(), b.pos};
    if (!in_set(rules.start_forbidden, a) || n <= 0) return move;
    // Here `a` and `b` are both start-forbidden, so neither may lead the next line. The break is
    // recounted from `anchor`, n - 1 characters on whatever their width: n = 1 gives `anchor`
    // itself, n = 4 three characters later.
    size_t pos = anchor;
    for (int64_t i = 0; i < n - 1 && pos < text.size(); ++i) pos += kinsoku_detail::char_length(text, pos);
    return {true, pos};
}

}  // namespace ostrel
