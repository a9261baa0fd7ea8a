/*
 * Checks that case mapping and case-blind comparison treat only ASCII letters as having a case,
 * over every byte value and over pairs of strings.
 */
#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::ascii {
namespace {

// Only the 26 ASCII letters change; the bytes around them ('@', '[', '`', '{') and
// UTF-8 bytes above 0x7F stay as they are.
TEST(Ascii, CaseMapsOnlyAsciiLetters) {
    const std::string mixed = "@AZ[`az{09 \xC3\x89\xC3\xA9";
    EXPECT_EQ(lower(mixed), "@az[`az{09 \xC3\x89\xC3\xA9");
    EXPECT_EQ(upper(mixed), "@AZ[`AZ{09 \xC3\x89\xC3\xA9");
    for (int c = 0; c < 256; ++c) {
        // Where char is signed, values from 128 up become negative here, so the mapping is also
        // tried on negative input.
        const char ch = char(c);
        const bool upper_letter = c >= 'A' && c <= 'Z', lower_letter = c >= 'a' && c <= 'z';
        EXPECT_EQ(to_lower(ch), upper_letter ? char(c + 32) : ch) << c;
        EXPECT_EQ(to_upper(ch), lower_letter ? char(c - 32) : ch) << c;
    }
}

TEST(Ascii, ComparesIgnoringLetterCase) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    // The pairs "@" with "`" and "[" with "{" lie 32 apart just as letters do (0x40 and 0x60), so
    // a comparison that merely ignores bit 0x20 would wrongly match them.
    for (const Case& c : {Case{"SaveData000", "savedata000", true}, Case{"mod", "MOD", true}, Case{"", "", true},
                          Case{"a", "ab", false}, Case{"@", "`", false}, Case{"[", "{", false},
                          Case{"\xC3\x89", "\xC3\xA9", false}}) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(iequals(c.a, c.b), c.equal);
        EXPECT_EQ(iequals(c.b, c.a), c.equal);
    }
    EXPECT_TRUE(istarts_with("Bearer abc", "bearer "));
    EXPECT_TRUE(istarts_with("x", ""));
    EXPECT_FALSE(istarts_with("bear", "bearer"));
    EXPECT_FALSE(istarts_with("[bc", "{b"));
}

}  // namespace
}  // namespace ostrel::ascii
