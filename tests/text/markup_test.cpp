/*
 * Checks how marked-up text becomes tokens, and how tokens and laid glyphs become plain display
 * text. Most parser cases are rows of ParseCase: parse_markup turns the text into tokens, describe
 * writes them as one string, and that string is compared with the expected one. A MarkupContext
 * selects the title, edition and language rules, so the same input appears under several contexts.
 * The overload without a context takes these from the engine globals, and its test resets them
 * before and after.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "globals/engine_globals.hpp"
#include "linebreak/code_points.hpp"
#include "text/laid_glyph.hpp"
#include "text/markup.hpp"

namespace ostrel::text {
namespace {

using T = MarkupToken;

// Renders tokens compactly for readable failures: Text("..."), Ruby(base|ruby,m,c), ...
std::string describe(const std::vector<MarkupToken>& tokens) {
    // Tokens are joined by one space and no tokens give an empty string, which is what cases such
    // as "@I@N" expect. Strings are written without quotes or escapes.
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += ' ';
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // The chain has no final else, so a token type missing here would still compile
                // and add nothing but the separator. A RawRuby without a base prints "|-", while
                // one with an empty base prints "|" alone.
                if constexpr (std::is_same_v<V, T::Text>) out += "Text(" + v.text + ")";
                else if constexpr (std::is_same_v<V, T::Ruby>)
                    out += "Ruby(" + v.base + "|" + v.ruby + "," + std::to_string(v.marked) + "," +
                           std::to_string(v.from_codes) + ")";
                else if constexpr (std::is_same_v<V, T::RawRuby>)
                    out += "RawRuby(" + v.ruby + (v.base ? "|" + *v.base : std::string("|-")) + ")";
                else if constexpr (std::is_same_v<V, T::LineBreak>) out += "LineBreak(" + std::to_string(v.from_newline) + ")";
                else if constexpr (std::is_same_v<V, T::IconCell>)
                    out += "IconCell(" + v.text + "," + std::to_string(v.icon) + ")";
                else if constexpr (std::is_same_v<V, T::Slant>) out += "Slant";
                else if constexpr (std::is_same_v<V, T::Border>) out += "Border(" + std::to_string(v.style) + ")";
                else if constexpr (std::is_same_v<V, T::Reset>) out += "Reset";
                else if constexpr (std::is_same_v<V, T::Colour>) out += "Colour(" + std::to_string(v.index) + ")";
                else if constexpr (std::is_same_v<V, T::ColourExtra>) out += "ColourExtra(" + std::to_string(v.index) + ")";
                else if constexpr (std::is_same_v<V, T::PageBreak>) out += "PageBreak(" + std::to_string(v.from_form_feed) + ")";
                else if constexpr (std::is_same_v<V, T::Control>) out += "Control(" + std::to_string(v.code) + ")";
                else if constexpr (std::is_same_v<V, T::FontSpan>) out += "FontSpan(" + std::to_string(v.edge) + ")";
            },
            t.value);
    }
    return out;
}

// The flags are, in order, second title, multi-language edition and English. English turns off the
// pairing of spaces in each edition, but makes '<' literal just together with the multi-language
// flag.
constexpr MarkupContext kJapanese{false, false, false};
constexpr MarkupContext kJapaneseEnglish{false, false, true};
constexpr MarkupContext kMulti{false, true, false};
constexpr MarkupContext kMultiEnglish{false, true, true};
constexpr MarkupContext kSecond{true, false, false};

// kind() is pinned to a number for each of the 13 types, so reordering the alternatives or
// inserting one in the middle fails here.
TEST(MarkupToken, VariantNumbersAreFixed) {
    EXPECT_EQ(MarkupToken{T::Text{}}.kind(), 0u);
    EXPECT_EQ(MarkupToken{T::Ruby{}}.kind(), 1u);
    EXPECT_EQ(MarkupToken{T::RawRuby{}}.kind(), 2u);
    EXPECT_EQ(MarkupToken{T::LineBreak{}}.kind(), 3u);
    EXPECT_EQ(MarkupToken{T::IconCell{}}.kind(), 4u);
    EXPECT_EQ(MarkupToken{T::Slant{}}.kind(), 5u);
    EXPECT_EQ(MarkupToken{T::Border{}}.kind(), 6u);
    EXPECT_EQ(MarkupToken{T::Reset{}}.kind(), 7u);
    EXPECT_EQ(MarkupToken{T::Colour{}}.kind(), 8u);
    EXPECT_EQ(MarkupToken{T::ColourExtra{}}.kind(), 9u);
    EXPECT_EQ(MarkupToken{T::PageBreak{}}.kind(), 10u);
    EXPECT_EQ(MarkupToken{T::Control{}}.kind(), 11u);
    EXPECT_EQ(MarkupToken{T::FontSpan{}}.kind(), 12u);
}

// Two spaces in a row become one ideographic space U+3000, paired from the left, so an odd one
// stays as a plain space at the end of the run. With no_pairing set, spaces pass unchanged.
TEST(MarkupCharReader, PairsSpaces) {
    auto read_all = [](std::string_view s, bool no_pairing) {
        std::u32string out;
        MarkupCharReader r(s, no_pairing);
        while (auto c = r.next_char()) out += *c;
        return out;
    };
    EXPECT_EQ(read_all("a   b", false), U"a\u3000 b");
    EXPECT_EQ(read_all("a    b", false), U"a\u3000\u3000b");
    EXPECT_EQ(read_all("a   b", true), U"a   b");
    EXPECT_EQ(read_all("a ", false), U"a ");
    EXPECT_EQ(read_all("  ", false), U"\u3000");
    // An invalid byte reads as one U+FFFD and does not stop the reader.
    EXPECT_EQ(read_all("a\xFF", false), U"a\uFFFD");
    EXPECT_EQ(read_all("", false), U"");

    // display_code_points follows the same pairing rule, with its flag in the same sense.
    EXPECT_EQ(display_code_points("a   b", false), (std::vector<char32_t>{U'a', 0x3000, U' ', U'b'}));
    EXPECT_EQ(display_code_points("a   b", true), (std::vector<char32_t>{U'a', U' ', U' ', U' ', U'b'}));
}

struct ParseCase {
    const char* name;
    std::string text;
    MarkupContext ctx;
    std::string expected;
    // Picks the code point of a table icon: [heart] is U+2020 in column 1 and U+00B2 in column 0.
    // It comes last so that rows can leave it out.
    uint32_t column = 1;
};

class ParseMarkup : public testing::TestWithParam<ParseCase> {};

// Comparing the described string checks the order, fields and number of tokens at once, and a
// failure prints both sides in full.
TEST_P(ParseMarkup, Tokens) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(describe(parse_markup(c.text, c.column, c.ctx)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, ParseMarkup,
    testing::Values(ParseCase{"two spaces", "a  b", kJapanese, "Text(a\u3000b)"},
                    ParseCase{"two spaces in English", "a  b", kJapaneseEnglish, "Text(a  b)"},
                    ParseCase{"three spaces", "a   b", kJapanese, "Text(a\u3000 b)"}));

// The complete form is 0x01 base 0x02 0x03 ruby 0x04, with 0x02 and 0x03 adjacent. When it does
// not match, 0x01 and 0x02 turn into Control tokens, the base into text, and a later 0x03 starts a
// RawRuby. A second 0x01 inside the base gives up the first attempt but can start a valid ruby
// itself. Some literals are split so that a hex escape does not swallow a following letter such as
// 'b'.
INSTANTIATE_TEST_SUITE_P(
    ControlRuby, ParseMarkup,
    testing::Values(
        ParseCase{"complete", "x\x01" "base\x02\x03" "ruby\x04" "y", kJapanese, "Text(x) Ruby(base|ruby,0,1) Text(y)"},
        ParseCase{"empty parts", "\x01\x02\x03\x04", kJapanese, "Ruby(|,0,1)"},
        ParseCase{"spaces pair inside the base", "\x01" "a  b\x02\x03r\x04", kJapanese, "Ruby(a\u3000b|r,0,1)"},
        ParseCase{"markup inside is verbatim", "\x01@c<[^\x02\x03r\x04", kJapanese, "Ruby(@c<[^|r,0,1)"},
        ParseCase{"text between 0x02 and 0x03", "\x01" "base\x02x\x03" "ruby\x04", kJapanese,
                  "Control(1) Text(base) Control(2) Text(x) RawRuby(ruby|base)"},
        ParseCase{"no 0x02 after 0x01", "\x01" "base", kJapanese, "RawRuby(|-) Text(base)"},
        ParseCase{"unterminated ruby", "\x01" "b\x02\x03r", kJapanese, "Control(1) Text(b) Control(2) RawRuby(r|-)"},
        ParseCase{"0x01 inside the base fails", "\x01" "a\x01" "b\x02\x03r\x04", kJapanese,
                  "Control(1) Text(a) Ruby(b|r,0,1)"}));

// A 0x03 without a ruby in progress reads up to 0x04 and takes the base of the latest ruby,
// whether that was written with control codes or angle brackets. If the text ends before 0x04, the
// ruby text is kept but the base is absent.
INSTANTIATE_TEST_SUITE_P(
    LooseRuby, ParseMarkup,
    testing::Values(
        ParseCase{"at the start", "\x03" "ruby\x04" "x", kJapanese, "RawRuby(ruby|-) Text(x)"},
        ParseCase{"after a ruby carries its base", "\x01" "b\x02\x03r\x04\x03s\x04", kJapanese,
                  "Ruby(b|r,0,1) RawRuby(s|b)"},
        ParseCase{"unclosed has no base", "\x01" "b\x02\x03r\x04\x03s", kJapanese, "Ruby(b|r,0,1) RawRuby(s|-)"},
        ParseCase{"control characters are kept", "\x03" "a\nb\x04", kJapanese, "RawRuby(a\nb|-)"},
        ParseCase{"angle ruby sets the base too", "<b|r>\x03s\x04", kJapanese, "Ruby(b|r,0,0) RawRuby(s|b)"}));

// The first bar separates base from ruby, so "<a|b|c>" has the ruby "b|c". Without a bar the
// brackets vanish and the content joins the surrounding text. In the second title and the
// multi-language edition, '@' in the ruby takes the next character with it, and "@_" also sets
// marked; the Japanese edition keeps both characters.
INSTANTIATE_TEST_SUITE_P(
    AngleRuby, ParseMarkup,
    testing::Values(
        ParseCase{"base and ruby", "x<base|ruby>y", kJapanese, "Text(x) Ruby(base|ruby,0,0) Text(y)"},
        ParseCase{"no bar is text", "x<base>y", kJapanese, "Text(xbasey)"},
        ParseCase{"empty base", "<|ruby>", kJapanese, "Ruby(|ruby,0,0)"},
        ParseCase{"second bar stays in the ruby", "<a|b|c>", kJapanese, "Ruby(a|b|c,0,0)"},
        ParseCase{"unterminated", "x<base|ruby", kJapanese, "Text(x) Ruby(base|ruby,0,0)"},
        ParseCase{"literal in the multi-language edition with English", "<base|ruby>", kMultiEnglish,
                  "Text(<base|ruby>)"},
        ParseCase{"ruby in the multi-language edition in Japanese", "<base|ruby>", kMulti, "Ruby(base|ruby,0,0)"},
        ParseCase{"Japanese edition English still parses", "<base|ruby>", kJapaneseEnglish, "Ruby(base|ruby,0,0)"},
        ParseCase{"marked in the second title", "<base|ru@_by>", kSecond, "Ruby(base|ruby,1,0)"},
        ParseCase{"marked in the multi-language edition", "<base|ru@_by>", kMulti, "Ruby(base|ruby,1,0)"},
        ParseCase{"verbatim in the Japanese edition", "<base|ru@_by>", kJapanese, "Ruby(base|ru@_by,0,0)"},
        ParseCase{"'@' and a letter vanish", "<base|ru@xby>", kSecond, "Ruby(base|ruby,0,0)"},
        ParseCase{"'@' and a multi-byte character vanish", "<base|ru@あby>", kSecond, "Ruby(base|ruby,0,0)"},
        ParseCase{"final '@' vanishes", "<base|ruby@>", kSecond, "Ruby(base|ruby,0,0)"}));

// Table icons are characters of the text run, whereas names such as [zap00] open an IconCell with
// an icon number. An open cell takes in further cells and table icons, so "[zap00][heart][zap00]"
// is one token of three characters. An ordinary character or an unknown name closes it. A name
// that is not known is put back with its brackets, including a newline inside it.
INSTANTIATE_TEST_SUITE_P(
    Icons, ParseMarkup,
    testing::Values(
        ParseCase{"table icon joins the text run", "a[heart]b", kJapanese, "Text(a\u2020b)"},
        ParseCase{"icon column 0", "a[heart]b", kJapanese, "Text(a\u00B2b)", 0},
        ParseCase{"onpu", "[onpu]", kJapanese, "Text(\u017D)"},
        ParseCase{"literal in the second title", "[heart]", kSecond, "Text([heart])"},
        ParseCase{"star2 is literal in the Japanese edition", "[star2]", kJapanese, "Text([star2])"},
        ParseCase{"star2 in the multi-language edition", "[star2]", kMulti, "Text(\u2021)"},
        ParseCase{"edia in the multi-language edition", "[edia]", kMulti, "Text(\u2030)"},
        ParseCase{"unknown name", "[foo]", kJapanese, "Text([foo])"},
        ParseCase{"unclosed name", "[heart", kJapanese, "Text([heart)"},
        ParseCase{"a bracket starts a new name", "[[heart]", kJapanese, "Text([\u2020)"},
        ParseCase{"zap00", "a[zap00]b", kJapanese, "Text(a) IconCell(\u3000,21) Text(b)"},
        ParseCase{"ber+5", "[ber+5]", kJapanese, "IconCell(\u3000,0)"},
        ParseCase{"ber30", "[ber30]", kJapanese, "IconCell(\u3000,0)"},
        ParseCase{"ber31 is literal", "[ber31]", kJapanese, "Text([ber31])"},
        ParseCase{"ber5 is literal", "[ber5]", kJapanese, "Text([ber5])"},
        ParseCase{"two cells are one", "[zap00][zap00]", kJapanese, "IconCell(\u3000\u3000,21)"},
        ParseCase{"an icon extends a cell", "[zap00][heart]", kJapanese, "IconCell(\u3000\u2020,21)"},
        ParseCase{"a character ends the cell", "[zap00]x[heart]", kJapanese, "IconCell(\u3000,21) Text(x\u2020)"},
        ParseCase{"an icon keeps the cell open", "[zap00][heart][zap00]", kJapanese,
                  "IconCell(\u3000\u2020\u3000,21)"},
        ParseCase{"a literal name ends the cell", "[zap00][foo][zap00]", kJapanese,
                  "IconCell(\u3000,21) Text([foo]) IconCell(\u3000,21)"},
        ParseCase{"newline inside a literal name", "[a\nb]", kJapanese, "Text([a\nb])"}));

// '@' takes the next character as a command, and an unknown one disappears without splitting the
// text run. "@c" reads at most one digit, so "@c12" is colour 1 followed by the text "2"; a
// missing or wrong digit means 0. A font span opens once with FontSpan(1) and closes with
// FontSpan(2), at the end of the text if need be. Repeated "@g" and stray "@h" emit nothing and
// leave the run whole.
INSTANTIATE_TEST_SUITE_P(
    Commands, ParseMarkup,
    testing::Values(
        ParseCase{"unknown letter vanishes without a flush", "ab@zcd", kJapanese, "Text(abcd)"},
        ParseCase{"'@' swallows a newline", "a@\nb", kJapanese, "Text(ab)"},
        ParseCase{"'@@', '@b' and a final '@'", "@@@bx@", kJapanese, "Text(x)"},
        ParseCase{"upper case is unknown", "@I@N", kJapanese, ""},
        ParseCase{"c7 first title", "@c7", kJapanese, "ColourExtra(1)"},
        ParseCase{"c7 second title", "@c7", kSecond, "ColourExtra(2)"},
        ParseCase{"c5 first title", "@c5", kMulti, "Colour(5)"},
        ParseCase{"c5 second title", "@c5", kSecond, "ColourExtra(0)"},
        ParseCase{"c4 second title", "@c4", kSecond, "Colour(4)"},
        ParseCase{"c6 first title", "@c6", kJapanese, "ColourExtra(0)"},
        ParseCase{"cy drops the y", "@cyz", kJapanese, "Colour(0) Text(z)"},
        ParseCase{"c12 reads one digit", "@c12", kJapanese, "Colour(1) Text(2)"},
        ParseCase{"c at the end", "@c", kJapanese, "Colour(0)"},
        ParseCase{"borders", "@a1@a2@a3@a", kJapanese, "Border(1) Border(2) Border(0) Border(0)"},
        ParseCase{"font span closed at the end", "a@gb", kJapanese, "Text(a) FontSpan(1) Text(b) FontSpan(2)"},
        ParseCase{"g twice opens once", "@g@gx@h", kJapanese, "FontSpan(1) Text(x) FontSpan(2)"},
        ParseCase{"h alone leaves the run whole", "a@hb", kJapanese, "Text(ab)"},
        ParseCase{"g in an open span leaves the run whole", "@ga@gb", kJapanese, "FontSpan(1) Text(ab) FontSpan(2)"},
        ParseCase{"styles and breaks", "a@ib@rc@nd@xe^f", kJapanese,
                  "Text(a) Slant Text(b) Reset Text(c) LineBreak(0) Text(d) PageBreak(0) Text(e) LineBreak(0) Text(f)"}));

// LineBreak(1) and PageBreak(1) tell a break from a control character apart from one made by "@n",
// '^' or "@x", which carry 0. The explicit length 4 is needed because the string starts with a
// NUL, at which a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Controls, ParseMarkup,
    testing::Values(
        ParseCase{"newline and form feed", "a\nb\x0C" "c", kJapanese, "Text(a) LineBreak(1) Text(b) PageBreak(1) Text(c)"},
        ParseCase{"other controls", std::string("\x00\x02\x09\x1F", 4), kJapanese,
                  "Control(0) Control(2) Control(9) Control(31)"},
        ParseCase{"0x7F and up are text", "\x7F\u00E9", kJapanese, "Text(\x7F\u00E9)"},
        ParseCase{"invalid bytes read as U+FFFD", "a\xC3" "b", kJapanese, "Text(a\uFFFDb)"}));

// Text without markup, words and runs of spaces among other characters, is one text
// token of the characters the reader reads one by one.
TEST(ParseMarkup, PlainTextReadsAsItsCharacters) {
    // None of the pieces holds a character that starts markup; '|', '>' and ']' are plain text
    // when nothing is open. No piece begins with a UTF-8 continuation byte either, so the lone
    // 0xC3 stays invalid whatever follows it.
    const std::string pieces[] = {"word", "a", "Z9", ".,;", " ", "  ", "   ", "\x7F", "\u00E9", "\u3042",
                                  "\xff", "\xc3", "~|>]", "\"!'", "x\u00E9y"};
    // The fixed seed makes the 500 texts the same on each run.
    std::mt19937 rng(31);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        // Up to 39 pieces are joined, so neighbouring space pieces form runs longer than three.
        // Zero pieces give the empty text, for which no token at all is expected.
        for (size_t n = rng() % 40; n > 0; --n) text += pieces[rng() % std::size(pieces)];
        for (const MarkupContext& ctx : {kJapanese, kJapaneseEnglish, kSecond}) {
            // The expected text comes from the one-by-one reader, with ctx.english as its
            // no-pairing flag, so any shortcut the parser takes for plain runs must agree with it.
            const std::string expected =
                text.empty() ? "" : "Text(" + string_from_code_points(display_code_points(text, ctx.english)) + ")";
            ASSERT_EQ(describe(parse_markup(text, 1, ctx)), expected) << text;
        }
    }
}

TEST(ParseMarkup, ReadsTheRunningTitleAndLanguage) {
    // The steps build on each other: language and variant keep their values until they are set
    // again. After the reset the results are those of the Japanese context.
    reset_engine_globals();
    EXPECT_EQ(describe(parse_markup("a  b[heart]", 1)), "Text(a\u3000b\u2020)");
    set_current_language(kLanguageEnglish);
    EXPECT_EQ(describe(parse_markup("a  b", 1)), "Text(a  b)");
    // With English still set, variant 1 behaves as the multi-language edition, where '<' is
    // literal.
    set_title_variant(1);
    EXPECT_EQ(markup_to_display_text("<base|ruby>"), "<base|ruby>");
    // Variant 2 selects the rules of the second title, in which [heart] stays literal and "@c5" is
    // ColourExtra(0).
    set_title_variant(2);
    set_current_language(kLanguageJapanese);
    EXPECT_EQ(describe(parse_markup("[heart]@c5", 1)), "Text([heart]) ColourExtra(0)");
    reset_engine_globals();
    EXPECT_EQ(describe(parse_markup("[heart]", 0)), "Text(\u00B2)");
}

// Line ends are trimmed from both ends, but spaces there and newlines inside remain. A ruby leaves
// its base, a RawRuby leaves nothing, and page breaks and style commands vanish without a gap.
// Icons come out as the symbols of display_symbol, so [heart] shows as U+2665 and not as its
// internal code point.
TEST(MarkupDisplayText, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"\n\nA\nB\n", "A\nB"},
        {"Hello [heart] world", "Hello \u2665 world"},
        {"a\x0C" "b@xc@id", "abcd"},
        {"a\tb", "a\tb"},
        {"\r\n a \r\n", " a "},
        {"<漢字|かんじ>です", "漢字です"},
        {"\x03ruby\x04x", "x"},
        {"[zap00][onpu]", "\u3000\u266A"},
        {"[ageage][ansz][ingz][eywz][swel]", "\u2606\u2661\u00EB\u26A1\u26A1"},
        {"\n\n", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(markup_to_display_text(in, kJapanese), out) << in;
}

// A glyph's symbol is repeated run_length times when is_run is exactly 1, and a length of 0 still
// gives it once. Without that flag the length is ignored, as with 0x00BC and length 5.
TEST(MarkupDisplayText, GlyphText) {
    struct Case {
        uint32_t code;
        uint32_t is_run;
        uint8_t run_length;
        std::string want;
    };
    const Case cases[] = {
        {0x0153, 1, 3, "\u2015\u2015\u2015"}, {0x0152, 1, 0, "\u2015"}, {0x00BC, 0, 5, "\u25A0"},
        {0x00BD, 1, 2, "\u25A0\u25A0"},       {0x00A8, 0, 0, "\u00EB"}, {0x00B9, 0, 0, "\u26A1"},
        {U'あ', 2, 3, "あ"},  // only a run flag of 1 repeats
    };
    for (const Case& c : cases) {
        LaidGlyph g;
        g.code = c.code, g.is_run = c.is_run, g.run_length = c.run_length;
        EXPECT_EQ(glyph_display_text(g), c.want) << c.code;
    }
}

// Several code points share a symbol: both columns of [heart], U+00B2 and U+2020, show as U+2665,
// so the display does not depend on the column. A character that is no icon, such as 'a', maps to
// itself.
TEST(MarkupDisplayText, SymbolsMapEveryIconCodePoint) {
    const std::pair<char32_t, char32_t> map[] = {
        {0xB2, 0x2665},  {0x2020, 0x2665}, {0xB3, 0x2606},  {0x2021, 0x2606}, {0xB6, 0x2661},
        {0x2C6, 0x2661}, {0xA8, 0xEB},     {0x2030, 0xEB},  {0xB8, 0x26A1},   {0xB9, 0x26A1},
        {0x2DC, 0x26A1}, {0x2122, 0x26A1}, {0x17D, 0x266A}, {0x17E, 0x266A},  {U'a', U'a'},
    };
    for (auto [from, to] : map) EXPECT_EQ(display_symbol(from), to) << static_cast<uint32_t>(from);
}

}  // namespace
}  // namespace ostrel::text
