// Font files and tables: the face parser, the refusal test, character maps,
// metrics, the font-unit scale, the sampling period and line metrics.

#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "itype/tt.hpp"
#include "real_fonts.hpp"

namespace ostrel::itype {
namespace {

using namespace testfont;

// One contour round a 500-unit square; the tests below depend on its byte count and on it not
// being empty, not on its shape.
Buf square_glyph() { return simple_glyph({{{0, 0}, {0, 500}, {500, 500}, {500, 0}}}, {}, 0, 500); }

// Three glyphs: glyph 0 has no data, glyphs 1 and 2 are squares. The one cmap segment has delta 1
// - 0x41 = -64, so 'A' (0x41) maps to 1 and 'B' (0x42) to 2.
TrueTypeParams basic_spec() {
    TrueTypeParams s;
    s.glyphs = {Buf{}, square_glyph(), square_glyph()};
    s.cmap_table = cmap({{3, 1, cmap4({{0x41, 0x42, int16_t(1 - 0x41), {}}})}});
    return s;
}

TEST(FaceParse, ReadsTheHeaderFields) {
    auto bytes = truetype(basic_spec());
    auto f = OutlineFace::parse(bytes);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->is_truetype());
    EXPECT_EQ(f->units_per_em, 1000);
    EXPECT_EQ(f->glyph_count, 3);
    EXPECT_EQ(f->long_horizontal_metrics, 3);
    EXPECT_EQ(f->ascender, 760);  // OS/2 sTypoAscender
    EXPECT_EQ(f->descender, -240);
    EXPECT_TRUE(f->long_loca);
    EXPECT_TRUE(f->cmap_offset.has_value());
    EXPECT_FALSE(f->vertical_metrics);
    EXPECT_EQ(f->glyph_index('B'), 2);
}

// The hhea values 800 and -200 differ from the 760 and -240 expected when OS/2 is there, so the
// result shows which table was read.
TEST(FaceParse, WithoutOs2TheAscenderComesFromHhea) {
    auto s = basic_spec();
    s.with_os2 = false;
    auto f = parse_kept(truetype(s));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->ascender, 800);
    EXPECT_EQ(f->descender, -200);
}

// Rebuilds a font with one table replaced, removed (empty name) or appended.
Buf with_tables(std::vector<std::pair<std::string, Buf>> tables) { return sfnt(tables); }
// Tests replace entries by position (0 head, 1 hhea, 2 maxp, 4 hmtx, 5 loca, 6 glyf), so the order
// here must hold and new tables go at the end. The 8 zero bytes of loca are two long offsets, both
// 0, which give the single glyph an empty range.
std::vector<std::pair<std::string, Buf>> basic_tables() {
    return {{"head", head()},  {"hhea", hhea(800, -200, 1)}, {"maxp", maxp(1)}, {"OS/2", os2()},
            {"hmtx", hmtx({{500, 0}})}, {"loca", Buf(8, 0)}, {"glyf", Buf{}}};
}

// Parsing and refusal are separate answers. A font with a missing table fails to parse yet is not
// refused, while a refused font in this list never parses, so no row has both flags true.
TEST(FaceParse, RefusedFonts) {
    struct Case {
        const char* name;
        Buf bytes;
        bool parses;
        bool refused;
    };
    auto without = [](const char* tag) {
        auto t = basic_tables();
        std::erase_if(t, [&](auto& e) { return e.first == tag; });
        return with_tables(t);
    };
    auto with_head = [](HeadParams h) {
        auto t = basic_tables();
        t[0].second = head(h);
        return with_tables(t);
    };
    // In the OS/2 table sTypoAscender starts at byte 68, so a table of 68 bytes stops just before
    // it. Moving the table to the end leaves no later table whose bytes could be read in its
    // place.
    auto short_os2_last = [] {
        auto t = basic_tables();
        std::erase_if(t, [](auto& e) { return e.first == "OS/2"; });
        Os2Params o;
        o.length = 68;
        t.push_back({"OS/2", os2(o)});
        Buf b = with_tables(t);
        b.resize(b.size() - 0);  // the table is the last thing in the file (68 bytes, padded to 68)
        return b;
    };
    // Each header differs from the default in one field, so a changed answer in the list below can
    // only come from that field.
    HeadParams fmt0200, fmt0601, fmt0602, fmt9655, bad_magic, no_units;
    fmt0200.glyph_data_format = 0x0200;
    fmt0601.glyph_data_format = 0x0601;
    fmt0602.glyph_data_format = 0x0602;
    fmt9655.glyph_data_format = 0x9655;
    bad_magic.magic = 0x12345678;
    no_units.units_per_em = 0;
    // The collection of no fonts still carries the tables of one face; only the count passed to
    // the builder is 0, and that alone makes the parse fail.
    const Case cases[] = {
        {"valid", with_tables(basic_tables()), true, false},
        {"three bytes", Buf{0, 1, 0}, false, false},
        {"collection of no fonts", collection({basic_tables()}, 0), false, false},
        {"collection", collection({basic_tables()}, 1), true, false},
        {"no head", without("head"), false, false},
        {"no hhea", without("hhea"), false, false},
        {"no maxp", without("maxp"), false, false},
        {"no hmtx", without("hmtx"), false, false},
        {"no outlines", without("glyf"), false, false},
        {"glyph data format 0x0200", with_head(fmt0200), false, true},
        {"glyph data format 0x0601", with_head(fmt0601), true, false},
        {"glyph data format 0x0602", with_head(fmt0602), false, true},
        {"glyph data format 0x9655", with_head(fmt9655), false, true},
        {"bad head magic", with_head(bad_magic), false, true},
        {"units per em 0", with_head(no_units), false, false},
        {"OS/2 of 68 bytes at the end", short_os2_last(), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutlineFace::parse(c.bytes).has_value(), c.parses) << c.name;
        EXPECT_EQ(outline_font_is_refused(c.bytes), c.refused) << c.name;
    }
}

// The magic (byte 12) and units per em (byte 18) still lie within the 40 bytes kept, but the glyph
// data format (byte 52) does not. The result differs from a font with no head at all, which fails
// to parse without being refused. The table goes last so that no other table's bytes follow it.
TEST(FaceParse, HeadShorterThanItsFieldsIsRefused) {
    auto t = basic_tables();
    t.erase(t.begin());
    Buf h = head();
    h.resize(40);
    t.push_back({"head", h});
    Buf b = with_tables(t);
    EXPECT_TRUE(outline_font_is_refused(b));
    EXPECT_FALSE(OutlineFace::parse(b).has_value());
}

// The faces differ only in their glyph counts, 1 and 7, so the count tells which one was parsed.
TEST(FaceParse, CollectionUsesTheFirstFace) {
    auto first = basic_tables();
    auto second = basic_tables();
    second[2].second = maxp(7);
    auto f = parse_kept(collection({first, second}, 2));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->glyph_count, 1);
}

// The first segment maps by delta alone; the second looks up its array and then adds its delta of
// 2, so 0x63 gives 7 + 2 = 9. An array value of 0 means no glyph and must skip the delta, or 0x62
// would give glyph 2.
TEST(CharacterMap, Format4DeltaWrapsAndRangeOffsetsIndexTheArray) {
    TrueTypeParams s = basic_spec();
    s.cmap_table = cmap({{3, 1, cmap4({{0x41, 0x41, int16_t(0xFFC3), {}}, {0x61, 0x63, 2, {5, 0, 7}}})}});
    auto f = parse_kept(truetype(s));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->glyph_index(0x41), 4);  // 0x41 + 0xFFC3 modulo 65536
    EXPECT_EQ(f->glyph_index(0x61), 7);  // array value 5 plus the delta
    EXPECT_EQ(f->glyph_index(0x62), 0);  // array value 0 stays 0
    EXPECT_EQ(f->glyph_index(0x63), 9);
    EXPECT_EQ(f->glyph_index(0x40), 0);
    // Cutting the code to 16 bits would turn 0x10041 into 0x41 and wrongly find glyph 4.
    EXPECT_EQ(f->glyph_index(0x10041), 0);  // format 4 holds only the BMP
    EXPECT_EQ(f->code_point_of_glyph(4), 0x41u);
    EXPECT_EQ(f->code_point_of_glyph(9), 0x63u);
    // 0xFFFF is the answer for "no code point". Glyph 0 gets it although 0x62 leads there, and
    // glyph 8 gets it because no code maps to it.
    EXPECT_EQ(f->code_point_of_glyph(0), 0xFFFFu);
    EXPECT_EQ(f->code_point_of_glyph(8), 0xFFFFu);
}

// The two maps disagree on 0x41 on purpose: (3,1) says glyph 2 and (3,10) says glyph 1, so each
// answer reveals the map it came from.
TEST(CharacterMap, ForwardPrefersFullRepertoireReversePrefersBmp) {
    TrueTypeParams s = basic_spec();
    s.cmap_table = cmap({{3, 1, cmap4({{0x41, 0x41, int16_t(2 - 0x41), {}}})},
                         {3, 10, cmap12({{0x41, 0x41, 1}, {0x1F600, 0x1F601, 2}})}});
    auto f = parse_kept(truetype(s));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->glyph_index(0x41), 1);
    EXPECT_EQ(f->glyph_index(0x1F601), 3);
    EXPECT_EQ(f->code_point_of_glyph(2), 0x41u);  // through (3,1)
    // Only (3,10) reaches glyph 1, and the reverse search does not fall back to it once a (3,1)
    // map is present.
    EXPECT_EQ(f->code_point_of_glyph(1), 0xFFFFu);
}

// With no (3,1) map the reverse direction uses (3,10) too. The font has just three glyphs, yet 11
// and 12 are answered: the lookups do not check the glyph count.
TEST(CharacterMap, Format12AloneServesBothDirections) {
    TrueTypeParams s = basic_spec();
    s.cmap_table = cmap({{3, 10, cmap12({{0x20000, 0x20002, 10}})}});
    auto f = parse_kept(truetype(s));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->glyph_index(0x20001), 11);
    EXPECT_EQ(f->code_point_of_glyph(12), 0x20002u);
}

TEST(CharacterMap, MissingOrTruncatedCmapsGiveNoGlyph) {
    TrueTypeParams s = basic_spec();
    s.cmap_table.clear();
    auto f = parse_kept(truetype(s));
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(f->cmap_offset.has_value());
    EXPECT_EQ(f->glyph_index('A'), 0);
    EXPECT_EQ(f->code_point_of_glyph(1), 0xFFFFu);
    // A (3,0) symbol map only: nothing.
    s.cmap_table = cmap({{3, 0, cmap4({{0x41, 0x41, 1, {}}})}});
    f = parse_kept(truetype(s));
    // Had the symbol map been used, its delta of 1 would have given 0x42 here.
    EXPECT_EQ(f->glyph_index(0x41), 0);
}

// The face's glyph-to-code-point table answers what the reverse search of the map
// answers, glyph for glyph: random format 4 maps (deltas that wrap, glyph arrays with
// holes, several codes on one glyph), random overlapping format 12 groups, a map too
// costly to invert (no table, the search answers) and the installed fonts.
TEST(CharacterMap, GlyphCodePointsMatchTheReverseSearchOnRandomMaps) {
    // A xorshift generator with a fixed seed, so a failing round repeats exactly. The state must
    // not start at 0, where it would stay, and n must not be 0, since it is a divisor.
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&](uint64_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed % n;
    };
    // Goes eight glyphs past the count so that ids outside the font are compared as well; the
    // 0xFFFF limit keeps the casts to 16 bits from wrapping back to glyph 0.
    auto check = [](const OutlineFace& f, uint32_t glyphs, const std::string& what) {
        for (uint32_t g = 0; g < glyphs + 8 && g <= 0xFFFF; ++g)
            ASSERT_EQ(f.code_point_of_glyph(uint16_t(g)), reverse_cmap_lookup(f, uint16_t(g))) << what << " glyph " << g;
    };
    for (int round = 0; round < 60; ++round) {
        const uint16_t glyphs = uint16_t(20 + next(400));
        TrueTypeParams s;
        s.glyphs.assign(glyphs, Buf{});
        std::vector<Seg> segs;
        uint32_t code = uint32_t(next(64));
        // Stopping at 0xFF00 keeps the end of a segment, at most 0xFEFF + 39, within 16 bits.
        for (size_t i = 0, n = 1 + next(12); i < n && code < 0xFF00; ++i) {
            const uint32_t length = 1 + uint32_t(next(40));
            // Half of the deltas are chosen to send the first code to an existing glyph: with code
            // 100 and glyph 30 the delta is -70. The others are arbitrary and often wrap. When the
            // segment gets an array, the delta is added to the array's values instead.
            Seg seg{uint16_t(code), uint16_t(code + length - 1), int16_t(next(2) ? next(glyphs) - code : next(65536)), {}};
            // About a quarter of the entries are holes, and the others may run up to 19 past the
            // last glyph.
            if (next(2))
                for (uint32_t k = 0; k < length; ++k) seg.glyphs.push_back(uint16_t(next(4) == 0 ? 0 : next(glyphs + 20)));
            segs.push_back(seg);
            // The step is at least the segment's length, so segments ascend and never overlap,
            // unlike the groups below, whose starts are drawn independently.
            code += length + uint32_t(next(100));
        }
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> groups;
        for (size_t i = 0, n = next(8); i < n; ++i) {
            const uint32_t start = uint32_t(next(0x30000)), length = uint32_t(next(100));
            groups.push_back({start, start + length, uint32_t(next(glyphs + 50))});
        }
        // The reverse search prefers (3,1), so every third round leaves it out; otherwise the
        // format 12 groups would not be tested in that direction.
        if (round % 3 == 0)
            s.cmap_table = cmap({{3, 10, cmap12(groups)}});
        else
            s.cmap_table = cmap({{3, 1, cmap4(segs)}, {3, 10, cmap12(groups)}});
        auto f = parse_kept(truetype(s));
        ASSERT_TRUE(f.has_value()) << round;
        // Without the table the face would answer by the very search it is compared with, and the
        // check would prove nothing.
        ASSERT_TRUE(f->glyph_code_points) << round;
        check(*f, glyphs, "round " + std::to_string(round));
    }
    // Groups that each cover every glyph: inverting them would take too long.
    TrueTypeParams s;
    // 2000 groups of 2000 codes each would take 4,000,000 steps to invert. The face must then have
    // no table and still answer: glyph 7 is 0x100 + 7 = 0x107.
    s.glyphs.assign(2000, Buf{});
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> wide(2000, {0x100, 0x100 + 1999, 0});
    s.cmap_table = cmap({{3, 10, cmap12(wide)}});
    auto f = parse_kept(truetype(s));
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(f->glyph_code_points);
    EXPECT_EQ(f->code_point_of_glyph(7), 0x107u);

    for (const char* path : {testfonts::kDejaVuSans, testfonts::kNotoCjk}) {
        const auto bytes = testfonts::read_file(path);
        // An unreadable font comes back as no bytes, so a missing font fails the test here instead
        // of passing unnoticed.
        ASSERT_FALSE(bytes.empty()) << path;
        const auto face = OutlineFace::parse(bytes);
        ASSERT_TRUE(face && face->glyph_code_points) << path;
        const uint32_t stride = face->glyph_count > 10000 ? 37 : 1;  // the search is slow on the large face
        for (uint32_t g = 0; g < face->glyph_count; g += stride)
            ASSERT_EQ(face->code_point_of_glyph(uint16_t(g)), reverse_cmap_lookup(*face, uint16_t(g))) << path << " " << g;
    }
}

// The search by halves of an ordered subtable finds what the plain scan finds: random
// format 4 and 12 subtables, some cut short, some out of order (refused as unordered),
// and every code point of the installed fonts through the face.
TEST(CharacterMap, OrderedSearchMatchesThePlainScanOnRandomMaps) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&](uint64_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed % n;
    };
    size_t ordered_tables = 0, unordered_tables = 0;
    // Even rounds build format 4 and odd rounds format 12, every fifth round is shuffled and every
    // third is cut short. As 2, 3 and 5 share no factor, each combination comes up within 30
    // rounds.
    for (int round = 0; round < 400; ++round) {
        Buf table;
        const bool shuffle = round % 5 == 4;
        uint32_t code = uint32_t(next(64));
        if (round % 2 == 0) {
            std::vector<Seg> segs;
            for (size_t i = 0, n = next(40); i < n && code < 0xFF00; ++i) {
                const uint32_t length = 1 + uint32_t(next(40));
                Seg seg{uint16_t(code), uint16_t(code + length - 1), int16_t(next(65536)), {}};
                if (next(2))
                    for (uint32_t k = 0; k < length; ++k) seg.glyphs.push_back(uint16_t(next(4) == 0 ? 0 : next(900)));
                segs.push_back(seg);
                // A gap of 0, about one time in three, makes neighbouring segments touch, where a
                // search by halves could easily pick the wrong side.
                code += length + uint32_t(next(3) == 0 ? 0 : next(300));
            }
            // The partner's index is at least 1, so the first segment always moves; with fewer
            // than two segments there is nothing to swap.
            if (shuffle && segs.size() > 1) std::swap(segs[0], segs[1 + next(segs.size() - 1)]);
            table = cmap4(segs);
        } else {
            std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> groups;
            for (size_t i = 0, n = next(60); i < n; ++i) {
                const uint32_t length = uint32_t(next(100));
                groups.push_back({code, code + length, uint32_t(next(65536))});
                // A group's end, code + length, is inclusive, so the next one starts at least one
                // further on; in the segments above length is already the number of codes.
                code += length + 1 + uint32_t(next(3) == 0 ? 0 : next(3000));
            }
            if (shuffle && groups.size() > 1) std::swap(groups[0], groups[1 + next(groups.size() - 1)]);
            table = cmap12(groups);
        }
        // The new size runs from 0 to the full size inclusive, so a cut can fall anywhere, even
        // inside the header, or remove nothing.
        if (round % 3 == 2) table.resize(next(table.size() + 1));
        const BeView v{table};
        // The search by halves relies on the order, so equality with the plain scan is asked only
        // of subtables that pass this check.
        if (!subtable_is_ordered(v, 0)) {
            ++unordered_tables;
            continue;
        }
        ++ordered_tables;
        // Half of the codes are drawn from the range the table covers and a little beyond, where
        // hits are likely; the other half come from all of Unicode, up to 0x10FFFF.
        const uint32_t top = code + 100;
        for (int k = 0; k < 600; ++k) {
            const uint32_t c = k < 300 ? uint32_t(next(top)) : uint32_t(next(0x110000));
            ASSERT_EQ(lookup_ordered_subtable(v, 0, c), lookup_subtable(v, 0, c)) << "round " << round << " code " << c;
        }
    }
    // Guards against an order check that turns nearly everything down, which would leave the
    // comparison above with little to compare.
    EXPECT_GT(ordered_tables, 250u);
    EXPECT_GT(unordered_tables, 20u) << "shuffled tables must be found out of order";

    for (const char* path : {testfonts::kDejaVuSans, testfonts::kNotoCjk}) {
        const auto bytes = testfonts::read_file(path);
        ASSERT_FALSE(bytes.empty()) << path;
        const auto face = OutlineFace::parse(bytes);
        ASSERT_TRUE(face && face->glyph_subtable) << path;
        EXPECT_TRUE(face->glyph_subtable_ordered) << path;
        const BeView v{face->data};
        const uint32_t stride = face->glyph_count > 10000 ? 97 : 1;  // the scan is slow on the large face
        for (uint32_t c = 0; c < 0x30000; c += stride)
            ASSERT_EQ(face->glyph_index(c), lookup_subtable(v, *face->glyph_subtable, c)) << path << " " << c;
    }
}

// Two long records serve four glyphs. Glyphs 2 and 3 repeat the last advance, 700, and take their
// bearings from the trailing array: -5 for glyph 2 and 30 for glyph 3.
TEST(GlyphMetrics, ShortRecordsAndVerticalFallback) {
    auto t = basic_tables();
    t[1].second = hhea(800, -200, 2);
    t[2].second = maxp(4);
    t[4].second = hmtx({{600, 10}, {700, 20}}, {-5, 30});
    auto f = parse_kept(with_tables(t));
    ASSERT_TRUE(f.has_value());
    auto m = f->glyph_unit_metrics(3);
    EXPECT_EQ(m.advance_width, 700);  // the last long record's advance
    EXPECT_EQ(m.left_bearing, 30);    // from the trailing array
    EXPECT_EQ(f->glyph_unit_metrics(2).left_bearing, -5);
    EXPECT_EQ(m.top_bearing, 0);
    EXPECT_EQ(m.advance_height, 1000);  // ascender - descender
    // A glyph whose bearing lies past the data reads 0.
    EXPECT_EQ(f->glyph_unit_metrics(9000).left_bearing, 0);
}

// The count of long records is the last field of vhea, at byte 34, hence the 34 zeros. vmtx has
// the layout of hmtx, so the same builder serves. The advance of 1100 differs from the fallback of
// 1000 seen in the test above.
TEST(GlyphMetrics, VerticalTablesWhenBothExist) {
    auto t = basic_tables();
    W vhea;
    vhea.zeros(34).u16(1);
    t.push_back({"vhea", vhea.b});
    t.push_back({"vmtx", hmtx({{1100, 50}})});
    auto f = parse_kept(with_tables(t));
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->vertical_metrics);
    EXPECT_EQ(f->glyph_unit_metrics(0).advance_height, 1100);
    EXPECT_EQ(f->glyph_unit_metrics(0).top_bearing, 50);
}

TEST(GlyphData, LocaRanges) {
    TrueTypeParams s = basic_spec();
    auto bytes = truetype(s);
    auto f = OutlineFace::parse(bytes);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->glyph_data(0).empty());
    EXPECT_EQ(f->glyph_data(1).size(), square_glyph().size());
    // Past the glyph count: glyph 0's data.
    EXPECT_TRUE(f->glyph_data(3).empty());
    // In the first font glyph 0 is empty, so its data cannot be told from no data at all. With a
    // square as glyph 0, a glyph id past the count shows that glyph 0's bytes are really returned.
    s.glyphs = {square_glyph()};
    auto g = parse_kept(truetype(s));
    EXPECT_EQ(g->glyph_data(500).size(), square_glyph().size());
}

TEST(GlyphData, ShortLocaDoublesItsEntries) {
    auto t = basic_tables();
    HeadParams h;
    h.loca_format = 0;
    t[0].second = head(h);
    Buf glyph = square_glyph();
    // Short loca entries hold half the offset, so a glyph must end at an even one; this rounds an
    // odd size up, 33 to 34 for example, and leaves an even size alone.
    glyph.resize((glyph.size() + 1) & ~size_t(1));
    W loca;
    loca.u16(0).u16(uint32_t(glyph.size() / 2));
    t[5].second = loca.b;
    t[6].second = glyph;
    auto f = parse_kept(with_tables(t));
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(f->long_loca);
    EXPECT_EQ(f->glyph_data(0).size(), glyph.size());
}

// The scale turns font units into 64ths of a pixel: 40 * 64 / 2048 with both sides divided by 8 is
// 320 / 256. As 256 is a power of two, mode 0 can shift: (2 * 320 + 128) >> 8 = 3, while (-640 +
// 128) >> 8 = -2.
TEST(FUnitScaleTest, ModesAndRounding) {
    auto s = FUnitScale::make(40, 2048);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->multiplier, 320);
    EXPECT_EQ(s->divisor, 256);
    EXPECT_EQ(s->mode, 0);
    EXPECT_EQ(s->shift, 8u);
    EXPECT_EQ(s->scale(2), 3);    // 2.5 rounds up
    EXPECT_EQ(s->scale(-2), -2);  // -2.5 rounds up too
    EXPECT_EQ(s->scale(2048), 40 * 64);

    // 1000 / 8 = 125 is no power of two, so a shift will not do. Mode 1 rounds the magnitude,
    // which makes results symmetric about zero, unlike mode 0.
    auto m1 = FUnitScale::make(40, 1000);
    ASSERT_TRUE(m1);
    EXPECT_EQ(m1->multiplier, 320);
    EXPECT_EQ(m1->divisor, 125);
    EXPECT_EQ(m1->mode, 1);
    EXPECT_EQ(m1->scale(1000), 2560);
    EXPECT_EQ(m1->scale(-1000), -2560);
    EXPECT_EQ(m1->scale(1), 3);    // 2.56
    EXPECT_EQ(m1->scale(-1), -3);  // halves and above away from zero

    auto m2 = FUnitScale::make(1000, 3);
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->mode, 2);
    // The ratio 64000 / 3 in 16.16 fixed point, rounded to nearest, is 1398101333. Three times
    // that is 4194303999, just under 64000 * 65536, so scale must round to reach 64000, and the
    // product does not fit in 32 signed bits.
    EXPECT_EQ(m2->fixed_scale, int32_t((64000LL * 65536 + 1) / 3));
    EXPECT_EQ(m2->scale(3), 64000);
    EXPECT_EQ(m2->scale(-3), -64000);
    EXPECT_EQ(m2->scale(0), 0);

    EXPECT_FALSE(FUnitScale::make(40, 0).has_value());
}

// A tenth of 640 is 64, which is raised to the minimum of 256. A tenth of 3840 is 384, midway
// between 256 and 512, and goes up. A tenth of 65535 is about 6553, nearer to 8192 than to 4096.
TEST(SamplingPeriod, NearestPowerOfTwoOfAGlyphTenth) {
    const std::pair<uint16_t, uint32_t> cases[] = {{640, 256}, {2000, 256}, {3840, 512}, {4000, 512}, {65535, 8192}};
    for (auto [glyphs, period] : cases) {
        auto t = basic_tables();
        t[2].second = maxp(glyphs);
        EXPECT_EQ(outline_font_sampling_period(with_tables(t)), period) << glyphs;
    }
    // Data that cannot be read as a font gets the minimum period and not an error.
    EXPECT_EQ(outline_font_sampling_period(Buf{1, 2}), 256u);
    EXPECT_EQ(outline_font_sampling_period(collection({basic_tables()}, 0)), 256u);
}

TEST(VerticalMetrics, ReadsHeadAndOs2) {
    auto t = basic_tables();
    HeadParams h;
    h.units_per_em = 2048;
    h.y_min = -500;
    h.y_max = 1900;
    t[0].second = head(h);
    auto vm = read_font_vertical_metrics(with_tables(t));
    ASSERT_TRUE(vm);
    EXPECT_EQ(*vm, (FontVerticalMetrics{2048, 900, 300, -500, 1900}));
    // A collection needs no font count.
    EXPECT_TRUE(read_font_vertical_metrics(collection({t}, 0)).has_value());
    // Unlike the face parser, which falls back to hhea, this reader gives nothing without OS/2.
    std::erase_if(t, [](auto& e) { return e.first == "OS/2"; });
    EXPECT_FALSE(read_font_vertical_metrics(with_tables(t)).has_value());
    EXPECT_FALSE(read_font_vertical_metrics(Buf(10, 0)).has_value());
}

// Fonts are compared by bounding box height over units per em, but the height returned comes from
// the second and third fields: (900 + 300) * 40 / 1000 = 48.
TEST(LineMetricsTest, PicksTheTallestBoundingBoxAndRounds) {
    EXPECT_FALSE(pick_line_metrics({}, 40.0f).has_value());
    // Equal ratios: the first wins.
    FontVerticalMetrics a{1000, 900, 300, -200, 800}, b{2000, 100, 100, -400, 1600};
    auto m = pick_line_metrics(std::vector{a, b}, 40.0f);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (LineMetrics{48, 36, 48, 32}));
    // The box ratio is 2300 / 2000 = 1.15 against 1 for the first font, so this one wins although
    // its line height, 1500 * 40 / 2000 = 30, is smaller.
    FontVerticalMetrics c{2000, 1000, 500, -600, 1700};  // taller box
    m = pick_line_metrics(std::vector{a, c}, 40.0f);
    EXPECT_EQ(*m, (LineMetrics{30, 20, 30, 34}));
    // 12.5 rounds to 13; units per em 0 counts as 1.
    FontVerticalMetrics d{0, 1, 0, 0, 0};
    m = pick_line_metrics(std::vector{d}, 12.5f);
    EXPECT_EQ(m->height, 13);
    // 131070 * 1e6 is far beyond a 32-bit integer, so the height must stop at the largest value.
    FontVerticalMetrics huge{1, 65535, 65535, 0, 32767};
    m = pick_line_metrics(std::vector{huge}, 1e6f);
    EXPECT_EQ(m->height, 2147483647);
}

// The first and third fields each take the larger value. The second and fourth come together from
// the side whose first field is larger: 50 beats 48, so 41 and 41 stay although the other side has
// 44 and 52.
TEST(LineMetricsTest, Merge) {
    LineMetrics def{50, 41, 50, 41};
    EXPECT_EQ(LineMetrics::merge(def, std::nullopt), def);
    EXPECT_EQ(LineMetrics::merge(def, LineMetrics{48, 44, 60, 52}), (LineMetrics{50, 41, 60, 41}));
    EXPECT_EQ(LineMetrics::merge(def, LineMetrics{50, 44, 40, 52}), (LineMetrics{50, 44, 50, 52}));  // tie: second
}

}  // namespace
}  // namespace ostrel::itype
