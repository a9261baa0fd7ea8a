/*
 * Runs the UTF-8 functions over tables of byte strings and code points. Decoding, validation and
 * stepping are held to the same view of bad input: a broken sequence is its longest valid
 * beginning, or one byte if there is none. Lossy decoding and to_u32 put one U+FFFD in its place,
 * validate reports its length and position, and next gives no value. The later tests cover cutting
 * and trimming, which must not split a character and must leave stray bytes as they are.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::utf8 {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, DecodeLossyReplacesEachMaximalSubpart) {
    struct Case {
        std::string in;
        std::string out;
    };
    // How many replacements appear depends on how far a sequence was still possible. E1 80 could
    // have gone on, so both bytes give one; ED cannot be followed by A0, so ED, A0 and 80 give one
    // each. In the last case F1 80 80, E1 80 and C2 are three cut beginnings and give three in a
    // row.
    const std::vector<Case> cases = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
        {"", ""},
        {"\xF0\x80\x80", R + R + R},              // F0 must be followed by 90..BF
        {"\xE1\x80\x41", R + "A"},                // valid prefix cut by 'A': one replacement
        {"\xED\xA0\x80", R + R + R},              // surrogate U+D800
        {"\xC0\xAF", R + R},                      // overlong '/'
        {"\xE0\x80\xAF", R + R + R},              // overlong three-byte
        {"\xF4\x90\x80\x80", R + R + R + R},      // above U+10FFFF
        {"\xF5\x80", R + R},
        {"\xFF\xFE", R + R},
        {"a\xE3\x81", "a" + R},                   // cut at the end: one replacement
        {"\xF0\x9F\x98", R},
        {"\xF0\x9F\x98" "b", R + "b"},
        {"\x80\xBF", R + R},                      // lone continuation bytes
        // The standard's worked example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    };
    for (const auto& c : cases) {
        // Printed through gtest because the inputs hold bytes that are not valid text.
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(decode_lossy(std::string_view(c.in)), c.out);
        // The same input goes through the byte-span overload, which must agree with the string
        // one.
        std::vector<uint8_t> bytes(c.in.begin(), c.in.end());
        EXPECT_EQ(decode_lossy(std::span<const uint8_t>(bytes)), c.out);
        // Whatever went in, the result has to be valid UTF-8.
        EXPECT_TRUE(is_valid(decode_lossy(std::string_view(c.in))));
    }
}

// The error tells two failures apart: "invalid" when a following byte breaks the sequence,
// "incomplete" when the text ends while the sequence could still go on.
TEST(Utf8, ValidateNamesTheFirstBadSequence) {
    struct Case {
        std::string in;
        std::string error;  // empty: valid
    };
    // The length in the message counts the bytes that were good so far, not the one that broke
    // them: in ab F0 9F 98 41 the sequence starts at index 2 and has 3 such bytes. ED A0 80 gives
    // 1, as A0 already cannot follow ED.
    const std::vector<Case> cases = {
        {"", ""},
        {"a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", ""},
        {"abc\xFF", "invalid utf-8 sequence of 1 bytes from index 3"},
        {"\xE1\x80\x41", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"ab\xF0\x9F\x98\x41", "invalid utf-8 sequence of 3 bytes from index 2"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"x\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 1"},
        {"abcde\xE3\x81", "incomplete utf-8 byte sequence from index 5"},
        {"\xF0", "incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        auto r = validate(c.in);
        EXPECT_EQ(is_valid(c.in), c.error.empty());
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().chain(), c.error);
        }
    }
}

TEST(Utf8, EncodeAndNextRoundTripAtLengthBoundaries) {
    struct Case {
        char32_t cp;
        std::string bytes;
    };
    // Pairs on both sides of each change in length: 7F and 80, 7FF and 800, FFFF and 10000. D7FF
    // and E000 are the neighbours of the surrogate range. The zero character is built by count,
    // since a literal would end at it.
    const std::vector<Case> cases = {
        {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},           {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},      {0xD7FF, "\xED\x9F\xBF"},
        {0xE000, "\xEE\x80\x80"},     {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.cp));
        EXPECT_EQ(encode(c.cp), c.bytes);
        // The leading letter puts the character at index 1, so a length that wrongly included the
        // offset would show.
        std::string text = "a" + c.bytes;
        auto cp = next(text, 1);
        ASSERT_TRUE(cp.has_value());
        EXPECT_EQ(cp->value, c.cp);
        EXPECT_EQ(cp->length, c.bytes.size());
    }
    // Values that are not scalars are written as U+FFFD.
    EXPECT_EQ(encode(0xD800), R);
    // The last surrogate, then the first value above the Unicode range.
    EXPECT_EQ(encode(0xDFFF), R);
    EXPECT_EQ(encode(0x110000), R);
    std::string out = "x";
    append(out, 0x3042);
    append(out, 0xFFFFFFFF);
    EXPECT_EQ(out, "x\xE3\x81\x82" + R);
}

TEST(Utf8, NextStopsAtTheEndAndOnInvalidBytes) {
    // By index: the letter at 0, a 3-byte character at 1 to 3, FF at 4, and a cut character at 5
    // and 6. The size is 7, and asking at or beyond it is allowed and gives no value.
    const std::string text = "a\xE3\x81\x82\xFF\xE3\x81";
    EXPECT_EQ(next(text, 0)->length, 1u);
    EXPECT_EQ(next(text, 1)->value, U'\u3042');
    EXPECT_FALSE(next(text, 2).has_value());  // inside a character
    EXPECT_FALSE(next(text, 4).has_value());  // 0xFF
    EXPECT_FALSE(next(text, 5).has_value());  // cut at the end
    EXPECT_FALSE(next(text, text.size()).has_value());
    EXPECT_FALSE(next(text, text.size() + 5).has_value());
}

TEST(Utf8, U32Conversions) {
    const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";
    const std::u32string wide = U"a\u00E9\u3042\U0001F600";
    EXPECT_EQ(to_u32(text), wide);
    EXPECT_EQ(from_u32(wide), text);
    // A UTF-32 string can hold a lone surrogate, which has no UTF-8 form and so becomes U+FFFD.
    EXPECT_EQ(from_u32(std::u32string{0x41, 0xD800, 0x42}), "A" + R + "B");
    // Invalid input is not misread: each bad subpart is one U+FFFD.
    EXPECT_EQ(to_u32("\xE1\x80\x41\xC0"), (std::u32string{0xFFFD, U'A', 0xFFFD}));
}

TEST(Utf8, CuttingStaysOnCharacterBoundaries) {
    // Lengths 1, 2, 3 and 4: boundaries at 0, 1, 3, 6, 10.
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    // Indexed by the limit. Limit 5 falls inside the character that starts at 3, so the result is
    // 3. The last two limits, 11 and 12, lie beyond the 10 bytes and give the whole text.
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10, 10};
    for (size_t limit = 0; limit < std::size(expected); ++limit) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(floor_char_boundary(text, limit), expected[limit]);
        EXPECT_EQ(truncate(text, limit), text.substr(0, expected[limit]));
    }
    // Stray bytes of invalid text are kept: there is no character to split.
    EXPECT_EQ(floor_char_boundary("\x80\x80\x80\x80\x80", 3), 3u);
    EXPECT_EQ(floor_char_boundary("\xC3\xA9\x80\x41", 2), 2u);  // é ends at 2, 0x80 is a stray
    EXPECT_EQ(floor_char_boundary("\xC3\xA9\x80\x80\x80", 4), 4u);  // lead too far back to own byte 4
    // A limit beyond the end of an empty text comes back as 0, not as the limit.
    EXPECT_EQ(floor_char_boundary("", 3), 0u);
}

TEST(Utf8, WhiteSpaceIsTheUnicodeSet) {
    const char32_t yes[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                            0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // Mostly direct neighbours of the accepted values, such as 08 and 0E around 09 to 0D, or 1FFF
    // and 200B around 2000 to 200A. The others, such as the zero-width FEFF, are easily taken for
    // white space.
    const char32_t no[] = {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0x180E,
                           0x1FFF, 0x200B, 0x200C, 0x2060, 0x2027, 0x202A, 0xFEFF, 0x3001};
    // Cast to an integer so that a failure prints the code point in hex.
    for (char32_t c : yes) EXPECT_TRUE(is_white_space(c)) << std::hex << uint32_t(c);
    for (char32_t c : no) EXPECT_FALSE(is_white_space(c)) << std::hex << uint32_t(c);
}

TEST(Utf8, TrimRemovesWhiteSpaceAtBothEnds) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Trimming goes by whole characters, not bytes. A0 is white space only as the second byte of
    // C2 A0, and E3 80 at the end stays although U+3000 begins with the same two bytes.
    const std::vector<Case> cases = {
        {"  plain\t\n", "plain"},
        {"\xE3\x80\x80\xC2\x85 name \xC2\x85\xE3\x80\x80", "name"},       // U+3000, U+0085
        {"\xE2\x80\x8Bname\xE2\x80\x8B", "\xE2\x80\x8Bname\xE2\x80\x8B"},  // U+200B is not white space
        {"\xC2\xA0" "a b\xE2\x80\xA8", "a b"},                              // U+00A0, U+2028
        {"\xE3\x81\x82 ", "\xE3\x81\x82"},
        {" \xE3\x80\x80\t", ""},
        {"", ""},
        {"\xA0x\xA0", "\xA0x\xA0"},    // lone bytes, not U+00A0
        {" ab\xE3\x80", "ab\xE3\x80"},  // a cut character at the end stops the trim
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(trim(c.in), c.out);
    }
}

}  // namespace
}  // namespace ostrel::utf8
