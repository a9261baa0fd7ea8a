/*
 * Checks the Arabic text path in two separate stages: letters are first turned into joined
 * presentation forms, then a line is put into visual order for drawing from left to right. Shaping
 * asks a GlyphCoverage what the fonts can draw, so the tests pass in fake coverages and need no
 * font files. The first two tests pin the character data beneath, the form table and the mark
 * ranges. The others run tables of input and expected output through small helpers, and no case
 * chains shaping into reordering.
 */
#include <set>

#include <gtest/gtest.h>

#include "text/arabic.hpp"

namespace ostrel::text {
namespace {

// Draws every code point except those listed.
class FakeCoverage : public GlyphCoverage {
public:
    // With no argument the set is empty, so every form counts as drawable and shaping is tested
    // free of font limits.
    explicit FakeCoverage(std::set<char32_t> missing = {}) : missing_(std::move(missing)) {}
    bool can_draw(char32_t cp) const override { return !missing_.contains(cp); }

private:
    std::set<char32_t> missing_;
};

// Stands for a font that has the plain Arabic letters at U+06xx but nothing from U+FB50 up, where
// the joined forms and ligatures lie.
class NoPresentationForms : public GlyphCoverage {
public:
    bool can_draw(char32_t cp) const override { return cp < 0xFB50; }
};

// The result is copied into a u32string so that it compares directly with the literals in the case
// tables. The default coverage is a temporary that lives until the call ends.
std::u32string shape(std::u32string_view text, const GlyphCoverage& fonts = FakeCoverage{}) {
    auto v = shape_arabic(text, fonts);
    return {v.begin(), v.end()};
}

std::u32string reorder(std::u32string_view text) {
    auto v = reorder_right_to_left(text);
    return {v.begin(), v.end()};
}

TEST(ArabicForms, Table) {
    // The four slots are isolated, final, initial and medial: beh, U+0628, gives FE8F, FE90, FE91,
    // FE92. A letter that never joins forward, such as alef, has -1 in the last two. The last
    // row's code points have no forms; 0x0644 + 0x100 is U+0744, which shares lam's low byte but
    // must not match it.
    const std::pair<char32_t, ArabicForms> cases[] = {
        {0x0621, {0xFE80, 0xFE80, -1, -1}}, {0x0622, {0xFE81, 0xFE82, -1, -1}},
        {0x0626, {0xFE89, 0xFE8A, 0xFE8B, 0xFE8C}}, {0x0627, {0xFE8D, 0xFE8E, -1, -1}},
        {0x0628, {0xFE8F, 0xFE90, 0xFE91, 0xFE92}}, {0x0629, {0xFE93, 0xFE94, -1, -1}},
        {0x062A, {0xFE95, 0xFE96, 0xFE97, 0xFE98}}, {0x062E, {0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}},
        {0x062F, {0xFEA9, 0xFEAA, -1, -1}},         {0x0632, {0xFEAF, 0xFEB0, -1, -1}},
        {0x0633, {0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4}}, {0x063A, {0xFECD, 0xFECE, 0xFECF, 0xFED0}},
        {0x0640, {0x0640, 0x0640, 0x0640, 0x0640}}, {0x0641, {0xFED1, 0xFED2, 0xFED3, 0xFED4}},
        {0x0647, {0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC}}, {0x0648, {0xFEED, 0xFEEE, -1, -1}},
        {0x0649, {0xFEEF, 0xFEF0, -1, -1}},         {0x064A, {0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4}},
        {0x067E, {0xFB56, 0xFB57, 0xFB58, 0xFB59}}, {0x0686, {0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D}},
        {0x0698, {0xFB8A, 0xFB8B, -1, -1}},         {0x06A9, {0xFB8E, 0xFB8F, 0xFB90, 0xFB91}},
        {0x06AF, {0xFB92, 0xFB93, 0xFB94, 0xFB95}}, {0x06CC, {0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}},
        {0x063B, {}}, {0x0644 + 0x100, {}},         {U'a', {}},
    };
    for (const auto& [cp, forms] : cases) EXPECT_EQ(arabic_forms(cp), forms) << std::hex << static_cast<uint32_t>(cp);
}

TEST(ArabicMarks, Ranges) {
    // Both ends of each range, with U+0670 standing alone.
    for (char32_t cp : {0x0610, 0x061A, 0x064B, 0x065F, 0x0670, 0x06D6, 0x06DC, 0x06DF, 0x06E4, 0x06E7, 0x06E8,
                        0x06EA, 0x06ED})
        EXPECT_TRUE(is_arabic_mark(cp)) << std::hex << static_cast<uint32_t>(cp);
    // Neighbours just outside the ranges, including U+06DD, U+06E5 and U+06E9 in the gaps between
    // them.
    for (char32_t cp : {0x060F, 0x061B, 0x064A, 0x0660, 0x066F, 0x06DD, 0x06E5, 0x06E9, 0x06EE})
        EXPECT_FALSE(is_arabic_mark(cp)) << std::hex << static_cast<uint32_t>(cp);
    // Hebrew counts as well as Arabic, and so does an already shaped ligature such as U+FEFC.
    EXPECT_TRUE(has_right_to_left(std::u32string_view(U"ab\u05D0")));
    EXPECT_TRUE(has_right_to_left(std::u32string_view(U"\uFEFC")));
    EXPECT_FALSE(has_right_to_left(std::u32string_view(U"abc\u3042")));
}

TEST(ShapeArabic, Cases) {
    struct Case {
        const char* name;
        std::u32string in;
        std::u32string out;
    };
    // In the second row beh joins forward and becomes initial FE91, so the lam alef pair takes its
    // final ligature FEFC instead of the isolated FEFB.
    const Case cases[] = {
        {"lam alef alone", U"\u0644\u0627", U"\uFEFB"},
        {"lam alef after a joining letter", U"\u0628\u0644\u0627", U"\uFE91\uFEFC"},
        {"lam alef madda, hamza above, hamza below", U"\u0644\u0622 \u0644\u0623 \u0644\u0625", U"\uFEF5 \uFEF7 \uFEF9"},
        {"lam, mark, alef: the mark follows the ligature", U"\u0644\u064E\u0627", U"\uFEFB\u064E"},
        {"lam with only marks after it", U"\u0644\u064E", U"\uFEDD\u064E"},
        {"medial between two joining letters", U"\u0628\u0628\u0628", U"\uFE91\uFE92\uFE90"},
        {"alef after a forward-joining letter is final", U"\u0628\u0627\u0628", U"\uFE91\uFE8E\uFE8F"},
        {"alef does not join forward", U"\u0627\u0628", U"\uFE8D\uFE8F"},
        {"hamza joins neither way", U"\u0628\u0621\u0628", U"\uFE8F\uFE80\uFE8F"},
        {"marks are transparent", U"\u0628\u064B\u0628", U"\uFE91\u064B\uFE90"},
        {"tatweel joins both ways", U"\u0628\u0640\u0628", U"\uFE91\u0640\uFE90"},
        {"a space breaks joining", U"\u0628 \u0628", U"\uFE8F \uFE8F"},
        {"non-Arabic passes through", U"ab", U"ab"},
        {"empty", U"", U""},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(c.in), c.out) << c.name;
}

TEST(ShapeArabic, FormsTheFontsLack) {
    NoPresentationForms none;
    // With no form drawable the letters come back as they were, unjoined but still readable.
    EXPECT_EQ(shape(U"\u0628\u0644\u0627", none), U"\u0628\u0644\u0627");
    // Without the ligature lam and alef are shaped one by one.
    FakeCoverage no_ligature({0xFEFB, 0xFEFC});
    EXPECT_EQ(shape(U"\u0644\u0627", no_ligature), U"\uFEDF\uFE8E");
    // A missing medial form leaves that letter alone, not its neighbours.
    FakeCoverage no_medial({0xFE92});
    EXPECT_EQ(shape(U"\u0628\u0628\u0628", no_medial), U"\uFE91\u0628\uFE90");
}

TEST(ReorderRightToLeft, Cases) {
    struct Case {
        const char* name;
        std::u32string in;
        std::u32string out;
    };
    // Runs swap places while Latin and digits keep their inner order: in the first row abc moves
    // to the front, the parenthesis turns to face the other way, and the Arabic letters come out
    // last to first.
    const Case cases[] = {
        {"Arabic word, space, parenthesis, Latin", U"\u0627\u0628\u062A (abc",
         U"abc) \u062A\u0628\u0627"},
        {"Arabic-Indic digits keep their order", U"\u0627\u0628 \u0661\u0662\u0663 \u062A\u062B",
         U"\u062B\u062A \u0661\u0662\u0663 \u0628\u0627"},
        {"neutrals only are reversed and mirrored", U"(< [{\u00AB", U"\u00BB}] >)"},
        {"a neutral between Latin stays Latin", U"\u0627 a b", U"a b \u0627"},
        {"marks travel with their letter", U"\u0627\u064E\u0628", U"\u0628\u0627\u064E"},
        {"a leading mark is its own cluster", U"\u064E\u0627", U"\u0627\u064E"},
        {"only the first code point of a cluster is mirrored", U"(\u064E", U")\u064E"},
        {"Latin only stays", U"abc", U"abc"},
        {"empty", U"", U""},
    };
    for (const auto& c : cases) EXPECT_EQ(reorder(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace ostrel::text
