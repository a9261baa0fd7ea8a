// Message layout and line filling with fonts answered from tables: runs of pieces,
// half-width cells, hanging punctuation, ruby, tabs, page breaks, the formatting pass
// and the planned breaks of the paragraph path.

#include <gtest/gtest.h>

#include <tuple>

#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "text/format_pass.hpp"
#include "text/line_filling.hpp"
#include "text/message_layout.hpp"
#include "text/paragraph_runs.hpp"
#include "text_fixtures.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime calls these on every allocation and release of the program.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace ostrel::text::test {
namespace {

// Counts this thread's allocations while armed; nullopt where the build cannot count them.
struct AllocationCount {
    static inline thread_local bool armed = false;
    static inline thread_local uint64_t count = 0;
    static bool available() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                          [](const volatile void*, size_t) { if (armed) ++count; },
                                          [](const volatile void*) {}) != 0;
        return installed;
#else
        return false;
#endif
    }
};

using Token = MarkupToken;

Token text(std::string s) { return Token{Token::Text{std::move(s)}}; }
Token ruby(std::string base, std::string r, uint8_t from_codes = 0, uint8_t marked = 0) {
    return Token{Token::Ruby{std::move(base), std::move(r), marked, from_codes}};
}
Token control(uint32_t code) { return Token{Token::Control{code}}; }

// Every pair of classes is a break opportunity.
LineBreakTablesHandle allow_all() {
    return std::make_shared<const LineBreakTables>(std::vector<LineBreakRange>{{0, 0xFFFF, 0}},
                                                   std::vector<uint32_t>(LineBreakTables::kPairCount, 0));
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_engine_globals();
        install_line_break_tables(nullptr);
    }

    std::vector<LaidGlyph> lay(const std::vector<Token>& tokens, float start_x = 0.0f, float continue_x = 0.0f,
                               LayoutEnd* end = nullptr) {
        std::vector<LaidGlyph> out;
        const LayoutEnd e = layout_message(fonts, box, tokens, 0, start_x, 100.0f, continue_x, out, 0);
        if (end) *end = e;
        return out;
    }

    TableFonts fonts;
    LayoutBox box{0.0f, 1000.0f, 40.0f, 4.0f, 1.0f, 60.0f, 10.0f, 2.0f};
};

TEST_F(Layout, DashAndBoxRunsBecomeOnePiece) {
    fonts.add_pieces();
    auto glyphs = lay({text("あ—————い")});
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1].code, 0x153u);
    EXPECT_EQ(glyphs[1].is_run, 1u);
    EXPECT_EQ(glyphs[1].run_length, 5);
    EXPECT_EQ(glyphs[2].sequence, 2u);

    glyphs = lay({text("あ—い■う■■")});
    ASSERT_EQ(glyphs.size(), 6u);
    EXPECT_EQ(glyphs[1].code, 0x153u);  // a single dash: the plain piece
    EXPECT_EQ(glyphs[1].is_run, 0u);
    EXPECT_EQ(glyphs[3].code, 0x25A0u);  // a single box stays
    EXPECT_EQ(glyphs[5].code, 0xBDu);
    EXPECT_EQ(glyphs[5].run_length, 2);

    TableFonts plain;  // without the bitmap font every character is its own glyph
    std::vector<LaidGlyph> out;
    layout_message(plain, box, std::vector<Token>{text("—————")}, 0, 0, 0, 0, out, 0);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].code, 0x2014u);
}

TEST_F(Layout, HalfWidthCellsAndProportionalAscii) {
    set_title_variant(2);
    const TextStyleState style;
    const std::u32string bangs = U"!?", ab = U"ab";
    auto m = measure_glyphs(fonts, std::span(bangs.data(), 2), -1, kModeMessage, 40, 1, 4, style);
    EXPECT_EQ(m[0].advance, 20.0f);  // fixed half cells
    EXPECT_EQ(m[1].advance, 20.0f);
    fonts.advances[U'a'] = 24.0f;
    fonts.advances[U'b'] = 30.0f;
    m = measure_glyphs(fonts, std::span(ab.data(), 2), -1, kModeMessage, 40, 1, 4, style);
    EXPECT_FLOAT_EQ(m[0].advance, 24.0f * 0.725f);
    EXPECT_FLOAT_EQ(m[1].advance, 30.0f * 0.725f);
    EXPECT_EQ(m[0].gap_after, 2.0f);  // before a half-width character: half the gap
    EXPECT_EQ(proportional_ascii_mask(std::span(bangs.data(), 2), kModeMessage), (std::vector<uint8_t>{0, 0}));
    const std::u32string triple = U"!!!x";
    EXPECT_EQ(proportional_ascii_mask(std::span(triple.data(), 4), kModeMessage), (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(proportional_ascii_mask(std::span(triple.data(), 4), kModePlain), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Chinese keeps the whole gap before ASCII.
    set_text_language(kLanguageSimplifiedChinese);
    const std::u32string mixed = U"中a";
    m = measure_glyphs(fonts, std::span(mixed.data(), 2), -1, kModeMessage, 40, 1, 4, style);
    EXPECT_EQ(m[0].gap_after, 4.0f);
}

TEST_F(Layout, OverflowBreaksButPunctuationHangs) {
    box.right = 130;  // three cells of 44
    auto glyphs = lay({text("あいう、え")});
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(glyphs[3].y, 100.0f);  // "、" hangs past the right edge
    EXPECT_EQ(glyphs[3].x, 132.0f);
    EXPECT_EQ(glyphs[4].y, 160.0f);
    glyphs = lay({text("あいうえ")});
    EXPECT_EQ(glyphs[3].y, 160.0f);  // a kana breaks
    EXPECT_EQ(glyphs[3].x, 0.0f);
}

TEST_F(Layout, EllipsisWidthTabAndTrailingGap) {
    auto glyphs = lay({text("…")});
    EXPECT_FLOAT_EQ(glyphs[0].width_factor, 44.0f / 40.0f);

    LayoutEnd end;
    lay({text("a"), control(9)}, 1.0f, 0.0f, &end);
    // The pen after "a" is 1 + 20 + 4: the tab goes to the next multiple of 4 em.
    EXPECT_EQ(end.end_x, 161.0f);
    lay({control(9)}, 1.0f, 0.0f, &end);
    EXPECT_EQ(end.end_x, 161.0f);

    const std::vector<Token> ends_with_break = {text("あ"), Token{Token::LineBreak{1}}};
    EXPECT_EQ(trailing_gap(ends_with_break, 2, 4.0f), 0.0f);
    EXPECT_EQ(trailing_gap(ends_with_break, 1, 4.0f), 4.0f);
    const std::vector<Token> ascii = {text("あa")};
    EXPECT_EQ(trailing_gap(ascii, 1, 4.0f), 2.0f);
}

TEST_F(Layout, RubyOwnersAndPlacement) {
    auto glyphs = lay({ruby("漢字", "かんじ")});
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(glyphs[0].sequence, 0u);
    EXPECT_EQ(glyphs[1].sequence, 1u);
    EXPECT_EQ(glyphs[2].sequence, 0u);  // ruby: first, first, first + 1
    EXPECT_EQ(glyphs[3].sequence, 0u);
    EXPECT_EQ(glyphs[4].sequence, 1u);
    EXPECT_EQ(glyphs[2].ruby, 1);
    const float f = 0.52f;
    EXPECT_FLOAT_EQ(glyphs[2].size, 40 * f);
    // Ruby wider than its base overhangs both sides equally.
    const float base_width = 40 + 4 + 40, ruby_width = 3 * 40 * f + 2 * 4 * f;
    EXPECT_NEAR(glyphs[2].x, (base_width - ruby_width) / 2, 1e-3);
    EXPECT_FLOAT_EQ(glyphs[2].y, 100 - (1 - f + 41) * 1.0f - 2.0f);
    // Every record gets the merged line height at the size of the last record (here a ruby glyph).
    for (const auto& g : glyphs) EXPECT_FLOAT_EQ(g.line_height, 40 * f * 51 / 40.0f);

    // Without tables a ruby that would overflow moves to the next line first.
    box.right = 100;
    glyphs = lay({text("あ"), ruby("漢字", "かんじ")});
    EXPECT_EQ(glyphs[1].y, 160.0f);
    EXPECT_EQ(glyphs[1].x, 0.0f);
}

// A run of dashes or boxes inside a ruby is one piece: the ruby's width counts the gap
// after the piece as the gap before the character that follows the run, half before a
// half-width one.
TEST_F(Layout, ARubyRunTakesTheGapOfTheCharacterAfterIt) {
    fonts.add_pieces();
    const float f = 0.52f, cell = 40 * f, gap = 4 * f;
    const float half_width = 20 * f * 0.725f;  // "a" in a ruby of the first title
    struct Case {
        const char* ruby;
        float width;
    };
    const Case cases[] = {
        {"か——a", cell + gap + cell + gap / 2 + half_width},
        {"か■■a", cell + gap + cell + gap / 2 + half_width},
        {"か——か", cell + gap + cell + gap + cell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ruby);
        const auto glyphs = lay({ruby("漢字", c.ruby)});
        ASSERT_EQ(glyphs.size(), 5u);  // the base's two, the ruby's three
        EXPECT_EQ(glyphs[3].is_run, 1u);
        // The ruby starts half its overhang left of the base (84 wide, from 0).
        EXPECT_NEAR(glyphs[2].x, (84 - c.width) / 2, 1e-3);
    }
}

TEST_F(Layout, EnglishPageBreaksDependOnTheRoomLeft) {
    set_text_language(kLanguageEnglish);
    const std::vector<Token> tokens = {text("ab"), Token{Token::PageBreak{1}}, text("cd")};
    auto glyphs = lay(tokens, 0.0f, 900.0f);  // 100 left: below 120, a line break
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[2].y, 160.0f);
    EXPECT_EQ(glyphs[2].x, 0.0f);
    const std::vector<Token> hanging = {text("ab"), Token{Token::PageBreak{1}}, text(",d")};
    glyphs = lay(hanging, 0.0f, 900.0f);  // 100 + 20 is not below 120: on at continue_x
    EXPECT_EQ(glyphs[2].y, 100.0f);
    EXPECT_EQ(glyphs[2].x, 904.0f);
    set_title_variant(2);  // the second title wants 140
    glyphs = lay(hanging, 0.0f, 900.0f);
    EXPECT_EQ(glyphs[2].y, 160.0f);
}

TEST_F(Layout, EnglishFillsLinesAtBreakOpportunities) {
    set_text_language(kLanguageEnglish);
    box.right = 200;  // 8 glyphs of 20 + 4
    auto glyphs = lay({text("aaaa bbbb cccc")});
    ASSERT_EQ(glyphs.size(), 14u);
    EXPECT_EQ(glyphs[5].code, U'b');
    EXPECT_EQ(glyphs[5].y, 160.0f);  // "bbbb" did not fit after "aaaa "
    EXPECT_EQ(glyphs[5].x, 0.0f);
    // A Hebrew word takes the right-to-left road: right-aligned, reversed.
    glyphs = lay({text("שלום")});
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].code, 0x05DDu);
    EXPECT_FLOAT_EQ(glyphs[3].x + 40 + 2, 200.0f);
    EXPECT_EQ(glyphs[0].sequence, 3u);  // the first display position is revealed last
}

TEST_F(Layout, FormattingPassHidesAndStretches) {
    EXPECT_FALSE(needs_formatting_pass(std::vector<Token>{text("a"), control(9)}));
    auto glyphs = lay({control(7), text("あい")});
    ASSERT_EQ(glyphs.size(), 1u);  // 7 hides exactly the next character
    EXPECT_EQ(glyphs[0].code, U'い');

    const std::vector<Token> group = {control(13), control(5), text("あい"), control(6), text("う")};
    const auto pass = run_formatting_pass(group, fonts, box, 0);
    EXPECT_EQ(pass.skip, (std::vector<uint8_t>{0, 1, 0, 0, 0}));
    const float c = 41.0f, q = (c * 5 + 4 * 4.0f) / c * 0.965f;
    ASSERT_TRUE(pass.overrides[2]);
    const auto& o = *pass.overrides[2];
    EXPECT_FLOAT_EQ(o[0].width_factor, q);
    EXPECT_FLOAT_EQ(o[1].advance_factor, q);
    EXPECT_EQ(o[0].has_shift, 1u);
    EXPECT_NE(o[1].extra_advance, 0.0f);  // the group's last character
    EXPECT_EQ((*pass.overrides[4])[0].width_factor, 1.0f);  // restored after 6

    // Second title: "!!" keeps fixed cells, "ab" leaves them.
    set_title_variant(2);
    fonts.advances[U'a'] = 24.0f;
    const std::vector<Token> spans = {text("!!あab")};
    const auto second = run_formatting_pass(spans, fonts, box, 0);
    ASSERT_TRUE(second.overrides[0]);
    const auto& s = *second.overrides[0];
    EXPECT_EQ(s[0].advance, 20.0f);
    EXPECT_FLOAT_EQ(s[3].advance, 24.0f * 0.725f);

    // A dash run block leaves the factors as they were.
    fonts.add_pieces();
    const std::vector<Token> dashes = {control(16), text("——あ")};
    const auto run = run_formatting_pass(dashes, fonts, box, 0);
    EXPECT_EQ((*run.overrides[1])[2].width_factor, 1.0f);
    EXPECT_EQ((*run.overrides[1])[1].hidden, 1);
}

TEST_F(Layout, PlannedBreaksAndForcedBreaks) {
    const std::vector<uint8_t> plan{0, 1, 0};
    PlacementContext ctx{fonts, box, plan, 0};
    float x = 0, y = 0;
    uint64_t seq = 0;
    std::vector<LaidGlyph> out;
    const TextStyleState style;
    for (char32_t c : {U'あ', U'い', U'う'})
        place_glyph(ctx, c, -1, 1, GlyphMeasure{40, 1, 4}, nullptr, 4, style, x, y, seq, out);
    EXPECT_EQ(out[1].y, 60.0f);  // flagged
    EXPECT_EQ(out[2].y, 60.0f);
    // Without a flag a line that overflows by more than two cells and 5 units breaks.
    box.right = 100;
    const std::vector<uint8_t> tight_plan{0, 0, 0, 0, 0};
    PlacementContext tight{fonts, box, tight_plan, 0};
    x = y = 0;
    out.clear();
    for (int i = 0; i < 5; ++i)
        place_glyph(tight, U'あ', -1, 1, GlyphMeasure{40, 1, 4}, nullptr, 4, style, x, y, seq, out);
    EXPECT_EQ(out[3].y, 0.0f);   // 176 - 0 is not above 2 x 44 + 100 + 5
    EXPECT_EQ(out[4].y, 60.0f);  // 220 is
}

TEST_F(Layout, JapaneseWithRubyAndEnglishOverDebianFonts) {
    auto made = FontSet::from_font_file(font_bytes(kDejaVuSans));
    ASSERT_TRUE(made);
    FontSet& set = *made;
    ASSERT_TRUE(set.add_fallback_font(font_bytes(kNotoCjk), 1));
    install_line_break_tables(allow_all());
    const auto tokens = parse_markup("春の<夜|よる>、静かだ。", 1);
    std::vector<LaidGlyph> out;
    const LayoutEnd end = layout_message(set, box, tokens, 0, 0, 100, 0, out, 0);
    ASSERT_EQ(out.size(), 10u);  // eight cells and two ruby kana
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i].x, 44.0f * float(i)) << i;  // fixed cells
    EXPECT_EQ(out[3].ruby, 1);
    EXPECT_LT(out[3].y, out[2].y);
    EXPECT_EQ(end.next_sequence, 8u);

    set_text_language(kLanguageEnglish);
    out.clear();
    layout_message(set, box, parse_markup("Wave to AVA.", 1), 0, 0, 100, 0, out, 0);
    ASSERT_EQ(out.size(), 12u);
    // Proportional advances with the font's kerning: "AV" is tighter than "Wa" + "ve".
    const float av = out[9].x - out[8].x, va = out[10].x - out[9].x;
    EXPECT_LT(av, set.glyph_advance(U'A', 0, 40) + 4);
    EXPECT_GT(va, 0.0f);
}

// Answers every query from a font set without being one: English line filling then
// takes every unit's metrics afresh, the plain form the font set's path must match.
class ForwardedFonts : public FontQueries {
public:
    explicit ForwardedFonts(const FontSet& set) : set_(set) {}
    std::optional<BitmapGlyphMetrics> bitmap_font_glyph(char32_t c) const override { return set_.bitmap_font_glyph(c); }
    float glyph_advance(char32_t c, uint8_t kind, float size) const override { return set_.glyph_advance(c, kind, size); }
    float kerning(char32_t prev, char32_t c, uint8_t kind, float size) const override {
        return set_.kerning(prev, c, kind, size);
    }
    float advance_adjustment(char32_t c, uint8_t kind, float size) const override {
        return set_.advance_adjustment(c, kind, size);
    }
    uint8_t message_font_byte() const override { return set_.message_font_byte(); }
    bool can_draw(char32_t c) const override { return set_.can_draw(c); }

private:
    const FontSet& set_;
};

TEST_F(Layout, EnglishFillOverAFontSetMatchesThePlainFillOnRandomText) {
    set_text_language(kLanguageEnglish);
    install_line_break_tables(allow_all());
    const auto bytes = font_bytes(kDejaVuSans);
    // Kerning pairs, spaces, a character that arms the font (its code point is a
    // multiple of the sampling period), dashes and a box.
    const std::vector<std::string> words = {"AV", "Wave", "To", "y.", "LT", "  ", " ", "\u0400", "r,", "fi",
                                            "\u2014\u2014", "\u2500", "quiet", "Yo", "P.", "\u4E00"};
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&](uint64_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed % n;
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<Token> tokens;
        for (size_t t = 0, n = 1 + next(3); t < n; ++t) {
            std::string s;
            for (size_t w = 0, m = 5 + next(40); w < m; ++w) s += words[next(words.size())];
            tokens.push_back(text(s));
            if (next(3) == 0) tokens.push_back(Token{Token::LineBreak{}});
        }
        const LayoutBox b{0.0f, 120.0f + float(next(700)), 40.0f, float(next(5)), 1.0f, 60.0f, 10.0f, 2.0f};
        const float start = float(next(100));
        auto a = FontSet::from_font_file(bytes), c = FontSet::from_font_file(bytes);
        ASSERT_TRUE(a && c);
        std::vector<LaidGlyph> fast, plain;
        const LayoutEnd fast_end = layout_message(*a, b, tokens, 0, start, 100.0f, 0.0f, fast, 0);
        const LayoutEnd plain_end = layout_message(ForwardedFonts(*c), b, tokens, 0, start, 100.0f, 0.0f, plain, 0);
        ASSERT_EQ(fast.size(), plain.size()) << round;
        for (size_t i = 0; i < fast.size(); ++i) {
            const LaidGlyph &f = fast[i], &p = plain[i];
            EXPECT_EQ(f.code, p.code) << round << " " << i;
            EXPECT_EQ(f.x, p.x) << round << " " << i;
            EXPECT_EQ(f.y, p.y) << round << " " << i;
            EXPECT_EQ(f.scale, p.scale) << round << " " << i;
            EXPECT_EQ(f.sequence, p.sequence) << round << " " << i;
            EXPECT_EQ(f.is_run, p.is_run) << round << " " << i;
        }
        EXPECT_EQ(fast_end.end_x, plain_end.end_x) << round;
        EXPECT_EQ(fast_end.end_y, plain_end.end_y) << round;
    }
}

// The paragraph path with a pair table that allows every break, five cells a line.
class Paragraph : public Layout {
protected:
    void SetUp() override {
        Layout::SetUp();
        install_line_break_tables(allow_all());
        box = LayoutBox{0, 200, 40, 0, 1, 60, 0, 2};
    }
    std::optional<GlyphRunBreaks> breaks(const std::vector<Token>& tokens) {
        return layout_glyph_runs(fonts, 0, HalfWidthContext{fonts, box, 0}, box, tokens, 0, 0);
    }
};

TEST_F(Paragraph, UnitBreaksEveryFiveCells) {
    auto b = breaks({text("あいうえおかきくけこさし")});
    ASSERT_TRUE(b);
    std::vector<uint8_t> want(12, 0);
    want[5] = want[10] = 1;
    EXPECT_EQ(b->unit_breaks, want);
    EXPECT_TRUE(b->splits.empty());

    // Line and page breaks make no unit entries.
    b = breaks({text("あい"), Token{Token::LineBreak{1}}, text("う"), Token{Token::PageBreak{1}}, text("え")});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->unit_breaks.size(), 4u);
    EXPECT_EQ(b->page_breaks.size(), 1u);

    set_text_language(kLanguageEnglish);
    EXPECT_FALSE(breaks({text("あい")}));
    set_text_language(kLanguageJapanese);
    install_line_break_tables(nullptr);
    EXPECT_FALSE(breaks({text("あい")}));
}

TEST_F(Paragraph, RubyCutByALineEndSplits) {
    auto b = breaks({text("あいう"), ruby("漢字漢字", "かんじかんじか"), text("あいうえおかき")});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->unit_breaks[5], 1);
    ASSERT_EQ(b->splits.size(), 1u);
    EXPECT_EQ(b->splits[0], (RubySplit{"かんじ", "かんじか", 1, 2, 2}));

    b = breaks({text("あいうえ"), ruby("漢字", "かんじ")});
    ASSERT_TRUE(b);
    ASSERT_EQ(b->splits.size(), 1u);
    EXPECT_EQ(b->splits[0].base_units, 1u);
    EXPECT_EQ(b->splits[0].first_ruby, "か");

    // The control-code form breaks like plain text.
    b = breaks({text("あいうえ"), ruby("漢字", "かんじ", 1)});
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->splits.empty());
    EXPECT_EQ(b->unit_breaks, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));

    // The message layout follows the plan and splits the ruby pair.
    std::vector<LaidGlyph> out;
    layout_message(fonts, box, std::vector<Token>{text("あいうえ"), ruby("漢字", "かんじ")}, 0, 0, 100, 0, out, 0);
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[4].code, U'漢');
    EXPECT_EQ(out[4].y, 100.0f);
    EXPECT_EQ(out[5].code, U'か');  // one kana stays with the first kanji
    EXPECT_EQ(out[5].sequence, 4u);
    EXPECT_EQ(out[6].code, U'字');
    EXPECT_EQ(out[6].y, 160.0f);
    EXPECT_EQ(out[7].sequence, 5u);
}

// The paragraph path keeps its working lists from layout to layout of a thread: pages of
// other shapes laid out between leave a page's glyphs as they were, and a page laid out
// again allocates nothing.
TEST_F(Paragraph, KeptListsCarryNothingOverAndAllocateNothingOnceWarm) {
    const std::vector<std::vector<Token>> pages{
        {text("あいうえ"), ruby("漢字", "かんじ"), text("あいうえおかきくけ"), ruby("漢字漢字", "かんじかんじか"), text("さし")},
        {ruby("春", "はる"), text("あいうえおかきく"), Token{Token::PageBreak{1}}, text("え"), control(9), text("お")},
        {text("あいうえおかきくけこさしすせそ")},
    };
    using Seen = std::vector<std::tuple<char32_t, float, float, uint64_t, uint8_t>>;
    std::vector<LaidGlyph> out;
    out.reserve(64);
    auto lay_page = [&](const std::vector<Token>& tokens) {
        out.clear();
        layout_message(fonts, box, tokens, 0, 0, 100, 0, out, 0);
    };
    auto seen = [&] {
        Seen s;
        for (const LaidGlyph& g : out) s.emplace_back(g.code, g.x, g.y, g.sequence, g.ruby);
        return s;
    };
    std::vector<Seen> first;
    for (const auto& page : pages) {
        lay_page(page);
        first.push_back(seen());
    }
    ASSERT_EQ(first[0].size(), 31u);  // 21 cells and 10 ruby kana
    // The first page's first ruby pair is cut by the line end: its base spans two lines.
    EXPECT_EQ(std::get<0>(first[0][4]), U'漢');
    EXPECT_EQ(std::get<0>(first[0][6]), U'字');
    EXPECT_LT(std::get<2>(first[0][4]), std::get<2>(first[0][6]));
    for (size_t round = 0; round < 2; ++round)
        for (size_t p = pages.size(); p-- > 0;) {
            lay_page(pages[p]);
            EXPECT_EQ(seen(), first[p]) << "page " << p << ", round " << round;
        }

    if (!AllocationCount::available()) GTEST_SKIP() << "this build does not count allocations";
    for (size_t p = 0; p < pages.size(); ++p) {
        lay_page(pages[p]);
        AllocationCount::count = 0;
        AllocationCount::armed = true;
        lay_page(pages[p]);
        AllocationCount::armed = false;
        EXPECT_EQ(AllocationCount::count, 0u) << "page " << p;
    }
}

}  // namespace
}  // namespace ostrel::text::test
