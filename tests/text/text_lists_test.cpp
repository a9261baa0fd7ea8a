// Text lists: which characters of a list of texts are collected under which request
// kind, how the kind runs from text to text, and which laid glyphs stay hidden.

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/code_points.hpp"
#include "testing/gpu_model.hpp"
#include "text/text_lists.hpp"
#include "text/text_rules.hpp"
#include "text_fixtures.hpp"

namespace ostrel::text::test {
namespace {

using T = MarkupToken;

// DejaVu Sans four times, as fonts of kinds 0 to 3: the key's font kind then tells
// which request kind's font order found a character.
FontSet kind_set() {
    const auto bytes = font_bytes(kDejaVuSans);
    auto set = FontSet::from_font_file(bytes);
    EXPECT_TRUE(set);
    for (uint8_t kind = 1; kind <= 3; ++kind) EXPECT_TRUE(set->add_fallback_font(bytes, kind));
    return std::move(*set);
}

// "a0" is base 'a' found under request kind 0, "^y2" ruby 'y' under kind 2.
std::string describe(const std::vector<TextGlyphItem>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ' ';
        if (item.ruby) out += '^';
        out += utf8::encode(item.code) + std::to_string(item.request_kind);
    }
    return out;
}

struct Globals {
    TitleVariant variant = 0;
    Language language = kLanguageJapanese;
    bool fan = false;
};

class TextLists : public ::testing::Test {
protected:
    void SetUp() override { apply({}); }
    void TearDown() override { reset_engine_globals(); }
    static void apply(const Globals& g) {
        reset_engine_globals();
        set_title_variant(g.variant);
        set_current_language(g.language);
        set_fan_translation_mode(g.fan);
    }
    static std::vector<T> parse(std::string_view text, const Globals& g) {
        return parse_markup(text, 1, MarkupContext{g.variant == 2, g.variant == 1, g.language == kLanguageEnglish});
    }
    FontSet set = kind_set();
};

TEST_F(TextLists, ReadsOneTextByTitleLanguageAndFontState) {
    struct Case {
        const char* name;
        Globals globals;
        std::vector<T> tokens;
        uint8_t message_font;
        uint8_t incoming;
        const char* items;
        uint8_t base_kind;
        uint8_t next_kind;
    };
    // '@g' in the middle with a ruby before it; the parser closes the span at the end.
    const std::vector<T> g_text = {T{T::Text{"ab"}}, T{T::Ruby{"x", "y"}}, T{T::FontSpan{1}}, T{T::Text{"cd"}},
                                   T{T::FontSpan{2}}};
    const Globals jp{0}, multi{1}, second{2}, english{1, kLanguageEnglish}, fan{0, kLanguageJapanese, true};
    const Case cases[] = {
        {"'@g' in the Japanese edition", jp, g_text, 0, 0, "a0 b0 x0 c1 d1 ^y2", 2, 2},
        {"'@g' in the multi-language edition", multi, g_text, 0, 0, "a0 b0 x0 c1 d1 ^y1", 1, 2},
        {"plain text keeps the incoming kind", jp, parse("ab", jp), 0, 3, "a3 b3", 3, 3},
        {"control 7 takes a full-width character", jp, parse("\x07\u00E9z", jp), 0, 0, "z0", 0, 0},
        {"control 7 leaves a half-width character", jp, parse("\x07" "Az", jp), 0, 0, "A0 z0", 0, 0},
        {"control 7 takes a control token whole", jp, parse("\x07\x14z", jp), 0, 0, "z0", 0, 1},
        {"in English every first character is taken", english, parse("\x07" "Az\x05" "bc", english), 0, 0, "z0 c0", 0, 0},
        {"fan translations count Latin-1 as half-width", fan, parse("\x07\u00E9z", fan), 0, 0, "\u00E90 z0", 0, 0},
        {"control characters are never collected", jp, parse("a\x01" "b", jp), 0, 0, "a0 b0", 0, 0},
        {"0x18 in the first title", jp, parse("a\x18" "b", jp), 0, 0, "a0 b3", 2, 3},
        {"0x18 in the second title is not collected", second, parse("a\x18" "b", second), 0, 0, "a0", 0, 0},
        {"0x14 and 0x15", jp, parse("a\x14" "b\x15" "c", jp), 0, 0, "a0 c0 b1", 2, 2},
        {"the message fonts start in state 2", jp, parse("ab", jp), 1, 0, "a3 b3", 0, 2},
        {"the message fonts after '@g'", jp, parse("a@gb", jp), 1, 0, "b1 a3", 0, 2},
        {"the second title's message fonts are not shifted", second, parse("ab", second), 1, 0, "a0 b0", 0, 2},
        {"the second title's message fonts after a line", second, parse("ab", second), 1, 2, "a0 b0", 0, 2},
    };
    for (const Case& c : cases) {
        apply(c.globals);
        set.message_font = c.message_font;
        const TextGlyphKeys r = text_glyph_keys(set, c.tokens, c.incoming);
        EXPECT_EQ(describe(r.items), c.items) << c.name;
        EXPECT_EQ(int(r.base_kind), int(c.base_kind)) << c.name;
        EXPECT_EQ(int(r.next_kind), int(c.next_kind)) << c.name;
        // Every key names the font that the item's request kind puts first: kinds 0 and 2
        // keep the set order, 1 prefers the kind-1 font, 3 the kind-2 font.
        constexpr uint8_t kFirstFontKind[] = {0, 1, 0, 2};
        for (const auto& item : r.items)
            EXPECT_TRUE(r.keys.contains(TextGlyphKey{item.ruby, kFirstFontKind[item.request_kind], item.code}))
                << c.name << " " << item.code;
    }
}

TEST_F(TextLists, RightToLeftTextCollectsMirroredBrackets) {
    const auto tokens = parse("\u05E9\u05DC(", {});
    const TextGlyphKeys r = text_glyph_keys(set, tokens, 0);
    EXPECT_EQ(describe(r.items), "\u05E90 \u05DC0 (0 )0");
    EXPECT_EQ(r.keys.size(), 4u);
    // Without a right-to-left character the brackets stay as written.
    EXPECT_EQ(describe(text_glyph_keys(set, parse("a(", {}), 0).items), "a0 (0");
}

TEST_F(TextLists, CarriesTheKindThroughTheListUntilItSettles) {
    const auto plain = parse("a", {}), shifting = parse("b\x14", {});
    const TextTokens texts[] = {plain, shifting};
    for (const bool wrap : {false, true}) {
        uint8_t kind = 0;
        const auto results = text_list_glyph_keys(kind, set, texts, wrap);
        ASSERT_EQ(results.size(), 2u);
        // The list ends in kind 1, so it is read again from there.
        EXPECT_EQ(describe(results[0].items), "a1") << wrap;
        EXPECT_EQ(describe(results[1].items), "b1") << wrap;
        EXPECT_EQ(kind, 1) << wrap;
    }
    uint8_t kind = 0;
    EXPECT_EQ(describe(collect_text_list_glyph_keys(kind, set, texts, true)), "a1 b1");
    kind = 0;
    const auto g = parse("x@gy", {});
    const TextTokens with_g[] = {plain, g};
    EXPECT_EQ(text_list_base_kinds(kind, set, with_g, true), (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(kind, 2);
    kind = 3;
    EXPECT_TRUE(text_list_base_kinds(kind, set, {}, true).empty());
    EXPECT_EQ(kind, 3);  // an empty list keeps the incoming kind
}

LaidGlyph laid(char32_t code, float size = 40.0f, uint8_t font_kind = 0) {
    LaidGlyph g;
    g.code = code;
    g.size = size;
    g.font_kind = font_kind;
    g.list_flag = 7;
    return g;
}

std::string flags(const std::vector<LaidGlyph>& glyphs) {
    std::string out;
    for (const auto& g : glyphs) out += char('0' + g.list_flag);
    return out;
}

TEST_F(TextLists, HidesWhatTheMarkupReadingDoesNotPlace) {
    // Text 0 lays out é (the argument of control 7), z, and "q" once as ruby (small)
    // and once at base size; text 1 collects both of its characters.
    const auto t0 = parse("\x07\u00E9z", {});
    std::vector<T> t0r = t0;
    t0r.push_back(T{T::Ruby{"", "q"}});
    const auto t1 = parse("z\u00E9", {});
    const TextTokens texts[] = {t0r, t1};
    std::vector<LaidGlyph> glyphs = {laid(0xE9), laid('z'), laid('q', 20.0f), laid('q'), laid('z'), laid(0xE9)};
    const size_t starts[] = {0, 4};
    uint8_t kind = 0;
    mark_text_list_glyphs(kind, set, texts, glyphs, 40.0f, starts, true);
    // é is an argument; ruby q drawn small; a base-size q is not what was collected.
    EXPECT_EQ(flags(glyphs), "100100");
    EXPECT_EQ(kind, 0);

    // A glyph laid under another font kind than the one that collected it is hidden;
    // a glyph drawn in one text stays drawn in the next even when that text does not
    // collect it, but not in the text after.
    const auto z = parse("z", {}), w = parse("w", {});
    const TextTokens chain[] = {z, w, w, w};
    glyphs = {laid('z', 40, 1), laid('z'), laid('z'), laid('w'), laid('z')};
    const size_t chain_starts[] = {0, 2, 3, 4};
    kind = 0;
    mark_text_list_glyphs(kind, set, chain, glyphs, 40.0f, chain_starts, false);
    EXPECT_EQ(flags(glyphs), "10001");
}

TEST_F(TextLists, NeverHidesBitmapRunAndMissingGlyphs) {
    auto renderer = testing::headless_renderer(64, 64);
    ASSERT_TRUE(set.set_bitmap_font(*renderer, test_bffnt()));
    LaidGlyph run = laid('x');
    run.is_run = 1;
    // 0x153 is a bitmap-font glyph, U+4E00 is in no font (the alternate box draws it),
    // 'x' is a run, 'y' an outline glyph that no text collected.
    std::vector<LaidGlyph> glyphs = {laid(0x153), laid(0x4E00), run, laid('y'), laid(U'\u00E9')};
    const size_t starts[] = {0};
    const std::vector<T> empty;
    const TextTokens texts[] = {empty};
    uint8_t kind = 0;
    mark_text_list_glyphs(kind, set, texts, glyphs, 40.0f, starts, true);
    EXPECT_EQ(flags(glyphs), "00011");

    // Without the bitmap font a character no font has is still drawn (as the fallback).
    FontSet plain = kind_set();
    glyphs = {laid(0x4E00), laid('y')};
    mark_text_list_glyphs(kind, plain, texts, glyphs, 40.0f, starts, true);
    EXPECT_EQ(flags(glyphs), "01");

    // A forced custom font that has the character draws it instead of the bitmap font.
    set.custom_primary = set.custom_forced = 1;
    glyphs = {laid(0x153)};
    mark_text_list_glyphs(kind, set, texts, glyphs, 40.0f, starts, true);
    EXPECT_EQ(flags(glyphs), "1");
}


// The kinds alone agree with the full reading, and the list's settled kinds with those
// the full reading hands from text to text, on random markup in every title and edition.
TEST_F(TextLists, KindsAloneAgreeWithTheFullReadingOnRandomTexts) {
    const std::vector<T> palette = {
        T{T::Text{"a"}},           T{T::Text{"A("}},           T{T::Text{"\u00E9"}},   T{T::Text{"\u05E9"}},
        T{T::Ruby{"x", "y"}},      T{T::RawRuby{"r", "b"}},     T{T::RawRuby{"s", {}}}, T{T::IconCell{"i", 1}},
        T{T::FontSpan{0}},         T{T::FontSpan{1}},           T{T::FontSpan{2}},       T{T::Control{0x14}},
        T{T::Control{0x15}},       T{T::Control{0x18}},         T{T::Control{0x07}},     T{T::Control{0x05}},
        T{T::PageBreak{}},
    };
    const Globals editions[] = {{}, {0, kLanguageEnglish, false}, {1, kLanguageJapanese, false}, {2, kLanguageJapanese, false}};
    std::mt19937 rng(20261217);
    for (int round = 0; round < 600; ++round) {
        const Globals& g = editions[rng() % std::size(editions)];
        apply(g);
        set.message_font = uint8_t(rng() % 2);
        std::vector<std::vector<T>> texts;
        for (size_t t = rng() % 5; t > 0; --t) {
            std::vector<T> text;
            for (size_t n = rng() % 8; n > 0; --n) text.push_back(palette[rng() % palette.size()]);
            texts.push_back(std::move(text));
        }
        std::vector<TextTokens> views(texts.begin(), texts.end());
        for (uint8_t incoming = 0; incoming < 4; ++incoming)
            for (const TextTokens& text : views) {
                const TextGlyphKeys full = text_glyph_keys(set, text, incoming);
                const TextKinds kinds = text_kinds(set, text, incoming);
                ASSERT_EQ(kinds.base_kind, full.base_kind) << round;
                ASSERT_EQ(kinds.next_kind, full.next_kind) << round;
            }
        // The list functions against the rounds written out with the full reading.
        const bool wrap = rng() % 2;
        const uint8_t start = uint8_t(rng() % 4);
        uint8_t plain_kind = start;
        std::vector<TextGlyphKeys> plain;
        for (int r = 0; r < 8; ++r) {
            const uint8_t begin = plain_kind;
            uint8_t from = begin;
            if (wrap && views.size() >= 2)
                for (const TextTokens& text : views) from = text_glyph_keys(set, text, from).next_kind;
            plain.clear();
            for (const TextTokens& text : views) {
                plain.push_back(text_glyph_keys(set, text, from));
                from = plain.back().next_kind;
            }
            plain_kind = from;
            if (plain_kind == begin) break;
        }
        uint8_t kind = start;
        const auto results = text_list_glyph_keys(kind, set, views, wrap);
        ASSERT_EQ(kind, plain_kind) << round;
        ASSERT_EQ(results.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(describe(results[i].items), describe(plain[i].items));
        kind = start;
        const auto bases = text_list_base_kinds(kind, set, views, wrap);
        ASSERT_EQ(kind, plain_kind);
        for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(bases[i], plain[i].base_kind) << round;
    }
}

// The reading of texts without font shifts written out character by character: every
// code point from U+0020 up that the incoming kind's font order finds, in order, but the
// argument of a control code (the next token when that is a control or the next
// character when its width matches that of the one before).
std::vector<TextGlyphItem> plain_text_items(const FontSet& set, const std::vector<T>& tokens, uint8_t incoming,
                                            bool english) {
    std::vector<TextGlyphItem> items;
    const std::vector<size_t> order = set.font_order(incoming);
    bool pending = false, last_half = false;
    for (const T& t : tokens) {
        if (const auto* control = t.get_if<T::Control>()) {
            const bool was_pending = pending;
            pending = last_half = false;
            constexpr uint32_t kArgumentCodes[] = {5, 7, 8, 13};
            if (!was_pending) pending = std::ranges::find(kArgumentCodes, control->code) != std::end(kArgumentCodes);
            continue;
        }
        const auto* text = t.get_if<T::Text>();
        if (!text) {
            last_half = false;
            continue;
        }
        bool first = true;
        for (const char32_t c : code_points_of(text->text)) {
            const bool half = !english && is_half_width(c, true);
            const bool argument = first && pending && last_half == half;
            if (first) pending = false;
            first = false;
            last_half = half;
            if (!argument && c >= 0x20 && set.first_font_with_glyph(c, order).first)
                items.push_back({uint32_t(c), 0, incoming});
        }
    }
    return items;
}

// Texts of repeated characters, some no font has, some invalid UTF-8, with control codes
// taking arguments and line breaks between: the reading collects each occurrence and
// keys each character once, as read character by character.
TEST_F(TextLists, KeysAgreeWithThePlainReadingOnRandomTexts) {
    const std::string pieces[] = {"a", "b", "e", " ", "Q", "\u00E9", "\u4E00", "\u3042", "\xff", "\xc3", "\u2014", "~", "\uFF21"};
    const T others[] = {T{T::Control{7}}, T{T::Control{5}}, T{T::Control{9}}, T{T::Control{13}}, T{T::LineBreak{}}};
    set.message_font = 0;
    std::mt19937 rng(515);
    for (int round = 0; round < 400; ++round) {
        const bool english = round % 2;
        apply({0, english ? kLanguageEnglish : kLanguageJapanese, false});
        std::vector<T> tokens;
        for (size_t t = 1 + rng() % 6; t > 0; --t) {
            if (rng() % 3 == 0) {
                tokens.push_back(others[rng() % std::size(others)]);
                continue;
            }
            std::string text;
            for (size_t n = rng() % 120; n > 0; --n) text += pieces[rng() % std::size(pieces)];
            tokens.push_back(T{T::Text{text}});
        }
        const uint8_t incoming = uint8_t(rng() % 4);
        const TextGlyphKeys r = text_glyph_keys(set, tokens, incoming);
        const std::vector<TextGlyphItem> plain = plain_text_items(set, tokens, incoming, english);
        ASSERT_EQ(r.items, plain) << round;
        const std::vector<size_t> order = set.font_order(incoming);
        std::set<uint32_t> distinct;
        for (const TextGlyphItem& item : plain) {
            distinct.insert(item.code);
            const size_t font = set.first_font_with_glyph(item.code, order).second;
            EXPECT_TRUE(r.keys.contains(TextGlyphKey{0, set.kinds[font], item.code})) << round;
        }
        EXPECT_EQ(r.keys.size(), distinct.size()) << round;
    }
}

// The marking written out glyph by glyph, each glyph looked up on its own.
void plain_mark(const FontSet& set, const TextGlyphKeySet& keys, TextGlyphKeySet& previous,
                std::vector<LaidGlyph>& glyphs, float threshold) {
    TextGlyphKeySet drawable = previous;
    drawable.merge(keys);
    previous.clear();
    for (LaidGlyph& g : glyphs) {
        g.list_flag = 0;
        if (g.is_run || (set.bitmap_font && set.bitmap_font_has(g.code))) continue;
        const auto [found, font] = set.first_font_with_glyph(g.code, set.font_order(g.font_kind));
        if (!found) continue;
        const TextGlyphKey key{uint8_t(g.size < threshold ? 1 : 0), set.kinds[font], g.code};
        if (drawable.contains(key))
            previous.insert(key);
        else
            g.list_flag = 1;
    }
}

// Long texts of few characters under all font kinds, with bitmap-font pieces, runs,
// characters no font has and the code point 0: the marking agrees with the plain one,
// flags and the keys handed to the next text alike.
TEST_F(TextLists, MarkingAgreesWithThePlainOneOnRandomGlyphs) {
    auto renderer = testing::headless_renderer(64, 64);
    ASSERT_TRUE(set.set_bitmap_font(*renderer, test_bffnt()));
    std::vector<uint32_t> codes = {0, 0x153, 0xBD, 0x4E00, 0xE9, 0x2014};
    for (uint32_t c = 'a'; c <= 'z'; ++c) codes.push_back(c);
    for (uint32_t c = 0x400; c < 0x460; ++c) codes.push_back(c);  // more than the memo holds
    std::mt19937 rng(99);
    const auto random_key = [&] {
        return TextGlyphKey{uint8_t(rng() % 2), uint8_t(rng() % 4), codes[rng() % codes.size()]};
    };
    GlyphFontOrders orders;
    size_t hidden = 0, kept = 0;
    for (int round = 0; round < 200; ++round) {
        TextGlyphKeySet keys, previous;
        for (size_t n = rng() % 60; n > 0; --n) keys.insert(random_key());
        for (size_t n = rng() % 30; n > 0; --n) previous.insert(random_key());
        // A few characters repeated, or many.
        const size_t alphabet = rng() % 2 ? 8 : codes.size();
        std::vector<LaidGlyph> glyphs;
        for (size_t n = rng() % 300; n > 0; --n) {
            LaidGlyph g = laid(codes[rng() % alphabet], rng() % 3 ? 40.0f : 20.0f, uint8_t(rng() % 4));
            g.is_run = rng() % 20 == 0 ? 1 : 0;
            glyphs.push_back(g);
        }
        std::vector<LaidGlyph> expected = glyphs;
        TextGlyphKeySet expected_previous = previous;
        plain_mark(set, keys, expected_previous, expected, 30.0f);
        mark_text_glyphs(set, keys, previous, glyphs, 30.0f, orders);
        ASSERT_EQ(flags(glyphs), flags(expected)) << round;
        ASSERT_EQ(previous.size(), expected_previous.size()) << round;
        for (const uint32_t c : codes)
            for (uint8_t small = 0; small < 2; ++small)
                for (uint8_t kind = 0; kind < 4; ++kind)
                    ASSERT_EQ(previous.contains({small, kind, c}), expected_previous.contains({small, kind, c})) << round;
        hidden += size_t(std::ranges::count(flags(glyphs), '1'));
        kept += previous.size();
    }
    EXPECT_GT(hidden, 1000u);
    EXPECT_GT(kept, 200u);
}

// The sorted key set against a plain ordered set on random keys.
TEST(TextGlyphKeySetTest, AgreesWithAPlainSetOnRandomKeys) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        TextGlyphKeySet a, b;
        std::set<std::tuple<uint32_t, uint8_t, uint8_t>> plain;
        const auto random_key = [&] { return TextGlyphKey{uint8_t(rng() % 2), uint8_t(rng() % 4), uint32_t(rng() % 40)}; };
        for (int i = 0; i < 60; ++i) {
            const TextGlyphKey k = random_key();
            (i % 2 ? a : b).insert(k);
            plain.insert({k.code, k.font_kind, k.small});
        }
        TextGlyphKeySet both;
        both.insert(random_key());  // what it held before goes
        both.assign_union(a, b);
        a.merge(b);
        EXPECT_EQ(a.size(), plain.size());
        EXPECT_EQ(both.size(), plain.size());
        for (int i = 0; i < 200; ++i) {
            const TextGlyphKey k = random_key();
            EXPECT_EQ(a.contains(k), plain.contains({k.code, k.font_kind, k.small}));
            EXPECT_EQ(both.contains(k), plain.contains({k.code, k.font_kind, k.small}));
        }
    }
}

}  // namespace
}  // namespace ostrel::text::test
