// Kerning and positioning: GPOS pair and single adjustments, the classic kern table
// and the conversion to pixels.

#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "itype/kern.hpp"

namespace ostrel::itype {
namespace {

using namespace testfont;

// One ScriptList entry. The enum says how the script reaches its LangSys: through the default
// offset, through a single LangSysRecord, or not at all. The features are indices into the
// FeatureParams list handed to gpos().
struct ScriptParams {
    const char* tag;
    enum { Default, Record, None } langsys = Default;
    std::vector<uint16_t> features;
};
struct FeatureParams {
    const char* tag;
    std::vector<uint16_t> lookups;
};
struct LookupParams {
    uint16_t type;
    std::vector<Buf> subtables;
};

// Serialises a whole GPOS table. Each of the three lists is a run of records followed by the
// tables they point to, in the same order, so one running offset per list is enough. Offsets count
// from the start of the list that holds them.
Buf gpos(const std::vector<ScriptParams>& scripts, const std::vector<FeatureParams>& features,
         const std::vector<LookupParams>& lookups) {
    W sl;
    sl.u16(uint32_t(scripts.size()));
    std::vector<Buf> script_tables;
    for (const auto& s : scripts) {
        W langsys;
        // A required feature index of 0xFFFF means that there is none.
        langsys.u16(0).u16(0xFFFF).u16(uint32_t(s.features.size()));
        for (uint16_t f : s.features) langsys.u16(f);
        W t;
        // The Script header is 4 bytes, so a default LangSys starts at 4. One LangSysRecord adds a
        // 4-byte tag and a 2-byte offset, which puts its LangSys at 10.
        if (s.langsys == ScriptParams::Default) t.u16(4).u16(0).raw(langsys.b);
        else if (s.langsys == ScriptParams::Record) t.u16(0).u16(1).tag("JAN ").u16(10).raw(langsys.b);
        else t.u16(0).u16(0);
        script_tables.push_back(t.b);
    }
    // A 2-byte count and 6 bytes per record come before the first table, so with two scripts it
    // starts at 14.
    uint32_t at = 2 + 6 * uint32_t(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i) {
        sl.tag(scripts[i].tag).u16(at);
        at += uint32_t(script_tables[i].size());
    }
    for (auto& t : script_tables) sl.raw(t);

    W fl;
    fl.u16(uint32_t(features.size()));
    at = 2 + 6 * uint32_t(features.size());
    for (const auto& f : features) {
        fl.tag(f.tag).u16(at);
        // Must equal the size of the feature table written below: two 16-bit fields and one index
        // per lookup.
        at += 4 + 2 * uint32_t(f.lookups.size());
    }
    for (const auto& f : features) {
        fl.u16(0).u16(uint32_t(f.lookups.size()));
        for (uint16_t l : f.lookups) fl.u16(l);
    }

    W ll;
    ll.u16(uint32_t(lookups.size()));
    std::vector<Buf> lookup_tables;
    for (const auto& l : lookups) {
        W t;
        t.u16(l.type).u16(0).u16(uint32_t(l.subtables.size()));
        // Subtable offsets count from the start of their own lookup: 6 bytes of header plus 2 per
        // offset, so the first of two subtables sits at 10.
        uint32_t off = 6 + 2 * uint32_t(l.subtables.size());
        for (const auto& s : l.subtables) {
            t.u16(off);
            off += uint32_t(s.size());
        }
        for (const auto& s : l.subtables) t.raw(s);
        lookup_tables.push_back(t.b);
    }
    at = 2 + 2 * uint32_t(lookups.size());
    for (auto& t : lookup_tables) {
        ll.u16(at);
        at += uint32_t(t.size());
    }
    for (auto& t : lookup_tables) ll.raw(t);

    W g;
    // The header is a 4-byte version and three 16-bit offsets, 10 bytes in all, which is where the
    // script list begins.
    g.u32(0x00010000).u16(10).u16(uint32_t(10 + sl.size())).u16(uint32_t(10 + sl.size() + fl.size()));
    return g.raw(sl.b).raw(fl.b).raw(ll.b).b;
}

// Coverage format 1. A glyph's coverage index is its place in the list, so glyphs are given in
// ascending order.
Buf coverage_list(const std::vector<uint16_t>& glyphs) {
    W w;
    w.u16(1).u16(uint32_t(glyphs.size()));
    for (uint16_t g : glyphs) w.u16(g);
    return w.b;
}
// Coverage format 2. The start coverage index is written as 0 for each range, so this suits
// subtables that only ask whether a glyph is covered, such as a single adjustment with one shared
// value.
Buf coverage_ranges(const std::vector<std::pair<uint16_t, uint16_t>>& ranges) {
    W w;
    w.u16(2).u16(uint32_t(ranges.size()));
    for (auto [s, e] : ranges) w.u16(s).u16(e).u16(0);
    return w.b;
}
// Class definition format 2. A glyph outside the ranges belongs to class 0.
Buf class_ranges(const std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>& ranges) {
    W w;
    w.u16(2).u16(uint32_t(ranges.size()));
    for (auto [s, e, c] : ranges) w.u16(s).u16(e).u16(c);
    return w.b;
}

// Pair adjustment format 1, value format 1 = XPlacement | XAdvance, format 2 = none.
Buf pair_format1(const std::vector<uint16_t>& firsts, const std::vector<std::vector<std::tuple<uint16_t, int16_t, int16_t>>>& sets) {
    Buf cov = coverage_list(firsts);
    W w;
    w.u16(1).u16(0).u16(5).u16(0).u16(uint32_t(sets.size()));
    // Pair sets start after the 10-byte header and one offset per set; the first of two sets is at
    // 14.
    uint32_t at = 10 + 2 * uint32_t(sets.size());
    std::vector<Buf> bodies;
    for (const auto& set : sets) {
        W b;
        b.u16(uint32_t(set.size()));
        for (auto [second, place, adv] : set) b.u16(second).i16(place).i16(adv);
        bodies.push_back(b.b);
    }
    for (auto& b : bodies) {
        w.u16(at);
        at += uint32_t(b.size());
    }
    for (auto& b : bodies) w.raw(b);
    // The coverage goes last, so its offset is known only now and replaces the 0 at byte 2.
    w.put16(2, uint32_t(w.size()));
    return w.raw(cov).b;
}

// Pair adjustment format 2 over two class definitions; values[c1][c2] = (place, adv).
Buf pair_format2(const Buf& cd1, const Buf& cd2, const std::vector<std::vector<std::pair<int16_t, int16_t>>>& values) {
    W w;
    // The second class count is read from the first row, so the rows must have equal lengths.
    uint16_t c1 = uint16_t(values.size()), c2 = uint16_t(values.empty() ? 0 : values[0].size());
    w.u16(2).u16(0).u16(5).u16(0).u16(0).u16(0).u16(c1).u16(c2);
    for (const auto& row : values)
        for (auto [p, a] : row) w.i16(p).i16(a);
    w.put16(2, uint32_t(w.size()));
    // Only glyph 1 is covered, yet the tests expect pairs for glyphs 10 to 12: the expansion goes
    // by ClassDef1 and not by this coverage.
    w.raw(coverage_list({1}));
    w.put16(8, uint32_t(w.size()));
    w.raw(cd1);
    w.put16(10, uint32_t(w.size()));
    w.raw(cd2);
    return w.b;
}

// Three 16-bit header fields and two values take 10 bytes, hence the fixed coverage offset of 10.
Buf single_format1(const Buf& cov, int16_t place, int16_t adv) {
    W w;
    w.u16(1).u16(10).u16(5).i16(place).i16(adv).raw(cov);
    return w.b;
}

Buf font_with(std::vector<std::pair<std::string, Buf>> extra, bool with_head = true) {
    std::vector<std::pair<std::string, Buf>> t;
    if (with_head) t.push_back({"head", head()});
    for (auto& e : extra) t.push_back(e);
    return sfnt(t);
}

TEST(KernPalt, MissingTables) {
    EXPECT_FALSE(build_kern_palt_table(font_with({}), false).has_value());
    // A GPOS table with empty lists is still a result, with no entries; only a missing GPOS or
    // head table gives no value.
    Buf g = gpos({}, {}, {});
    EXPECT_FALSE(build_kern_palt_table(font_with({{"GPOS", g}}, false), false).has_value());
    auto empty = build_kern_palt_table(font_with({{"GPOS", g}}), false);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
    EXPECT_FLOAT_EQ(empty->scale, 1.0f / 1000);
    EXPECT_EQ(empty->pair_value(1, 2), 0);
    EXPECT_EQ(empty->single_offset(1), 0);
    EXPECT_EQ(empty->single_placement(1), 0);
}

TEST(KernPalt, OnlyTheFirstUsableScriptIsSearched) {
    Buf pairs = pair_format1({5}, {{{7, 0, -30}}});
    std::vector<FeatureParams> feats = {{"kern", {0}}, {"liga", {}}};
    std::vector<LookupParams> looks = {{2, {pairs}}};
    // Another script first, then latn through a LangSys record.
    auto a = build_kern_palt_table(
        font_with({{"GPOS", gpos({{"cyrl", ScriptParams::Default, {}}, {"latn", ScriptParams::Record, {0}}}, feats, looks)}}), true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pair_value(5, 7), -30);
    // DFLT comes first and lacks the feature: kern is not found even though latn has it.
    auto b = build_kern_palt_table(
        font_with({{"GPOS", gpos({{"DFLT", ScriptParams::Default, {1}}, {"kana", ScriptParams::Default, {0}},
                                  {"latn", ScriptParams::Default, {0}}},
                                 feats, looks)}}),
        true);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->entries.empty());
    // A script of these tags without any LangSys is passed over.
    auto c = build_kern_palt_table(
        font_with({{"GPOS", gpos({{"DFLT", ScriptParams::None, {}}, {"latn", ScriptParams::Default, {0}}}, feats, looks)}}), true);
    EXPECT_EQ(c->pair_value(5, 7), -30);
    // Extension lookups are not followed.
    auto d = build_kern_palt_table(
        font_with({{"GPOS", gpos({{"latn", ScriptParams::Default, {0}}}, feats, {{9, {pairs}}})}}), true);
    EXPECT_TRUE(d->entries.empty());
}

TEST(KernPalt, PairFormatsOneAndTwo) {
    Buf f1 = pair_format1({5, 6}, {{{7, 0, -30}, {8, 10, 0}, {9, 0, 0}}, {{7, 0, 0}}});
    Buf cd1 = class_ranges({{10, 12, 1}});
    // The range from 30 down to 29 is reversed and must add no glyph.
    Buf cd2 = class_ranges({{20, 23, 2}, {30, 29, 2}});
    Buf f2 = pair_format2(cd1, cd2, {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, -40}}});
    auto t = build_kern_palt_table(
        font_with({{"GPOS", gpos({{"latn", ScriptParams::Default, {0}}}, {{"kern", {0}}}, {{2, {f1, f2}}})}}), true);
    ASSERT_TRUE(t);
    // Format 1 gives (5,7) and (5,8); the records whose two values are both 0 are dropped. Format
    // 2 gives the 3 glyphs of class 1 times the 4 glyphs of class 2.
    EXPECT_EQ(t->entries.size(), 2u + 12u);
    EXPECT_EQ(t->pair_value(5, 7), -30);
    EXPECT_EQ(t->pair_value(5, 8), 0);  // only the x advance of a pair counts
    EXPECT_EQ(t->pair_value(6, 7), 0);
    EXPECT_EQ(t->pair_value(11, 22), -40);
    EXPECT_EQ(t->pair_value(12, 20), -40);
    EXPECT_EQ(t->pair_value(13, 20), 0);  // not in ClassDef1
    EXPECT_TRUE(std::is_sorted(t->entries.begin(), t->entries.end(), [](const KernEntry& a, const KernEntry& b) {
        return std::pair(a.glyph, a.second_glyph) < std::pair(b.glyph, b.second_glyph);
    }));
}

TEST(KernPalt, SingleAdjustmentsFromPalt) {
    Buf s1 = single_format1(coverage_ranges({{40, 44}, {50, 54}}), -50, -100);
    W s2;
    // Single adjustment format 2 with an x advance only: glyph 60 gets 0 and glyph 61 gets -20.
    s2.u16(2).u16(0).u16(4).u16(2).i16(0).i16(-20);
    s2.put16(2, uint32_t(s2.size()));
    s2.raw(coverage_list({60, 61}));
    Buf g = gpos({{"kana", ScriptParams::Default, {0, 1}}}, {{"kern", {}}, {"palt", {0}}}, {{1, {s1, s2.b}}});
    auto t = build_kern_palt_table(font_with({{"GPOS", g}}), false);
    ASSERT_TRUE(t);
    // Two ranges of five glyphs, plus glyph 61. Glyph 60 has nothing to adjust and gets no entry.
    EXPECT_EQ(t->entries.size(), 10u + 1u);
    EXPECT_EQ(t->single_placement(42), -50);
    // The offset is the advance without the placement: -100 - (-50) = -50.
    EXPECT_EQ(t->single_offset(42), -50);
    // The left glyph of a pair adds its offset and the right one its placement, so 42 beside
    // itself gives -50 - 50 = -100.
    EXPECT_EQ(t->pair_value(42, 3), -50);
    EXPECT_EQ(t->pair_value(3, 42), -50);
    EXPECT_EQ(t->pair_value(42, 42), -100);
    EXPECT_EQ(t->single_offset(61), -20);
    EXPECT_EQ(t->single_offset(60), 0);
    EXPECT_EQ(t->single_placement(45), 0);
    // With the flag set palt is left out, and kern has no lookups here.
    auto skipped = build_kern_palt_table(font_with({{"GPOS", g}}), true);
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->entries.empty());
}

TEST(KernPalt, ClassPairExpansionIsCapped) {
    // Each glyph is in class 1 on both sides, so the full expansion would be 65536 * 65536 pairs.
    Buf all = class_ranges({{0, 0xFFFF, 1}});
    Buf f2 = pair_format2(all, all, {{{0, 0}, {0, 0}}, {{0, 0}, {0, -1}}});
    auto t = build_kern_palt_table(
        font_with({{"GPOS", gpos({{"latn", ScriptParams::Default, {0}}}, {{"kern", {0}}}, {{2, {f2}}})}}), true);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->entries.size(), kMaxKernEntries);
}

TEST(ClassicKern, VersionZeroSubtable) {
    W k;
    k.u16(0).u16(2);
    k.u16(1).u16(6).u16(0);  // another version, skipped by its length
    // The length covers 14 bytes of headers and three 6-byte pairs. Coverage 1 marks horizontal
    // kerning, and the six zero bytes stand in the binary search fields.
    k.u16(0).u16(14 + 18).u16(1).u16(3).zeros(6);
    // Pairs ascend by left and then right glyph, the order a binary search needs.
    k.u16(1).u16(2).i16(-10).u16(1).u16(5).i16(20).u16(4).u16(2).i16(-7);
    Buf font = font_with({{"kern", k.b}});
    EXPECT_EQ(sfnt_kern_pair_value(font, 1, 2), -10);
    EXPECT_EQ(sfnt_kern_pair_value(font, 1, 5), 20);
    EXPECT_EQ(sfnt_kern_pair_value(font, 4, 2), -7);
    EXPECT_EQ(sfnt_kern_pair_value(font, 2, 1), 0);
    EXPECT_EQ(sfnt_kern_pair_value(font_with({}), 1, 2), 0);
    // The layout with a 32-bit version is not read, so its pair yields 0.
    W v1;
    v1.u32(0x00010000).u32(1).u32(30).u16(0).u16(0).zeros(8).u16(1).u16(2).i16(-10);
    EXPECT_EQ(sfnt_kern_pair_value(font_with({{"kern", v1.b}}), 1, 2), 0);
}

TEST(FunitsToPixels, FloorOfTheScaledValue) {
    EXPECT_EQ(funits_to_pixels(100, 1000, 40), 4);
    EXPECT_EQ(funits_to_pixels(-100, 1000, 40), -4);
    // The exact value is -0.04, and the floor takes it to -1 where truncation would give 0.
    EXPECT_EQ(funits_to_pixels(-1, 1000, 40), -1);
    // Zero units per em must give 0 and not divide.
    EXPECT_EQ(funits_to_pixels(5, 0, 40), 0);
    EXPECT_EQ(funits_to_pixels(0, 1000, 40), 0);
    EXPECT_EQ(funits_to_pixels(32767, 1, 0xFFFFFFFF), 32767);  // capped before the shift
}

}  // namespace
}  // namespace ostrel::itype
