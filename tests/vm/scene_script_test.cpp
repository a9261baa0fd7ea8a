/*
 * Checks the scene script parser with small scripts written in the tests: which pieces of text
 * become commands, what kind, code and offsets each gets, and how labels and arguments are looked
 * up afterwards. The scripts go through one helper that turns text into bytes for the parser. The
 * number reader is tested twice, against a table of chosen texts and against a slow, simple
 * reading on random ones. That simple reading checks the UTF-8 before it trims, because its trim
 * can only walk valid text.
 */
#include "vm/scene_script.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.hpp"

#include "testing/scene_script_writer.hpp"

namespace ostrel::vm {
namespace {

// Hands the characters over as raw bytes, so a script may hold bytes that are not UTF-8, such as
// \xFF.
ParsedScene parse(std::string_view text) {
    return parse_scene_script(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
using Args = std::vector<std::string>;

TEST(SceneScript, CommandsAndArguments) {
    // A four-character name has its arguments split at the commas, empty ones kept, while a longer
    // name starting with Z keeps its whole text as one argument. ABC and LONGCMD fit neither form
    // and give nothing, yet the WAIT after them is still read. A ")" closes a command only before
    // ";" or at the end of the text, so "x) _WAIT(1" is one argument.
    struct Case {
        const char* script;
        std::vector<std::pair<std::string, Args>> commands;
    } cases[] = {
        {"_SELR(1,2);", {{"SELR", {"1", "2"}}}},
        {"_SELR(1,,3,);", {{"SELR", {"1", "", "3", ""}}}},
        {"_NOP_();", {{"NOP_", {}}}},
        {"_ZM00a3f(Hello, world);", {{"ZM00a3f", {"Hello, world"}}}},
        {"_ZM00a40();", {{"ZM00a40", {""}}}},
        {"_ZM01(a,b);", {{"ZM01", {"a,b"}}}},  // four letters: a command, but one argument
        {"_ABC(1);_LONGCMD(1);_WAIT(2);", {{"WAIT", {"2"}}}},
        {"_AB-C(1);_C(9);", {}},  // after the bad name, "_C(" is too short a name
        {"_AB-C(1);_WAIT(1);", {{"WAIT", {"1"}}}},
        {"_MSAD(a(b)c);", {{"MSAD", {"a(b)c"}}}},
        {"_MSAD(x) _WAIT(1);", {{"MSAD", {"x) _WAIT(1"}}}},
        {"_END_(1)", {{"END_", {"1"}}}},
        {"_OPEN(1,2", {{"OPEN", {"1", "2"}}}},
        {"comment _ no paren", {}},
        {"_WAIT(1);_", {{"WAIT", {"1"}}}},
        {"__WAI(1);", {{"_WAI", {"1"}}}},
        {"_12345678901234567(1);_WAIT(1);", {{"WAIT", {"1"}}}},
        {"_ZZZZZZZZZZZZZZZZ(L);", {{"ZZZZZZZZZZZZZZZZ", {"L"}}}},
        {"_WAIT(\xFF);", {{"WAIT", {"\xEF\xBF\xBD"}}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto scene = parse(c.script);
        // Stops here on a wrong count, since the loop below indexes the parsed commands by the
        // expected ones.
        ASSERT_EQ(scene.commands.size(), c.commands.size()) << c.script;
        for (size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(scene.commands[i].name, c.commands[i].first) << c.script;
            EXPECT_EQ(scene.commands[i].args, c.commands[i].second) << c.script;
        }
    }
}

TEST(SceneScript, KindsCodesAndOffsets) {
    // The adjusted offset counts each bad byte as the three bytes of U+FFFD, two more than it had.
    // Two bad bytes precede the first command, so 2 becomes 6; the label at 27 has three before it
    // and becomes 33.
    const auto scene = parse("\xFF\xFF_SELR(1,2);\n_ZM0001(hi);\xFF_ZLABEL(L10);");
    ASSERT_EQ(scene.commands.size(), 3u);
    const auto& a = scene.commands[0];
    EXPECT_EQ(a.kind, CommandKind::Command);
    // The name's four bytes read as a little-endian number: S 53, E 45, L 4C, R 52.
    EXPECT_EQ(a.code, 0x524C4553u);
    EXPECT_EQ(a.offset, 2u);
    EXPECT_EQ(a.adjusted_offset, 6u);
    EXPECT_EQ(scene.commands[1].kind, CommandKind::Message);
    EXPECT_EQ(scene.commands[1].adjusted_offset, scene.commands[1].offset + 4);
    EXPECT_EQ(scene.commands[2].kind, CommandKind::Label);
    EXPECT_EQ(scene.commands[2].adjusted_offset, scene.commands[2].offset + 6);

    const auto plain = parse("_SELR(1,2);");
    EXPECT_EQ(plain.commands[0].offset, 0u);
    EXPECT_EQ(plain.commands[0].adjusted_offset, 0u);
}

TEST(SceneScript, Labels) {
    // A label's value is the index of its command among all commands, so GOTO counts too. The
    // second L10 does not replace the first, labels with an empty name are left out, and L20 ends
    // at its comma.
    const auto scene = parse("_ZLABEL(L10);_GOTO(L10);_ZLABEL(L10);_ZLABEL();_ZLBL2(,x);_ZLBL3(L20,x);");
    EXPECT_EQ(scene.labels.size(), 2u);
    EXPECT_EQ(scene.label_index("L10"), 0u);
    EXPECT_EQ(scene.label_index("L20"), 5u);
    EXPECT_FALSE(scene.label_index("l10"));
    EXPECT_FALSE(scene.label_index(""));
}

TEST(SceneScript, WriterRoundTrip) {
    testing::SceneScriptWriter w;
    // The raw comment line adds no command, so START is command 0 and END, written under another
    // command name, is command 4.
    w.raw("// opening\r\n").label("START").command("BGLD", {"BG001", "0"}).message("00001", "Hello, there.")
        .command("SELR", {"1", "2"}).label("END", "ZLEND").command("END_");
    const auto scene = parse(w.text());
    ASSERT_EQ(scene.commands.size(), 6u);
    EXPECT_EQ(scene.commands[1].args, (Args{"BG001", "0"}));
    EXPECT_EQ(scene.commands[2].args, (Args{"Hello, there."}));
    EXPECT_EQ(scene.label_index("START"), 0u);
    EXPECT_EQ(scene.label_index("END"), 4u);
}

TEST(SceneScript, ParseTrimmedI32) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {{" 42 ", 42},          {"\xE3\x80\x80-7\t", -7}, {"+5", 5},           {"-2147483648", INT32_MIN},
                 {"2147483647", INT32_MAX}, {"2147483648", {}},  {"4 2", {}},          {"42a", {}},
                 {"+", {}},             {"-", {}},             {"", {}},            {"0000000000000000000012", 12},
                 {"99999999999999999999", {}}, {"+-1", {}},    {"\xFF", {}}};
    for (const auto& c : cases) EXPECT_EQ(parse_trimmed_i32(c.text), c.value) << c.text;
}

// The plain trim: white space removed one character at a time from both ends of
// valid UTF-8.
std::string_view plain_trim(std::string_view text) {
    // Each character is kept with its byte offset, so the end can be trimmed without decoding
    // backwards.
    std::vector<std::pair<size_t, utf8::CodePoint>> chars;
    for (size_t pos = 0; pos < text.size();) {
        // Dereferenced unchecked: the text must be valid UTF-8, which both callers make sure of
        // first.
        const auto cp = *utf8::next(text, pos);
        chars.emplace_back(pos, cp);
        pos += cp.length;
    }
    size_t first = 0, last = chars.size();
    while (first < last && utf8::is_white_space(chars[first].second.value)) ++first;
    while (last > first && utf8::is_white_space(chars[last - 1].second.value)) --last;
    // Text of nothing but white space must leave here, as there is no last character to measure
    // from.
    if (first == last) return {};
    const size_t begin = chars[first].first;
    // For " 42 " the first kept character is at 1 and the last at 2 with length 1, so the length
    // is 2 + 1 - 1 = 2.
    return text.substr(begin, chars[last - 1].first + chars[last - 1].second.length - begin);
}

// The plain reading: the whole UTF-8 check, the plain trim, then an optional sign and
// decimal digits that fit in 32 bits.
std::optional<int32_t> plain_trimmed_i32(std::string_view text) {
    if (!utf8::is_valid(text)) return std::nullopt;
    std::string_view s = plain_trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Only one sign was taken off, so "+-1" still holds a "-" here and is refused, as is a sign
    // alone.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Drops leading zeros so that they don't count towards the length limit, but keeps one digit:
    // for "000" the search finds nothing and the minimum picks size - 1, leaving "0".
    s.remove_prefix(std::min(s.find_first_not_of('0'), s.size() - 1));
    // Ten digits always fit in the 64-bit sum below.
    if (s.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (const char c : s) v = v * 10 + (c - '0');
    if (negative) v = -v;
    // Checked after the sign is applied, because 2147483648 fits only as a negative number.
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return int32_t(v);
}

// Arguments read as numbers take quick paths for plain ASCII ends and for names; they
// must agree with the plain reading.
TEST(SceneScript, ParseTrimmedI32AgreesWithThePlainReadingOnRandomTexts) {
    // Some pieces are broken UTF-8 alone but can join into a valid character: "\xe3\x80" followed
    // by "\x80" is the ideographic space.
    static const std::string kPieces[] = {"0", "7", "9", "12", "-", "+", " ", "\t", "\n", "\v", "\x1f",
                                          "\xc2\x85", "\xc2\xa0", "\xe3\x80\x80", "\xe2\x80\x8a", "F",
                                          "_", "a", "`", "\x7f", "\x80", "\xe3\x80", "\xff", "2147483648",
                                          "0000000000000"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (size_t n = rng() % 6; n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
        ASSERT_EQ(parse_trimmed_i32(text), plain_trimmed_i32(text)) << ::testing::PrintToString(text);
        if (utf8::is_valid(text)) {
            ASSERT_EQ(utf8::trim(text), plain_trim(text)) << ::testing::PrintToString(text);
        }
    }
}

TEST(SceneScript, CommandArgs) {
    const auto scene = parse("_SELR(1,, 42 ,x,`3:abc,`03:def,`:zz,`-1:q,`4: 17 ,`x3:no);");
    const ScriptCommand& c = scene.commands.at(0);
    EXPECT_EQ(CommandArgs::get(c, 0), "1");
    EXPECT_FALSE(CommandArgs::get(c, 1));
    EXPECT_EQ(CommandArgs::get(c, 2), " 42 ");
    EXPECT_FALSE(CommandArgs::get(c, 99));
    // get returns the argument with its spaces, and the number reading trims them.
    EXPECT_EQ(CommandArgs::int_(c, 2), 42);
    EXPECT_FALSE(CommandArgs::int_(c, 3));
    EXPECT_EQ(CommandArgs::int_or(c, 1, 7), 7);
    EXPECT_EQ(CommandArgs::int_or(c, 0, 7), 1);
    EXPECT_EQ(CommandArgs::get(c, 4), "`3:abc");  // named arguments count as positional ones
    EXPECT_EQ(CommandArgs::find_named(c, 3), "abc");  // the first match wins over "`03:def"
    EXPECT_EQ(CommandArgs::named_int(c, 4), 17);
    EXPECT_FALSE(CommandArgs::named_int(c, 3));
    // "`:zz" has no number and must not be taken for name 0; likewise "`-1:q" below is not name 1.
    EXPECT_FALSE(CommandArgs::find_named(c, 0));
    EXPECT_FALSE(CommandArgs::find_named(c, 1));

    const auto leading_zero = parse("_SELR(`03:def);");
    EXPECT_EQ(CommandArgs::find_named(leading_zero.commands[0], 3), "def");
    // 4294967296 is 2^32, which would wrap to 0 in 32 bits, so looking up 0 must find nothing.
    const auto plus = parse("_SELR(`+8:p,`4294967296:big);");
    EXPECT_EQ(CommandArgs::find_named(plus.commands[0], 8), "p");
    EXPECT_FALSE(CommandArgs::find_named(plus.commands[0], 0));
}

}  // namespace
}  // namespace ostrel::vm
