/*
 * Exercises line breaking with small hand-made tables, the table-free fallback breaker, code point
 * conversion and the text globals. make_tables builds tables in which no pair of classes permits a
 * break except the cells a case names, so an expected index follows from those cells and the
 * classes of the characters. Where a break is found, the result is the index of the last character
 * kept on the line, not of the first one after it. The globals tests write process-wide state, so
 * they set scale and language back before they end.
 */
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "linebreak/code_points.hpp"
#include "linebreak/line_break_tables.hpp"
#include "linebreak/text_globals.hpp"

namespace ostrel {
namespace {

// Filler for the pair cells a case does not set: no opportunity between the two classes. The cases
// below use 0 for a direct break, 1 for a break that needs spaces in between, and 2 with a space
// between the letters.
constexpr uint32_t kForbid = 5;

// Letters are class 2, the space is the space class 39, '!' forces a break; U+0100..
// carry the classes that resolve to others.
LineBreakTables make_tables(const std::vector<std::pair<size_t, uint32_t>>& cells) {
    // The ranges are disjoint and ascending, with both ends included. 0x22 to 0x60 and everything
    // above 0x10B stay uncovered, which is where LookupByRange gets class 14.
    std::vector<LineBreakRange> ranges{
        {0x20, 0x20, 39},   {0x21, 0x21, 31},   {0x61, 0x7A, 2},    {0x100, 0x100, 29}, {0x101, 0x101, 30},
        {0x102, 0x102, 32}, {0x103, 0x103, 33}, {0x104, 0x104, 37}, {0x105, 0x105, 38}, {0x106, 0x106, 45},
        {0x107, 0x107, 34}, {0x108, 0x108, 35}, {0x109, 0x109, 36}, {0x10A, 0x10A, 22}, {0x10B, 0x10B, 12},
    };
    // Starting from all-forbidden means that a lookup in the wrong row or column shows up as a
    // missing break.
    std::vector<uint32_t> pairs(LineBreakTables::kPairCount, kForbid);
    // A cell listed twice keeps the later value. The index is not checked, so it must be below
    // kPairCount.
    for (auto [cell, v] : cells) pairs[cell] = v;
    return LineBreakTables(std::move(ranges), std::move(pairs));
}

// Pairs lie row by row, 30 columns to a row; the row is the class of the earlier character and the
// column that of the later one. cell(2, 12) is 72 while cell(12, 2) is 362, so swapped arguments
// address another pair.
size_t cell(size_t row, size_t col) { return row * 30 + col; }

TEST(LineBreakClasses, LookupByRange) {
    const LineBreakTables t = make_tables({});
    EXPECT_EQ(t.class_of(U'a'), 2);
    EXPECT_EQ(t.class_of(U'z'), 2);  // last is inclusive
    EXPECT_EQ(t.class_of(U' '), 39);
    EXPECT_EQ(t.class_of(0x22), 14);   // in a gap between ranges
    EXPECT_EQ(t.class_of(0x10C), 14);  // above the last range
    EXPECT_EQ(t.class_of(0x1F600), 14);
    // Tables without ranges give 14 even for a letter. InstallReplacesAndReleasesTables relies on
    // this to tell default tables from those of make_tables.
    EXPECT_EQ(LineBreakTables().class_of(U'a'), 14);
}

// The block table against the binary search it was built from: stored tables of random
// ranges (overlapping, touching, with gaps, starting above 0), and expanded ranges that
// reach past Unicode's last code point; random code points and every range's edges.
TEST(LineBreakClasses, BlockTableMatchesTheSearchOnRandomTables) {
    // Fixed, so a failure repeats on the next run. The state must not be 0, because shifts and
    // xors would keep it at 0.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    // Gives a value from 0 to n - 1; n must not be 0.
    auto next = [&](uint64_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed % n;
    };
    std::vector<LineBreakTables> tables;
    for (int t = 0; t < 4; ++t) {
        std::array<uint8_t, LineBreakTables::kClassTableBytes> classes{};
        // The first range starts at 1 to 300 or higher, so code point 0 lies below every range, as
        // the last expectation of this test needs.
        uint32_t first = 1 + uint32_t(next(300));
        for (size_t i = 0; i < LineBreakTables::kRangeCount; ++i) {
            // The step may be 0 but is never negative, so the starts stay in ascending order for
            // the search. The cap keeps them within the two bytes written next. Table 0 steps by
            // at most 7 and is therefore much denser than the others, which step by up to 63.
            first = std::min<uint32_t>(first + uint32_t(next(t == 0 ? 8 : 64)), 0xFFFF);
            // The start is stored low byte first: 0x1234 becomes 0x34, 0x12.
            classes[4 * i] = uint8_t(first), classes[4 * i + 1] = uint8_t(first >> 8);
            classes[4 * i + 2] = uint8_t(next(4) == 0 ? next(256) : next(20));
            classes[4 * i + 3] = uint8_t(next(46));
        }
        std::array<uint8_t, LineBreakTables::kPairTableBytes> pairs{};
        tables.push_back(LineBreakTables::from_stored(classes, pairs));
    }
    // This is tables[4], after the four stored ones. Its last two ranges overlap from 0x20000 to
    // 0x10FFFF, and the last one runs to the largest 32-bit value.
    tables.push_back(LineBreakTables({{0x41, 0x5A, 2}, {0x3000, 0x10FFFF, 7}, {0x20000, 0xFFFFFFFF, 9}}, {}));
    tables.push_back(LineBreakTables({{0x10FFF0, 0x110100, 3}}, {}));
    tables.push_back(LineBreakTables());
    for (size_t t = 0; t < tables.size(); ++t) {
        const LineBreakTables& table = tables[t];
        std::vector<char32_t> probes;
        // Odd draws stay below 0x10200, where the stored ranges start; even draws go up to
        // 0x11FFFF, past the last code point 0x10FFFF.
        for (int i = 0; i < 20000; ++i) probes.push_back(char32_t(next(i % 2 ? 0x10200 : 0x120000)));
        // Both neighbours of each range are probed as well. The arithmetic is unsigned, so the end
        // 0xFFFFFFFF plus 1 wraps to 0, which is just another probe.
        for (const LineBreakRange& r : table.ranges())
            for (const uint32_t edge : {r.first - 1, r.first, r.last, r.last + 1}) probes.push_back(char32_t(edge));
        probes.push_back(0xFFFFFFFF);
        for (const char32_t cp : probes) ASSERT_EQ(table.class_of(cp), table.class_by_search(cp)) << t << " " << uint32_t(cp);
    }
    // Not every probe lands outside the ranges.
    EXPECT_EQ(tables[4].class_of(0x1FFFF), 7);
    // Only the third range holds 0x110000, since the second ends one below it.
    EXPECT_EQ(tables[4].class_of(0x110000), 9);
    EXPECT_EQ(tables[4].class_of(0x2FFF), 14);
    EXPECT_EQ(tables[0].class_of(0), tables[0].ranges().front().cls);  // below every range: the first one's
}

// One call of next_break on tables made from cells. An empty cells list leaves every pair
// forbidden.
struct NextBreakCase {
    const char* name;
    std::u32string text;
    size_t start;
    // Index of the last character that fits, itself included: limit 3 in "abcdef" can give 3. It
    // may lie beyond the text, and is then returned unchanged when no opportunity is found.
    size_t limit;
    std::vector<std::pair<size_t, uint32_t>> cells;
    size_t expected;
};

class NextBreak : public testing::TestWithParam<NextBreakCase> {};

TEST_P(NextBreak, Finds) {
    const NextBreakCase& c = GetParam();
    const LineBreakTables t = make_tables(c.cells);
    EXPECT_EQ(t.next_break(std::u32string_view(c.text), c.start, c.limit), c.expected) << c.name;
}

// Cells: (2,2) letter-letter, (2,39→skipped) etc. Letters never break unless a cell says so.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextBreak,
    testing::Values(
        NextBreakCase{"start past the text", U"ab", 2, 5, {}, 2},
        NextBreakCase{"start on the last character gives the limit", U"abc", 2, 10, {}, 10},
        NextBreakCase{"limit below start is raised to start", U"abc", 1, 0, {}, 1},
        NextBreakCase{"no opportunity in the line cuts after last", U"abcdef", 0, 3, {}, 3},
        NextBreakCase{"direct opportunity", U"abcdef", 0, 3, {{cell(2, 2), 0}}, 3},
        NextBreakCase{"opportunity across spaces", U"ab cd ef", 0, 5, {{cell(2, 2), 1}}, 5},
        NextBreakCase{"cell 1 needs spaces", U"abcd", 0, 10, {{cell(2, 2), 1}}, 10},
        NextBreakCase{"cell 2 after spaces", U"ab cdef", 0, 4, {{cell(2, 2), 2}}, 2},
        NextBreakCase{"first character forced", U"!abc", 0, 2, {{cell(2, 2), 0}}, 0},
        NextBreakCase{"first character forced 34", U"\u0107abc", 0, 2, {}, 0},
        NextBreakCase{"later forced within the line ends it", U"ab!cd", 0, 3, {}, 2},
        NextBreakCase{"later forced 35 within the line", U"ab\u0108cd", 0, 3, {}, 2},
        NextBreakCase{"later forced 36 past spaces beyond the line", U"abc  \u0109", 0, 2, {}, 4},
        NextBreakCase{"two spaces past last, cell 1: the second space", U"ab  cd", 0, 2, {{cell(2, 2), 1}}, 3},
        NextBreakCase{"two spaces past last, cell 0: last", U"ab  cd", 0, 2, {{cell(2, 2), 0}}, 2},
        NextBreakCase{"text ending in spaces gives last", U"ab  ", 0, 1, {{cell(2, 2), 0}}, 1},
        NextBreakCase{"text ending in spaces past a far limit", U"ab  ", 0, 9, {}, 9},
        NextBreakCase{"class 29 first uses row 29", U"\u0100aaa", 0, 10, {{cell(29, 2), 0}}, 0},
        NextBreakCase{"class 29 first is not row 12", U"\u0100aaa", 0, 10, {{cell(12, 2), 0}}, 10},
        NextBreakCase{"class 29 later is column 12", U"a\u0100a", 0, 10, {{cell(2, 12), 0}}, 0},
        NextBreakCase{"class 29 later is not column 29", U"a\u0100a", 0, 10, {{cell(2, 29), 0}}, 10},
        NextBreakCase{"class 30 is 12", U"a\u0101a", 0, 10, {{cell(2, 12), 0}}, 0},
        NextBreakCase{"class 37 is 12", U"a\u0104a", 0, 10, {{cell(2, 12), 0}}, 0},
        NextBreakCase{"class 38 first is row 12", U"\u0105aa", 0, 10, {{cell(12, 2), 0}}, 0},
        NextBreakCase{"class 32 is 14", U"a\u0102a", 0, 10, {{cell(2, 14), 0}}, 0},
        NextBreakCase{"class 33 is 5", U"a\u0103a", 0, 10, {{cell(2, 5), 0}}, 0},
        NextBreakCase{"a space first is class 22", U" aa", 0, 10, {{cell(22, 2), 0}}, 0},
        NextBreakCase{"a cell index of 900 or more is no opportunity", U"\u0106aa", 0, 10, {{cell(2, 2), 1}}, 10},
        NextBreakCase{"last opportunity of the text when the limit is beyond it", U"ab cd", 0, 20,
                      {{cell(2, 2), 1}}, 2}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// One call of fallback_break, which takes no tables and judges by the characters alone.
struct FallbackCase {
    std::u32string text;
    size_t start;
    // Unlike the limit of next_break this one is exclusive: limit 5 in "helloworld" leaves index 4
    // as the last character.
    size_t limit;
    size_t expected;
};

// In "hello world again" the spaces are at 5 and 11, and limit 14 makes 13 the last index, so the
// break is at 11. A start beyond the last index wins over it, as with start 4 and limit 3.
TEST(FallbackBreak, Cases) {
    const FallbackCase cases[] = {
        {U"hello world again", 0, 14, 11},   // after the last space run within the line
        {U"hello  world", 0, 12, 6},         // only the last space of a run
        {U"helloworld", 0, 5, 4},            // none: last
        {U"ab-cd", 0, 5, 2},                 // after a hyphen
        {U"ab/cd", 0, 4, 2},                 // after a slash
        {U"ab\u2014cd", 0, 4, 2},            // after an em dash
        {U"ab-)cd", 0, 5, 4},                // ')' may not follow: the hyphen is no candidate
        {U"あい。う", 0, 3, 0},               // 'い' before '。' is no candidate
        {U"あいゃう", 0, 2, 0},               // 'い' before 'ゃ' is no candidate
        {U"a\u3000b", 0, 3, 1},              // ideographic space is white space
        {U"abc", 3, 5, 3},                   // start past the text
        {U"abcdef", 4, 3, 4},                // start past last
        {U"", 0, 0, 0},
        {U"abc", 0, 0, 0},                   // bound 0: last 0
        {U"a b c", 3, 5, 3},                 // a candidate at start itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(fallback_break(std::u32string_view(c.text), c.start, c.limit), c.expected)
            << "limit " << c.limit << " start " << c.start << " len " << c.text.size();
}

TEST(FallbackBreak, HangingCharsAreTheStatedSet) {
    // The size counts UTF-8 bytes, not characters; the loop below decodes them.
    EXPECT_EQ(kHangingChars.size(), 138u);
    // A wide character followed by any of them is no candidate: the break stays after
    // the hyphen.
    for (char32_t h : code_points_of(kHangingChars)) {
        // Limit 2 makes index 1 the last one. The hyphen at 0 is a candidate in any case, so a
        // result of 0 shows that the wide character at 1 was rejected because of h.
        const std::u32string text{U'-', U'あ', h};
        EXPECT_EQ(fallback_break(std::u32string_view(text), 0, 2), 0u) << static_cast<uint32_t>(h);
    }
    // The counterpart with an ordinary character behind: index 1 is accepted and, being later,
    // beats the hyphen.
    const std::u32string plain{U'-', U'あ', U'い'};
    EXPECT_EQ(fallback_break(std::u32string_view(plain), 0, 2), 1u);
}

TEST(CodePoints, Conversions) {
    EXPECT_EQ(code_points_of("aあ\U0001F600"), (std::vector<char32_t>{U'a', U'あ', 0x1F600}));
    // The literal is split because a hex escape would otherwise take the 'b' as another digit. The
    // bad byte costs one U+FFFD and the character after it survives.
    EXPECT_EQ(code_points_of("a\xFF" "b"), (std::vector<char32_t>{U'a', 0xFFFD, U'b'}));
    EXPECT_TRUE(code_points_of("").empty());
    const std::vector<char32_t> cps{U'a', U'あ', 0x1F600};
    EXPECT_EQ(string_from_code_points(cps), "aあ\U0001F600");
    // A surrogate and a value just past the last code point; neither can be encoded, and each
    // becomes its own U+FFFD.
    const std::vector<char32_t> bad{0xD800, 0x110000};
    EXPECT_EQ(string_from_code_points(bad), "\uFFFD\uFFFD");
}

// The character is passed as its UTF-8 bytes packed into an integer, not as a code point. U+0152
// is C5 92 in UTF-8 and so is passed as 0x92C5.
TEST(CodePoints, SetMembershipByPackedBytes) {
    const std::string_view set = "a。Œ";
    EXPECT_TRUE(set_contains_utf8(set, 'a'));
    EXPECT_TRUE(set_contains_utf8(set, 0x8280E3));  // E3 80 82, first byte lowest
    EXPECT_TRUE(set_contains_utf8(set, 0x92C5));
    EXPECT_FALSE(set_contains_utf8(set, 0xE38082));  // big-endian packing is not it
    EXPECT_FALSE(set_contains_utf8(set, 0x80E3));    // a prefix is not the character
    EXPECT_FALSE(set_contains_utf8(set, 0));
    EXPECT_FALSE(set_contains_utf8("", 'a'));
}

// Finite positive values are clamped to 0.5 to 2; zero, negative values, NaN and the infinities
// give 1 instead of the nearest bound.
TEST(TextGlobals, TextScaleRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {{3.0f, 2.0f}, {0.1f, 0.5f}, {1.25f, 1.25f}, {0.5f, 0.5f},
                                             {2.0f, 2.0f}, {0.0f, 1.0f}, {-1.0f, 1.0f}, {nan, 1.0f},
                                             {inf, 1.0f},  {-inf, 1.0f}};
    for (auto [in, out] : cases) {
        // A known value different from every expected one, so that a call which leaves the scale
        // alone cannot pass.
        set_text_scale(0.75f);
        set_text_scale(in);
        EXPECT_EQ(text_scale(), out) << in;
    }
    set_text_scale(1.0f);
}

TEST(TextGlobals, InstallReplacesAndReleasesTables) {
    auto first = std::make_shared<const LineBreakTables>(make_tables({}));
    std::weak_ptr<const LineBreakTables> first_weak = first;
    // The pointer is moved in, so the test keeps no owner of its own; first_weak only watches.
    install_line_break_tables(std::move(first));
    LineBreakTablesHandle clone = installed_line_break_tables();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->class_of(U'a'), 2);

    // Replacing drops the owner held by the globals, which leaves clone as the last one until it
    // is reset.
    install_line_break_tables(std::make_shared<const LineBreakTables>());
    EXPECT_FALSE(first_weak.expired()) << "a clone keeps the replaced tables alive";
    clone.reset();
    EXPECT_TRUE(first_weak.expired());
    EXPECT_EQ(installed_line_break_tables()->class_of(U'a'), 14);

    set_text_language(1);
    EXPECT_EQ(text_language(), 1u);
    set_text_language(0);
}

}  // namespace
}  // namespace ostrel
