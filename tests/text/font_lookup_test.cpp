// The per-glyph lookups of a font set against their plain forms on random input: the
// font order held inline against a plain stable sort of the fonts by their kinds'
// priority, and the glyph indices kept per font against the face's own cmap lookup.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "text/font_set.hpp"
#include "text_fixtures.hpp"

namespace ostrel::text::test {
namespace {

// The order by its definition: font 0 first when it is a custom primary font, then
// the others stably by the request kind's preferred font kinds, other kinds after.
std::vector<size_t> plain_order(const std::vector<uint8_t>& kinds, uint8_t kind, uint8_t custom_primary) {
    std::vector<size_t> order(kinds.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (kind == 0) return order;
    const std::vector<uint8_t> pref = kind == 1 ? std::vector<uint8_t>{1, 0, 2}
                                      : kind == 3 ? std::vector<uint8_t>{2, 0, 1}
                                                  : std::vector<uint8_t>{0, 1, 2};
    auto priority = [&](size_t i) {
        const auto at = std::find(pref.begin(), pref.end(), kinds[i]);
        return at != pref.end() ? uint32_t(at - pref.begin()) : uint32_t(kinds[i]) + 3;
    };
    const auto from = order.begin() + (custom_primary == 1 && !order.empty() ? 1 : 0);
    std::stable_sort(from, order.end(), [&](size_t a, size_t b) { return priority(a) < priority(b); });
    return order;
}

TEST(FontOrder, InlineOrderMatchesAPlainStableSortOnRandomSets) {
    std::mt19937 rng(20261217);
    for (int round = 0; round < 2000; ++round) {
        FontSet set;
        // Up to 12 fonts: sets larger than the inline room take the other path.
        const size_t n = rng() % 13;
        for (size_t i = 0; i < n; ++i) set.kinds.push_back(uint8_t(rng() % 5 == 0 ? rng() % 256 : rng() % 4));
        set.custom_primary = uint8_t(rng() % 3);
        for (const uint8_t kind : {0, 1, 2, 3, 4}) {
            const auto expected = plain_order(set.kinds, kind, set.custom_primary);
            const FontSet::FontOrder order = set.lookup_order(kind);
            const auto fonts = order.fonts();
            ASSERT_EQ(std::vector<size_t>(fonts.begin(), fonts.end()), expected)
                << "round " << round << ", " << n << " fonts, kind " << int(kind);
            ASSERT_EQ(set.font_order(kind), expected);
        }
    }
}

TEST(GlyphIndices, KeptIndicesMatchTheFaceOnRandomCodePoints) {
    auto set = FontSet::from_font_file(font_bytes(kDejaVuSans));
    ASSERT_TRUE(set) << set.error().chain();
    ASSERT_TRUE(set->add_fallback_font(font_bytes(kNotoCjk), 1));
    std::mt19937 rng(7);
    std::vector<char32_t> codes;
    for (int i = 0; i < 3000; ++i) codes.push_back(char32_t(rng() % 0x3200));  // around the kept range's end
    for (int i = 0; i < 500; ++i) codes.push_back(char32_t(rng() % 0x20000));
    size_t mapped = 0;
    for (int pass = 0; pass < 2; ++pass)  // the first pass fills what the second reads
        for (const char32_t c : codes)
            for (size_t font = 0; font < 2; ++font) {
                const uint16_t expected = set->slots[font]->face()->glyph_index(c);
                ASSERT_EQ(set->glyph_index_in_font(font, c), expected) << "U+" << std::hex << uint32_t(c) << " font " << font;
                mapped += expected != 0;
            }
    EXPECT_GT(mapped, codes.size() / 2);  // the fonts do map much of the input
}

}  // namespace
}  // namespace ostrel::text::test
