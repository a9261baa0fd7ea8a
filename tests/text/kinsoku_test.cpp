/*
 * Checks the Japanese line-breaking rules from the bottom up: the character sets themselves, then
 * the column count of a byte range, then a single break decision, then the line starts of a whole
 * paragraph. Positions are byte offsets into UTF-8 text, so a kana moves an offset by 3 and a
 * start of 15 means five kana. The paragraph tests run on a break table that permits a break
 * between any two classes, so their results come from the kinsoku rules and the widths alone.
 * Layout lists only the starts after the first line, so text that fits on one line gives an empty
 * list.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "kinsoku/kinsoku.hpp"
#include "linebreak/code_points.hpp"

namespace ostrel {
namespace {

// The span only views the string's bytes, so the string has to outlive whatever is built from it.
std::span<const uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Keeps a pointer to the rules as well as the view of the text; both must live as long as the
// result is used.
ParagraphText para(std::string_view s, const KinsokuRules& rules) { return ParagraphText{bytes_of(s), &rules}; }

// Repeats whole strings, not characters: ten times a kana is 30 bytes, which is what the expected
// offsets are worked out from.
std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Every pair of classes is a break opportunity.
const LineBreakTables& allow_all() {
    // A single range puts the code points up to 0xFFFF in class 0, and the pair entries are all
    // zero. Being static, the table is built once and the returned reference stays valid.
    static const LineBreakTables t({{0, 0xFFFF, 0}}, std::vector<uint32_t>(LineBreakTables::kPairCount, 0));
    return t;
}

// The default metrics have no width callback and a cell of 40, so a width of 200 is five columns.
// The same width is passed for both width parameters, so no test here tells the two apart.
ParagraphBreaks lines(std::string_view text, float width, const KinsokuRules& rules = kKinsokuRulesJapanese,
                      ParagraphMetrics metrics = {{}, 40.0f, 0.0f, 0.5f}, float indent = 0.0f) {
    return layout_paragraph_lines(allow_all(), bytes_of(text), rules, metrics, width, width, indent);
}

// Uses the default metrics and drops the page-break count; tests that need either call lines()
// directly.
std::vector<size_t> starts(std::string_view text, float width, const KinsokuRules& rules = kKinsokuRulesJapanese) {
    return lines(text, width, rules).line_starts;
}

// The sizes are bytes, not characters: the seven end-forbidden characters take three bytes each,
// hence 21. The hangable set must begin with the start-forbidden one, so adding a character to the
// latter means adding it at the same place in the former, and both sizes change.
TEST(KinsokuRules, SetsAreTheStatedStrings) {
    const KinsokuRules* sets[] = {&kKinsokuRulesJapanese, &kKinsokuRulesMultiLanguage, &kKinsokuRulesSecondTitle};
    EXPECT_EQ(kKinsokuRulesJapanese.start_forbidden.size(), 139u);
    EXPECT_EQ(kKinsokuRulesJapanese.hangable.size(), 155u);
    EXPECT_EQ(kKinsokuRulesMultiLanguage.start_forbidden, kKinsokuRulesJapanese.start_forbidden);
    EXPECT_EQ(kKinsokuRulesMultiLanguage.hangable, kKinsokuRulesJapanese.hangable);
    EXPECT_EQ(kKinsokuRulesSecondTitle.start_forbidden.size(), 127u);
    EXPECT_EQ(kKinsokuRulesSecondTitle.hangable.size(), 161u);
    for (const KinsokuRules* r : sets) {
        EXPECT_EQ(r->end_forbidden, "・「『（【“‘");
        EXPECT_EQ(r->end_forbidden.size(), 21u);
        EXPECT_EQ(r->threshold, 1);
        EXPECT_TRUE(r->hangable.starts_with(r->start_forbidden));
        EXPECT_TRUE(r->hangable.ends_with("―─—Œœ"));
    }
    EXPECT_EQ(kKinsokuRulesSecondTitle.start_forbidden.find("⁉"), std::string_view::npos);
    EXPECT_NE(kKinsokuRulesJapanese.start_forbidden.find("⁉⁈‼⁇"), std::string_view::npos);
    EXPECT_EQ((std::tuple{kKinsokuRulesJapanese.extra_span_markers, kKinsokuRulesJapanese.second_variant}),
              (std::tuple{uint8_t{0}, uint8_t{0}}));
    EXPECT_EQ((std::tuple{kKinsokuRulesMultiLanguage.extra_span_markers, kKinsokuRulesMultiLanguage.second_variant}),
              (std::tuple{uint8_t{1}, uint8_t{0}}));
    EXPECT_EQ((std::tuple{kKinsokuRulesSecondTitle.extra_span_markers, kKinsokuRulesSecondTitle.second_variant}),
              (std::tuple{uint8_t{0}, uint8_t{1}}));

    // The first flag decides alone when it is true; the second only matters when the first is
    // false.
    EXPECT_EQ(&kinsoku_rules_for(true, true), &kKinsokuRulesSecondTitle);
    EXPECT_EQ(&kinsoku_rules_for(true, false), &kKinsokuRulesSecondTitle);
    EXPECT_EQ(&kinsoku_rules_for(false, true), &kKinsokuRulesMultiLanguage);
    EXPECT_EQ(&kinsoku_rules_for(false, false), &kKinsokuRulesJapanese);
}

// One column count over the whole text. An expected value of -1 stands for a span left open, which
// the first rule set accepts and the other two reject.
struct ColumnCase {
    const char* name;
    std::string text;
    const KinsokuRules* rules;
    int32_t expected;
};

TEST(CountColumns, Cases) {
    const KinsokuRules* j = &kKinsokuRulesJapanese;
    const KinsokuRules* ml = &kKinsokuRulesMultiLanguage;
    const KinsokuRules* st = &kKinsokuRulesSecondTitle;
    // The literals are split after an escape such as \x10 because a hex escape takes in all hex
    // digits that follow, and a, b and c are hex digits. The text with 0x00 is given its length,
    // as it would otherwise end at that byte.
    const ColumnCase cases[] = {
        {"'!?' is one column", "a!?b", j, 2},
        {"half-width span", "\x10" "abc\x11", j, 2},
        {"kana are full columns", "あいう", j, 3},
        {"halves round up", "abc", j, 2},
        {"0x00 ends the count", std::string("ab\0cd", 5), j, 1},
        {"unclosed span is fine in set 1", "\x10" "ab", j, 1},
        {"unclosed span fails in set 2", "\x10" "ab", ml, -1},
        {"0x1A is a marker in set 2", "\x1A" "ab\x11", ml, 1},
        {"0x1A is a half column in set 1", "\x1A" "ab", j, 2},
        {"second title: unclosed span", "\x10" "ab", st, -1},
        {"second title: 3 halves", "abc", st, 2},
        {"second title: 3 halves after 0x1B", "\x1B" "abc\x11", st, 1},
        {"second title: 8 halves add 8", "abcdefgh", st, 8},
        {"second title: 9 halves add 5", "abcdefghi", st, 5},
        {"second title: 13 halves, span opened early", "\x10" "abcdefghijklm\x11", st, 5},
        {"second title: 13 halves, span opened late",
         repeat("あ", 15) + "\x10" "abcdefghijklm\x11", st, 19},
        {"second title: 13 halves, no span", "abcdefghijklm", st, 4},
        {"second title: '!?' is two halves", "!?", st, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(count_columns(para(c.text, *c.rules), 0, c.text.size()), c.expected) << c.name;

    // Four kana, 12 bytes. An empty or reversed range counts 0. An end of 4 falls inside the
    // second kana, which is still counted whole, and an end of 100 stops at the end of the text,
    // leaving three kana from byte 3.
    const std::string kana = "あいうえ";
    const ParagraphText p = para(kana, kKinsokuRulesJapanese);
    EXPECT_EQ(count_columns(p, 3, 3), 0);
    EXPECT_EQ(count_columns(p, 6, 3), 0);
    EXPECT_EQ(count_columns(p, 0, 4), 2) << "stops after the character that passes end";
    EXPECT_EQ(count_columns(p, 3, 100), 3);
}

// The character at the position is the one that would end the line. For plain kana at 0 the next
// line starts at 3, just after it; a result equal to the position sends that character down to the
// next line instead.
TEST(KinsokuAllowsBreak, Decisions) {
    struct Case {
        const char* name;
        std::string text;
        // Both are byte offsets of the first byte of a character; the anchor is the earlier point
        // that the dash and small-kana rules fall back to.
        size_t anchor;
        size_t position;
        int32_t n;  // column_limit - line_columns
        KinsokuBreak expected;
    };
    const Case cases[] = {
        {"U+3002 hangs after the candidate", "ああ。あ", 3, 3, 0, {true, 9}},
        {"two U+3002: the candidate moves", "ああ。。", 3, 3, 0, {true, 3}},
        {"an opening bracket moves down", "あ「あ", 3, 3, 0, {true, 3}},
        {"before a newline", "あ\nあ", 0, 0, 0, {false, 0}},
        {"a space ends the line", "あ あ", 3, 3, 0, {true, 4}},
        {"plain kana", "あいう", 0, 0, 0, {true, 3}},
        {"last character of the text", "あい", 3, 3, 0, {false, 0}},
        {"half-width pair", "abcd", 0, 0, 0, {true, 2}},
        {"span marker before B is stepped over", "あ\x10" "い", 0, 0, 0, {true, 4}},
        {"dash pieces: C is a dash, n < 2 gives the anchor", "あœœœ", 0, 3, 1, {true, 0}},
        {"dash pieces: C is a dash, n >= 2 gives the position", "あœœœ", 0, 3, 2, {true, 3}},
        {"dash piece at the end with room for the rest", "あœ", 3, 3, 0, {true, 5}},
        {"dash piece at the end without room: the C rule", "あœ", 0, 3, 5, {true, 3}},
        {"small kana run, n > 0: the anchor advanced by n - 1", "ああっっっ", 0, 6, 2, {true, 3}},
        {"small kana run, n = 0: move", "ああっっっ", 0, 6, 0, {true, 6}},
    };
    for (const auto& c : cases) {
        const ParagraphText p = para(c.text, kKinsokuRulesJapanese);
        // The line is fixed at 5 columns and the limit set to 5 + n, so n is the room left. In the
        // small-kana case with n = 2 the anchor 0 advances by one character, to 3.
        const KinsokuBreak got = kinsoku_allows_break(p, c.anchor, c.position, 5, 5 + c.n, 2);
        EXPECT_EQ(got.allowed, c.expected.allowed) << c.name;
        // A refused break has no meaningful next start, so the 0 in those cases is never compared.
        if (c.expected.allowed) {
            EXPECT_EQ(got.next_line_start, c.expected.next_line_start) << c.name;
        }
    }
}

TEST(KinsokuAllowsBreak, SecondTitleKeepsAsciiPairsTogether) {
    // "ab" followed by "cd": the pair "ab" may not end a line under the second title's rules.
    const std::string text = "abcd";
    // The first set lets "ab" end the line and starts the next at "c", byte 2. The second title
    // also allows the break but answers 0, the start of the pair, so the offset has to be read
    // along with the flag.
    EXPECT_EQ(kinsoku_allows_break(para(text, kKinsokuRulesJapanese), 0, 0, 5, 5, 4).next_line_start, 2u);
    const KinsokuBreak st = kinsoku_allows_break(para(text, kKinsokuRulesSecondTitle), 0, 0, 5, 5, 4);
    EXPECT_TRUE(st.allowed);
    EXPECT_EQ(st.next_line_start, 0u);
}

// A half column of room is enough for a whole one: 180 / 40 = 4.5 still takes five kana and 220 /
// 40 = 5.5 takes six. Fifteen kana at 200 give starts at 15 and 30, while the end of the text at
// 45 is not a start.
TEST(ParagraphLines, KanaWidths) {
    const std::string ten = repeat("あ", 10);
    const std::string twelve = repeat("あ", 12);
    EXPECT_EQ(starts(ten, 200), (std::vector<size_t>{15}));
    EXPECT_EQ(starts(twelve, 220), (std::vector<size_t>{18}));
    EXPECT_EQ(starts(ten, 180), (std::vector<size_t>{15}));
    EXPECT_EQ(starts(ten, 199), (std::vector<size_t>{15}));
    EXPECT_EQ(starts(repeat("あ", 15), 200), (std::vector<size_t>{15, 30}));
    EXPECT_TRUE(starts(repeat("あ", 5), 200).empty());
    EXPECT_TRUE(starts("", 200).empty());
    for (const KinsokuRules* r : {&kKinsokuRulesMultiLanguage, &kKinsokuRulesSecondTitle})
        EXPECT_EQ(starts(ten, 200, *r), (std::vector<size_t>{15})) << r->second_variant;
}

// Five columns fit, but a U+3002 may hang as a sixth character, so the next line starts at 5 * 3 +
// 3 = 18. In the newline case the second line begins at byte 10 (three kana and the newline); only
// the wraps after it are listed, at 10 + 15 = 25 and at 40.
TEST(ParagraphLines, KinsokuAtWidth200) {
    const std::string k5 = repeat("あ", 5);
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> expected;
    };
    const Case cases[] = {
        {"U+3002 stays at the end of the first line", k5 + "。" + k5, {18}},
        {"the second U+3002 begins the second line", k5 + "。。" + repeat("あ", 4), {18}},
        {"six kana and U+3002: the sixth kana goes down with it", k5 + "あ。", {15}},
        {"U+300C begins the second line", repeat("あ", 4) + "「" + repeat("あ", 4), {12}},
        {"five kana and U+3002 stay one line", k5 + "。", {}},
        {"a newline is not recorded", repeat("あ", 3) + "\n" + repeat("あ", 12), {25, 40}},
        {"half-width span: ten letters in a line", "\x10" "abcdefghijkl\x11", {11}},
        {"after the cut the letters are full width", "\x10" + repeat("abcdefghijkl", 2) + "\x11", {11, 20}},
        {"a dash run moves the candidate past it", "あああœœœ。あ", {18}},
        {"a span opened before a newline stays half-width after it", "\x10" "abcdefghij\nabcdefghijkl\x11", {22}},
    };
    for (const auto& c : cases) EXPECT_EQ(starts(c.text, 200), c.expected) << c.name;
}

// The held text starts with three one-byte markers, so 21 is those plus six kana of three bytes.
TEST(ParagraphLines, HoldSectionsAndRuleSets) {
    // In the multi-language edition 0x03..0x04 holds the scales: the 0x10 inside does not
    // halve the kana, and the span left open makes the count fall back to the limit.
    const std::string held = "\x03\x10\x04" + repeat("あ", 10) + "\x11";
    EXPECT_EQ(starts(held, 200, kKinsokuRulesMultiLanguage), (std::vector<size_t>{21}));
    // An opening bracket where the column walk stops begins the next line, in both
    // column-walk variants.
    const std::string bracket = "あああ「ああああ";
    EXPECT_EQ(starts(bracket, 200, kKinsokuRulesJapanese), (std::vector<size_t>{9}));
    EXPECT_EQ(starts(bracket, 200, kKinsokuRulesSecondTitle), (std::vector<size_t>{9}));
}

// The indent of 190 leaves 200 - 190 = 10 after the page break, below 20, so the break is
// recorded, at the offset of the 0x0C byte itself (6). With a hangable character next, 10 + 20 =
// 30 is wide enough and nothing is recorded; the second title stays at 10.
TEST(ParagraphLines, PageBreaks) {
    const ParagraphMetrics m{{}, 40.0f, 0.0f, 0.5f};
    const std::string text = "ああ\x0C" "ああ";
    // A continuation width below 20 turns the page break into a recorded line break.
    ParagraphBreaks narrow = lines(text, 200, kKinsokuRulesJapanese, m, 190.0f);
    EXPECT_EQ(narrow.line_starts, (std::vector<size_t>{6}));
    EXPECT_EQ(narrow.page_breaks_as_lines, 1u);
    ParagraphBreaks wide = lines(text, 200, kKinsokuRulesJapanese, m, 0.0f);
    EXPECT_TRUE(wide.line_starts.empty());
    EXPECT_EQ(wide.page_breaks_as_lines, 0u);
    // A hangable character after the page break widens the continuation by 20, except in
    // the second title.
    const std::string hanging = "ああ\x0C" "。ああ";
    EXPECT_EQ(lines(hanging, 200, kKinsokuRulesJapanese, m, 190.0f).page_breaks_as_lines, 0u);
    EXPECT_EQ(lines(hanging, 200, kKinsokuRulesSecondTitle, m, 190.0f).page_breaks_as_lines, 1u);
}

// The marker is byte 0, so a start of 8 is the letter "h" and a start of 3 is "c". In the last
// check eight letters at 100 each would need 800 and overflow 400, so the empty result shows that
// the callback was not used.
TEST(ParagraphLines, WidthCallbackMeasuresSecondTitleSpans) {
    const std::string text = "\x10" "abcdefgh\x11";
    ParagraphMetrics plain{{}, 40.0f, 0.0f, 0.5f};
    // Eight half-width letters count eight columns in the second title: the tail is cut.
    EXPECT_EQ(lines(text, 200, kKinsokuRulesSecondTitle, plain).line_starts, (std::vector<size_t>{8}));
    // Measured through the callback only two letters fit; the span is open at the cut, so
    // the line counts as full and the ASCII pair "cd" may not end it.
    ParagraphMetrics wide{[](char32_t) { return 100.0f; }, 40.0f, 0.0f, 0.5f};
    EXPECT_EQ(lines(text, 200, kKinsokuRulesSecondTitle, wide).line_starts, (std::vector<size_t>{3}));
    // Outside a span the callback is not asked.
    EXPECT_TRUE(lines("abcdefgh", 400, kKinsokuRulesSecondTitle, wide).line_starts.empty());
}

// Guards against a layout that never ends: if a rule could push a line's only character down, the
// next line would begin where this one did. A width of 1, less than a column, must still take one
// character a line.
TEST(ParagraphLines, AlwaysAdvances) {
    // Every candidate is an opening bracket that may not end a line, in a one-column box:
    // each line keeps its first character.
    const std::string text = repeat("「", 4);
    EXPECT_EQ(starts(text, 40), (std::vector<size_t>{3, 6, 9}));
    EXPECT_EQ(starts(text, 1), (std::vector<size_t>{3, 6, 9}));
}

// With a cell width of 40 this text would wrap at byte 15, so the empty list shows that layout
// gave up on the zero or negative width instead of looping.
TEST(ParagraphLines, UnsettledMetricsEndTheParagraphWithAWarning) {
    log::ScopedCapture capture;
    const std::string text = repeat("あ", 10);
    for (float w : {0.0f, -40.0f}) {
        // Cleared for each width, or the warning from the first would satisfy the check for the
        // second.
        capture.capture().clear();
        EXPECT_TRUE(lines(text, 200, kKinsokuRulesJapanese, {{}, w, 0.0f, 0.5f}).line_starts.empty()) << w;
        EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "paragraph metrics never settle")) << w;
    }
}

}  // namespace
}  // namespace ostrel
