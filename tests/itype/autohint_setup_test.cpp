// The automatic hinter's set-up on hand-made fonts: which faces are hinted at all,
// and the reference heights measured from the reference glyphs of each script.

#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "itype/autohint.hpp"
#include "itype/glyph.hpp"

namespace ostrel::itype {
namespace {

using namespace testfont;

// A reference glyph reduced to what the set-up measures, its top and bottom in font units. At the
// size used here the expected heights can be read straight off these numbers.
struct RefGlyph {
    char32_t code_point;
    int32_t top, bottom;
};

// The defaults describe a font the set-up accepts, with a Windows Unicode cmap and an OS/2 table,
// so that each test changes only the property it is about.
struct FontSpec {
    std::vector<RefGlyph> glyphs;
    Os2Params os2;
    bool with_os2 = true;
    uint16_t cmap_platform = 3, cmap_encoding = 1;
};

FontSpec spec_of(std::vector<RefGlyph> glyphs) {
    FontSpec s;
    s.glyphs = std::move(glyphs);
    return s;
}

// At 16 px a 1024-unit em makes one font unit one 26.6 unit.
constexpr uint16_t kPixelSize = 16;

// Builds a font with one rectangle per reference glyph, parses it and makes the size instance,
// which is when the heights are measured.
SizeInstance instance_of(const FontSpec& spec) {
    TrueTypeParams p;
    p.head.units_per_em = 1024;
    // Glyph 0 stands for a missing character, so an empty one is put there and the reference
    // glyphs start at 1.
    p.glyphs.push_back({});
    std::vector<Seg> segs;
    for (const auto& g : spec.glyphs) {
        uint16_t index = uint16_t(p.glyphs.size());
        p.glyphs.push_back(simple_glyph({rect(100, g.bottom, 300, g.top)}, {}, 100, int16_t(g.top)));
        // A format 4 cmap adds the delta to the code modulo 65536. For U+006C at glyph 1 the delta
        // is 1 - 108 = -107. For U+AC00 at glyph 4 it wraps to 21508, and 44032 + 21508 = 65540
        // comes back to 4.
        segs.push_back({uint16_t(g.code_point), uint16_t(g.code_point), int16_t(index - uint16_t(g.code_point)), {}});
    }
    // Format 4 needs its segments in ascending order, while the tests list their glyphs in any
    // order. Each segment holds one character, so its start is enough to sort by.
    std::sort(segs.begin(), segs.end(), [](const Seg& a, const Seg& b) { return a.start < b.start; });
    p.cmap_table = cmap({{spec.cmap_platform, spec.cmap_encoding, cmap4(segs)}});
    p.os2 = spec.os2;
    p.with_os2 = spec.with_os2;
    auto face = parse_kept(truetype(p));
    EXPECT_TRUE(face.has_value());
    return face->new_size_instance(kPixelSize);
}

// l, five flat capitals, O, four flat smalls, o.
std::vector<RefGlyph> latin_glyphs(int32_t o_top = 715) {
    // The values differ slightly within each group, so that a wrong choice of glyph or of extreme
    // shows. Z reaches 703 but the answer is 700, and T alone bottoms at 2. The deep bottom of y
    // must not count as a baseline.
    return {{U'l', 700, 0},   {U'B', 700, 0},  {U'E', 702, -1}, {U'H', 701, 0},      {U'T', 700, 2},   {U'Z', 703, 0},
            {U'O', o_top, -12}, {U'w', 500, 0}, {U'x', 501, 0},  {U'y', 500, -200}, {U'z', 502, 0}, {U'o', 510, -8}};
}

TEST(AutoHintSetup, LatinReferenceHeights) {
    // The heights must come out the same whether the first range word has its lowest bit set or is
    // empty.
    for (uint32_t r1 : {1u, 0u}) {
        FontSpec spec = spec_of(latin_glyphs());
        spec.os2.ranges[0] = r1;
        SizeInstance inst = instance_of(spec);
        const AutoHintState& s = inst.auto_hint_state;
        EXPECT_EQ(inst.auto_hint, 1) << r1;
        EXPECT_EQ(inst.measuring, 0);
        EXPECT_EQ(s.cap_height, 700) << "the lowest top of the flat capitals";
        EXPECT_EQ(s.baseline, 2) << "the highest bottom of the flat capitals";
        EXPECT_EQ(s.cap_overshoot, 715);
        EXPECT_EQ(s.baseline_undershoot, -12);
        EXPECT_EQ(s.x_height, 500);
        EXPECT_EQ(s.x_overshoot, 510);
        EXPECT_GE(s.right_bearing, 64) << "learnt from the hinted U+006C";
        EXPECT_EQ(s.status, 1);
    }
}

TEST(AutoHintSetup, FacesThatAreNeverHinted) {
    FontSpec no_os2 = spec_of(latin_glyphs());
    no_os2.with_os2 = false;
    EXPECT_EQ(instance_of(no_os2).auto_hint, 0);
    for (uint8_t family : {2, 3, 4, 5}) {
        FontSpec spec = spec_of(latin_glyphs());
        spec.os2.family = family;
        // Of these four families only 2 is hinted. The cast makes a failure print a number, since
        // a uint8_t would print as a character.
        EXPECT_EQ(instance_of(spec).auto_hint, family == 2 ? 1 : 0) << int(family);
    }
    // With its top at 690, O falls short of the 700 measured for the flat capitals, and an
    // overshoot may not lie below the height it belongs to.
    EXPECT_EQ(instance_of(spec_of(latin_glyphs(690))).auto_hint, 0) << "U+004F below the capitals fails the order";
}

TEST(AutoHintSetup, WithoutAWindowsUnicodeCmapNothingIsMeasured) {
    FontSpec spec = spec_of(latin_glyphs());
    // The subtable still maps the same characters to the same glyphs; only the platform and
    // encoding numbers change, so they alone cause the zero heights.
    spec.cmap_platform = 0;
    spec.cmap_encoding = 3;
    SizeInstance inst = instance_of(spec);
    EXPECT_EQ(inst.auto_hint, 1);
    EXPECT_EQ(inst.auto_hint_state.cap_height, 0);
    EXPECT_EQ(inst.auto_hint_state.right_bearing, 0) << "the first glyph hinted later learns the bearings";
    FontSpec ucs4 = spec_of(latin_glyphs());
    ucs4.cmap_encoding = 10;
    EXPECT_EQ(instance_of(ucs4).auto_hint_state.cap_height, 700);
}

TEST(AutoHintSetup, DigitsStandInForMissingCapitals) {
    // 1 and 7 act as the flat glyphs, giving a lowest top of 700 and a highest bottom of 3, and 0
    // supplies both overshoots. With no small letters the x-height pair repeats the capital
    // values.
    SizeInstance inst = instance_of(spec_of({{U'1', 700, 3}, {U'7', 700, 0}, {U'0', 712, -10}}));
    const AutoHintState& s = inst.auto_hint_state;
    EXPECT_EQ(inst.auto_hint, 1);
    EXPECT_EQ(s.baseline, 3);
    EXPECT_EQ(s.cap_height, 700);
    EXPECT_EQ(s.cap_overshoot, 712);
    EXPECT_EQ(s.baseline_undershoot, -10);
    EXPECT_EQ(s.x_height, 700);
    EXPECT_EQ(s.x_overshoot, 712);
    EXPECT_EQ(s.right_bearing, 64);
}

TEST(AutoHintSetup, CjkAndHangulReferences) {
    FontSpec spec = spec_of({{U'\u4E28', 800, -100}, {U'\u6797', 820, -90}, {U'\uD4F0', 780, -50}, {U'\uAC00', 800, -60}});
    // Bit 27 of the second range word announces CJK ideographs and bit 24 Hangul syllables; each
    // turns on its own group of measurements.
    spec.os2.ranges[1] = 0x08000000 | 0x01000000;
    SizeInstance inst = instance_of(spec);
    const AutoHintState& s = inst.auto_hint_state;
    EXPECT_EQ(inst.auto_hint, 1);
    EXPECT_EQ(s.cjk_stem_top, kUnmeasured) << "neither U+9748 nor U+9706";
    EXPECT_EQ(s.cjk_stem_bottom, kUnmeasured);
    // Both values come from U+6797. U+4E28 has a top of 800 and a bottom of -100, and the font
    // below, which has only that glyph, leaves the CJK top unmeasured.
    EXPECT_EQ(s.cjk_top, 820);
    EXPECT_EQ(s.cjk_bottom, -90);
    EXPECT_EQ(s.hangul_ref_top, 780);
    EXPECT_EQ(s.hangul_ref_bottom, -50);
    EXPECT_EQ(s.hangul_top, 800);
    EXPECT_EQ(s.hangul_bottom, -60);
    FontSpec no_box = spec_of({{U'\u4E28', 800, -100}});
    no_box.os2.ranges[1] = 0x08000000;
    EXPECT_EQ(instance_of(no_box).auto_hint_state.cjk_top, kUnmeasured);
}

TEST(AutoHintSetup, IndicLineReferences) {
    struct Case {
        const char* name;
        int32_t aa_bottom;
        int32_t oriya_top;
    };
    // The two cases differ only in the bottom of U+0B3E, which decides whether its top of 720 is
    // used or the 650 of U+0B20 stands in.
    for (const Case& c : {Case{"a sign on the baseline gives the Oriya top", 0, 720},
                          Case{"a sign off the baseline leaves the second top", 5, 650}}) {
        FontSpec spec = spec_of({{U'\u0A9F', 600, -20},
                       {U'\u0ABE', 700, 10},
                       {U'\u0B20', 650, -30},
                       {U'\u0B3E', 720, c.aa_bottom},
                       {U'\u0DA7', 500, -40},
                       {U'\u0E01', 600, 0}});
        // Bits 18, 19 and 24 announce Gujarati, Oriya and Thai, and bit 9 of the third word
        // Sinhala. The Arabic bit is left out on purpose for the last check.
        spec.os2.ranges[0] = (1u << 18) | (1u << 19) | (1u << 24);
        spec.os2.ranges[2] = 1u << 9;
        // Binding the reference to a member of the temporary keeps the whole instance alive to the
        // end of the loop body. That would not hold if the values were fetched through a function
        // returning a reference.
        const auto& v = instance_of(spec).auto_hint_state.script_values;
        EXPECT_EQ(v[kGujaratiTop2], 700) << "the two Gujarati tops are swapped";
        EXPECT_EQ(v[kGujaratiTop], 600);
        EXPECT_EQ(v[kGujaratiBottom2], -20);
        // U+0ABE bottoms at 10 in this font, yet the slot reads 0, so that bottom is not passed
        // on.
        EXPECT_EQ(v[kGujaratiBottom], 0);
        EXPECT_EQ(v[kOriyaTop2], 650);
        EXPECT_EQ(v[kOriyaTop], c.oriya_top) << c.name;
        EXPECT_EQ(v[kOriyaBottom2], -30);
        EXPECT_EQ(v[kSinhalaBottom2], -40);
        EXPECT_EQ(v[kThaiTopA], 600);
        EXPECT_EQ(v[kArabicBottom], 0) << "no Arabic range bit";
    }
}

}  // namespace
}  // namespace ostrel::itype
