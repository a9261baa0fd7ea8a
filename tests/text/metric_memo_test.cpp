// The remembered metrics of a font set against the set's own answers: the same random
// queries asked of two sets made alike, one through a memo renewed from time to time
// (as layouts renew it), must give the same bits and arm the same fonts; a set
// replaced in the same place, or one whose switches change, is never answered from
// what an earlier one said.

#include <bit>
#include <memory>

#include <gtest/gtest.h>

#include "globals/engine_globals.hpp"
#include "text/metric_memo.hpp"
#include "text_fixtures.hpp"

namespace ostrel::text::test {
namespace {

// A font that maps code point 0 to a glyph: once armed, it opens the proportional
// adjustments of the others and the kerning at a line start.
const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

FontSet make_set(const char* primary, const char* fallback, const char* third = nullptr) {
    auto set = FontSet::from_font_file(font_bytes(primary));
    if (!set) throw std::runtime_error("font");
    if (fallback && !set->add_fallback_font(font_bytes(fallback), 1)) throw std::runtime_error("fallback");
    if (third && !set->add_fallback_font(font_bytes(third), 2)) throw std::runtime_error("third font");
    return std::move(*set);
}

std::vector<uint8_t> armed_of(const FontSet& set) {
    std::vector<uint8_t> out;
    for (const auto& a : set.armed) out.push_back(a->load());
    return out;
}

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t operator()(uint64_t n) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return s % n;
    }
};

// Characters of both fonts, kerning pairs, one no font has, the "no character" ones
// and multiples of each font's sampling period (their lookup arms the font).
std::vector<char32_t> pool_of(const FontSet& set) {
    std::vector<char32_t> pool = {U'A', U'V', U'W', U'a', U'T', U'o', U'y', U'.', U' ', U'L', U'f',
                                  U'i', 0x4E00, 0x3042, 0x3001, 0x300C, 0x2014, 0xE0001, 0, 0x3000, U'\n', 0x0400};
    for (const uint32_t period : set.sampling_periods)
        for (uint32_t k = 1; k <= 3 && period * k <= 0xFFFF; ++k) pool.push_back(char32_t(period * k));
    return pool;
}

TEST(MetricMemo, RandomQueriesMatchTheSetsOwnAnswersAndArmTheSameFonts) {
    reset_engine_globals();
    const FontSet fast = make_set(kDejaVuSans, kNotoCjk, kDroid), plain = make_set(kDejaVuSans, kNotoCjk, kDroid);
    const std::vector<char32_t> pool = pool_of(plain);
    const float sizes[] = {40.0f, 37.5f, 60.0f, 23.716f};
    Rng rng;
    auto memo = std::make_unique<MemoFonts>(fast);
    for (int q = 0; q < 6000; ++q) {
        if (rng(200) == 0) memo = std::make_unique<MemoFonts>(fast);
        const char32_t c = pool[rng(pool.size())];
        const char32_t prev = rng(5) == 0 ? kNoPrevChar : pool[rng(pool.size())];
        const uint8_t kind = uint8_t(rng(4));
        const float size = sizes[rng(4)];
        float a = 0, b = 0;
        switch (rng(3)) {
            case 0: a = memo->glyph_advance(c, kind, size), b = plain.glyph_advance(c, kind, size); break;
            case 1: a = memo->kerning(prev, c, kind, size), b = plain.kerning(prev, c, kind, size); break;
            default: a = memo->advance_adjustment(c, kind, size), b = plain.advance_adjustment(c, kind, size); break;
        }
        ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << q << " U+" << std::hex << uint32_t(c);
        ASSERT_EQ(armed_of(fast), armed_of(plain)) << q;
    }
    // The queries armed fonts on the way, so answers were taken under more than one state.
    EXPECT_NE(armed_of(plain), std::vector<uint8_t>(plain.font_count(), 0));
}

TEST(MetricMemo, ASetReplacedInPlaceOrSwitchedIsAskedAgain) {
    reset_engine_globals();
    const char32_t text[] = {U'A', U'V', U'W', U'a', U'T', U'o', U'y', U'.'};
    auto answers = [&](const FontQueries& fonts, uint8_t kind = 0) {
        std::vector<float> out;
        char32_t prev = kNoPrevChar;
        for (const char32_t c : text) {
            out.push_back(fonts.glyph_advance(c, kind, 40.0f));
            out.push_back(fonts.kerning(prev, c, kind, 40.0f));
            out.push_back(fonts.advance_adjustment(c, kind, 40.0f));
            prev = c;
        }
        return out;
    };
    const char* liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    FontSet set = make_set(kDejaVuSans, nullptr);
    const std::vector<float> dejavu = answers(MemoFonts(set));
    EXPECT_EQ(answers(MemoFonts(set)), dejavu);

    set = make_set(liberation, nullptr);  // same place, other font
    const FontSet fresh = make_set(liberation, nullptr);
    EXPECT_EQ(answers(MemoFonts(set)), answers(fresh));
    EXPECT_NE(answers(fresh), dejavu);

    // A switch of the set: the fallback font's kind, which decides whom kind 1 asks first.
    FontSet pair = make_set(kDejaVuSans, kNotoCjk);
    const std::vector<float> noto_first = answers(MemoFonts(pair), 1);
    pair.kinds[1] = 2;
    FontSet switched = make_set(kDejaVuSans, kNotoCjk);
    switched.kinds[1] = 2;
    EXPECT_EQ(answers(MemoFonts(pair), 1), answers(switched, 1));
    EXPECT_NE(answers(switched, 1), noto_first);
}

}  // namespace
}  // namespace ostrel::text::test
