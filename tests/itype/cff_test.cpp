// CFF tables and Type 2 charstrings on hand-made fonts.

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "cff_plain_charstring.hpp"
#include "font_builder.hpp"
#include "itype/cff.hpp"
#include "itype/glyph.hpp"
#include "itype/tt.hpp"
#include "real_fonts.hpp"

namespace ostrel::itype {
namespace {

using namespace testfont;

// Charstring pieces.
Buf n(int32_t v) { return cs_int(v); }
Buf op(uint8_t o) { return Buf{o}; }
// Operators behind the escape byte 12, so op2(34) is hflex. DICT operators with the same prefix
// use it too.
Buf op2(uint8_t o) { return Buf{12, o}; }
const Buf rmoveto = op(21), hmoveto = op(22), rlineto = op(5), endchar = op(14), callsubr = op(10), ret = op(11);

// Encodes a DICT real as nibbles after the byte 30. The text is not checked, which lets tests
// build malformed numbers such as 1.2.3.
Buf real(const std::string& text) {
    Buf out = {30};
    std::vector<uint8_t> nib;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // One nibble per character, except that e followed by a minus sign becomes a single nibble
        // and uses up both characters.
        if (c >= '0' && c <= '9') nib.push_back(uint8_t(c - '0'));
        else if (c == '.') nib.push_back(0xA);
        else if (c == '-') nib.push_back(0xE);
        else if (c == 'e' && i + 1 < text.size() && text[i + 1] == '-') nib.push_back(0xC), ++i;
        else if (c == 'e') nib.push_back(0xB);
    }
    // The end nibble F is doubled when needed to fill the last byte: 2.5 gives 2 A 5 F, while 25
    // gives 2 5 F F.
    nib.push_back(0xF);
    if (nib.size() % 2) nib.push_back(0xF);
    for (size_t i = 0; i < nib.size(); i += 2) out.push_back(uint8_t(nib[i] << 4 | nib[i + 1]));
    return out;
}

// Builds a table, parses it and loads one glyph. An empty result means the load failed; a table
// that does not parse also marks the test as failed.
std::optional<GlyphOutline> outline_of(const CffParams& params, uint16_t glyph = 0, int32_t scale = 65536) {
    // The tables stay alive for the whole run, and appending to a deque does not move the earlier
    // ones, so the bytes handed to parse remain in place.
    static std::deque<Buf> keep;
    keep.push_back(cff(params));
    auto f = CffFont::parse(keep.back());
    EXPECT_TRUE(f.has_value());
    if (!f) return std::nullopt;
    return f->load_outline(glyph, scale);
}
// The points without the eight phantom points at the end. Adding 8 on the left of the first
// condition avoids unsigned underflow for outlines with fewer points.
std::vector<std::pair<int32_t, int32_t>> contour_points(const GlyphOutline& o) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (size_t i = 0; i + 8 < o.point_count() + 0 && i < o.point_count() - 8; ++i) out.push_back({o.orus_x[i], o.orus_y[i]});
    return out;
}
// The advance is the x of the second of the eight phantom points, hence seven from the end.
int32_t advance_of(const GlyphOutline& o) { return o.orus_x[o.point_count() - 7]; }

TEST(CffParse, MatrixPrivateDictAndSubrs) {
    CffParams s;
    s.charstrings = {cat({endchar})};
    Buf table = cff(s);
    auto f = CffFont::parse(table);
    ASSERT_TRUE(f);
    // Without a FontMatrix operator the default matrix is used, normalised so that its diagonal is
    // 1.0 in 2.30.
    EXPECT_EQ(f->top_dict.font_matrix[0], 1 << 30);
    EXPECT_EQ(f->top_dict.font_matrix[1], 0);
    EXPECT_EQ(f->top_dict.font_matrix[3], 1 << 30);
    EXPECT_EQ(f->charstring_count(), 1u);
    EXPECT_FALSE(f->is_cid);

    // The single byte 139 is the DICT encoding of 0.
    const Buf zero = {139};
    // Dividing by the 0.001 diagonal turns 0.0005 into 0.5, which is 536870912 in 2.30.
    s.extra_top = cat({real("0.001"), zero, real("0.0005"), real("0.001"), zero, zero, op2(7)});  // FontMatrix
    s.subrs_operator = false;
    s.extra_private = cat({real("2.5"), op(19)});
    s.default_width = 250;
    s.nominal_width = -7;
    Buf t2 = cff(s);
    auto g = CffFont::parse(t2);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->top_dict.font_matrix[0], 1 << 30);
    EXPECT_EQ(g->top_dict.font_matrix[1], 0);
    EXPECT_EQ(g->top_dict.font_matrix[2], 536870912);
    EXPECT_EQ(g->top_dict.font_matrix[3], 1 << 30);
    EXPECT_EQ(g->top_dict.default_width_x, 250);
    EXPECT_EQ(g->top_dict.nominal_width_x, -7);
    // Subrs given as the real 2.5 (bytes 1E 2A 5F): its integer part, relative to the Private DICT.
    EXPECT_EQ(real("2.5"), (Buf{0x1E, 0x2A, 0x5F}));
    EXPECT_EQ(g->top_dict.local_subrs_offset, g->top_dict.private_offset + 2);

    // With no Subrs operator in the Private DICT, the offset comes out as the start of the Private
    // DICT itself.
    s.extra_private.clear();
    Buf t3 = cff(s);
    auto h = CffFont::parse(t3);
    EXPECT_EQ(h->top_dict.local_subrs_offset, h->top_dict.private_offset);
}

TEST(CffParse, RefusedTables) {
    // A valid header and Name INDEX with an empty Top DICT INDEX, so there is no dictionary to
    // read. The table is refused both alone and inside a whole font.
    Buf empty_top = cat({Buf{1, 0, 4, 4}, cff_index({Buf{'T'}}), cff_index({}), cff_index({}), cff_index({})});
    EXPECT_FALSE(CffFont::parse(empty_top).has_value());
    EXPECT_FALSE(parse_kept(cff_font(empty_top, 1)).has_value());
    EXPECT_FALSE(CffFont::parse(Buf{1, 0}).has_value());
    // A Top DICT INDEX whose offset array runs past the data.
    Buf cut = cat({Buf{1, 0, 4, 4}, cff_index({Buf{'T'}}), Buf{0, 5, 4, 0, 0}});
    // Five entries with four-byte offsets need 24 bytes of offsets, and two are present.
    EXPECT_FALSE(CffFont::parse(cut).has_value());
    // A reversed first entry.
    Buf reversed = cat({Buf{1, 0, 4, 4}, cff_index({Buf{'T'}}), Buf{0, 1, 1, 3, 1, 0}, cff_index({}), cff_index({})});
    // The entry's offsets are 3 and then 1, so it would end before it starts.
    EXPECT_FALSE(CffFont::parse(reversed).has_value());
    CffParams s;
    s.charstrings = {endchar};
    // The same font wrapper around a good table parses, which shows that the refusal above came
    // from the table.
    EXPECT_TRUE(parse_kept(cff_font(cff(s), 1)).has_value());
}

// A CID-keyed table: FDSelect format 3 with ranges at 0, 100 and 500 (fds 0, 1, 2),
// three Font DICTs whose Private DICTs differ in defaultWidthX.
// `top_extra`: more Top DICT operators.
Buf cid_table(uint8_t fdselect_format, bool unsorted = false, const Buf& top_extra = {}) {
    // Builds the main part with the given offsets in its Top DICT. It is called twice, first to
    // measure and then with the real offsets.
    auto build = [&](uint32_t fd_select, uint32_t fd_array) {
        CffParams s;
        s.charstrings = {endchar};
        // The ROS operator has to come first in the Top DICT of a CID-keyed font; then come
        // CIDCount, FDArray and FDSelect. The count is 600 although the table has a single
        // charstring.
        s.extra_top = cat({dict_int(1), dict_int(2), dict_int(0), op2(30), dict_int(600), op2(34),
                           dict_int(int32_t(fd_array)), op2(36), dict_int(int32_t(fd_select)), op2(37), top_extra});
        return cff(s);
    };
    // Measuring with zero offsets holds only as long as dict_int takes the same number of bytes
    // for any value; otherwise the parts appended later would be misplaced.
    size_t base = build(0, 0).size();
    Buf select;
    if (fdselect_format == 3) {
        W w;
        // Both variants name the same three ranges and end with the sentinel 600; the unsorted one
        // puts the range at 500 before the one at 100.
        if (unsorted) w.u8(3).u16(3).u16(0).u8(0).u16(500).u8(2).u16(100).u8(1).u16(600);
        else w.u8(3).u16(3).u16(0).u8(0).u16(100).u8(1).u16(500).u8(2).u16(600);
        select = w.b;
    } else {
        select.push_back(0);
        // Format 0 spells out the same assignment as one byte per glyph.
        for (int g = 0; g < 600; ++g) select.push_back(g < 100 ? 0 : g < 500 ? 1 : 2);
    }
    // Font DICTs: Private (size, offset) each; the Private DICTs follow the FDArray.
    const size_t fd_len = cat({dict_int(0), dict_int(0), op(18)}).size();
    const size_t fd_array_len = cff_index({Buf(fd_len), Buf(fd_len), Buf(fd_len)}).size();
    uint32_t fd_select = uint32_t(base), fd_array = uint32_t(base + select.size());
    // The Private DICTs start right after the FDArray, whose length was measured from three blank
    // entries of the same size.
    uint32_t priv0 = uint32_t(fd_array + fd_array_len);
    std::vector<Buf> fds, privs;
    for (int k = 0; k < 3; ++k) {
        // The default widths 100, 200 and 300 identify which Font DICT was chosen.
        Buf priv = cat({dict_int(100 * (k + 1)), op(20)});
        // The three Private DICTs have equal lengths, so the k-th starts k lengths after the
        // first.
        fds.push_back(cat({dict_int(int32_t(priv.size())), dict_int(int32_t(priv0 + k * priv.size())), op(18)}));
        privs.push_back(priv);
    }
    // The order of the parts must match the offsets computed above.
    return cat({build(fd_select, fd_array), select, cff_index(fds), privs[0], privs[1], privs[2]});
}

TEST(CffParse, CidFontDictsBySelectRanges) {
    for (uint8_t format : {3, 0}) {
        Buf t = cid_table(format);
        auto f = CffFont::parse(t);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->is_cid);
        EXPECT_EQ(f->cid_count, 600);
        EXPECT_EQ(f->font_dict_for_glyph(0).default_width_x, 100) << int(format);
        // Glyphs 499 and 500 lie on either side of a range boundary.
        EXPECT_EQ(f->font_dict_for_glyph(499).default_width_x, 200) << int(format);
        EXPECT_EQ(f->font_dict_for_glyph(500).default_width_x, 300) << int(format);
        EXPECT_EQ(f->font_dict_for_glyph(600).default_width_x, 100) << int(format);  // at cid_count: fd 0
    }
    // Ranges out of order: the last range starting at or below the glyph decides.
    Buf t = cid_table(3, true);
    auto f = CffFont::parse(t);
    EXPECT_EQ(f->font_dict_for_glyph(200).default_width_x, 200);
    // Glyph 550 is past both 500 and 100; the range at 100 comes later in the table, so the answer
    // is Font DICT 1 and not 2.
    EXPECT_EQ(f->font_dict_for_glyph(550).default_width_x, 200);
    EXPECT_EQ(f->font_dict_for_glyph(50).default_width_x, 100);
}

// The Font DICTs read once by the parser, and FDSelect searched by halves where its
// ranges are ordered, give what reading the table again for the glyph gives: the
// hand-made tables in both formats, in and out of order and cut short, and every
// glyph of the installed CJK face.
TEST(CffParse, FontDictsReadOnceMatchThoseReadPerGlyph) {
    // Compares the fields read from the DICTs but not the parsed subroutine INDEX, which the next
    // test covers.
    auto same = [](const CffFontDict& a, const CffFontDict& b) {
        return std::equal(a.font_matrix, a.font_matrix + 4, b.font_matrix) && a.private_offset == b.private_offset &&
               a.private_size == b.private_size && a.local_subrs_offset == b.local_subrs_offset &&
               a.default_width_x == b.default_width_x && a.nominal_width_x == b.nominal_width_x;
    };
    // Counts the tables with ordered ranges, so the test fails if the search by halves was never
    // reached.
    size_t ordered = 0;
    for (uint8_t format : {3, 0})
        for (bool unsorted : {false, true}) {
            const Buf full = cid_table(format, unsorted);
            // Cutting from the end damages the Private DICTs first, and larger cuts reach the
            // parts before them.
            for (size_t cut : {full.size(), full.size() - 1, full.size() - 40, full.size() / 2}) {
                const Buf t(full.begin(), full.begin() + ptrdiff_t(cut));
                auto f = CffFont::parse(t);
                // A cut table may be refused outright, and then there is nothing to compare.
                if (!f) continue;
                ordered += f->fd_ranges_ordered;
                // Goes through glyphs 0 to 699 one by one, covering the range boundaries and the
                // CID count, then in steps of 251. The counter has 32 bits, so it can pass 0xFFFF
                // and end the loop.
                for (uint32_t g = 0; g <= 0xFFFF; g += g < 700 ? 1 : 251)
                    ASSERT_TRUE(same(f->font_dict_for_glyph(uint16_t(g)), f->read_font_dict_for_glyph(uint16_t(g))))
                        << "format " << int(format) << " unsorted " << unsorted << " cut " << cut << " glyph " << g;
            }
        }
    EXPECT_GT(ordered, 0u);

    const auto bytes = testfonts::read_file(testfonts::kNotoCjk);
    // The test fails rather than skips when the installed face cannot be read.
    ASSERT_FALSE(bytes.empty());
    const auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face && face->cff && face->cff->is_cid);
    // Makes sure that the comparison below exercises the ordered search on a real font.
    EXPECT_TRUE(face->cff->fd_ranges_ordered);
    for (uint32_t g = 0; g < face->glyph_count; ++g)
        ASSERT_TRUE(same(face->cff->font_dict_for_glyph(uint16_t(g)), face->cff->read_font_dict_for_glyph(uint16_t(g))))
            << "glyph " << g;
}

// The CharStrings and subroutine INDEXes read with the table and its dictionaries are
// those read again from their offsets: hand-made tables with and without local
// subroutines, whole and cut short (where an INDEX no longer lies within the data), and
// the installed CJK face with each of its Font DICTs.
TEST(CffParse, IndexesReadOnceMatchThoseReadFromTheirOffsets) {
    size_t checked = 0;
    // Reads each INDEX again from its recorded offset in the same bytes and expects what the
    // parser stored, including the case where neither reading finds one.
    auto check = [&](const CffFont& f, const std::string& what) {
        const BeView v{f.data};
        EXPECT_EQ(f.global_subrs, read_subrs(v, f.global_subrs_offset)) << what;
        // An offset of 0 stands for no CharStrings, so reading an INDEX from the table's first
        // byte has to be avoided.
        const auto charstrings = f.charstrings_offset == 0 ? std::nullopt : read_index(v, f.charstrings_offset);
        EXPECT_EQ(f.charstrings_index, charstrings) << what;
        // Local subroutines belong to a dictionary, so the top one and all Font DICTs are checked.
        std::vector<CffFontDict> dicts{f.top_dict};
        if (f.font_dicts) dicts.insert(dicts.end(), f.font_dicts->begin(), f.font_dicts->end());
        for (const CffFontDict& d : dicts) EXPECT_EQ(d.local_subrs, read_subrs(v, d.local_subrs_offset)) << what;
        ++checked;
    };
    CffParams with_subrs;
    for (int k = 0; k < 5; ++k) with_subrs.local_subrs.push_back(cat({n(k), n(0), rlineto, ret}));
    // With five subroutines the bias is 107, so -107 calls the first.
    with_subrs.charstrings = {cat({n(0), n(0), rmoveto, n(-107), callsubr, endchar}), endchar};
    CffParams without = with_subrs;
    without.local_subrs.clear();
    without.subrs_operator = false;
    size_t absent = 0;
    for (const Buf& full : {cff(with_subrs), cff(without), cid_table(3), cid_table(0, false)})
        for (size_t cut = full.size(); cut + 60 > full.size() && cut > 0; --cut) {
            const Buf t(full.begin(), full.begin() + ptrdiff_t(cut));
            if (auto f = CffFont::parse(t)) {
                check(*f, "cut " + std::to_string(cut) + " of " + std::to_string(full.size()));
                absent += !f->top_dict.local_subrs.index || !f->charstrings_index;
            }
        }
    EXPECT_GT(absent, 0u);

    const auto bytes = testfonts::read_file(testfonts::kNotoCjk);
    ASSERT_FALSE(bytes.empty());
    const auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face && face->cff && face->cff->font_dicts);
    check(*face->cff, "CJK face");
    EXPECT_TRUE(face->cff->global_subrs.index && face->cff->charstrings_index);
    // The four tables give at most 240 cuts, so this requires that a good part of them still
    // parsed.
    EXPECT_GT(checked, 100u);
}

TEST(CffParse, FontDictWithoutMatrixKeepsTheTopMatrix) {
    const Buf zero = {139};
    // An oblique Top DICT FontMatrix (c = 0.5 once normalised); the Font DICTs have none.
    Buf t = cid_table(3, false, cat({real("0.001"), zero, real("0.0005"), real("0.001"), zero, zero, op2(7)}));
    auto f = CffFont::parse(t);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->top_dict.font_matrix[2], 536870912);
    // One glyph from the range of each Font DICT.
    for (uint16_t glyph : {0, 200, 550}) {
        const CffFontDict d = f->font_dict_for_glyph(glyph);
        EXPECT_EQ(d.font_matrix[0], 1 << 30) << glyph;
        EXPECT_EQ(d.font_matrix[2], 536870912) << glyph;
        EXPECT_EQ(d.font_matrix[3], 1 << 30) << glyph;
    }
}

TEST(CffParse, RealsWithOnlyAValidPrefixReadZero) {
    // A real that breaks off or has a second point reads as 0 and not as its valid beginning:
    // 1.2.3 does not give 1.2. The last two cases are well formed.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"1e", 0}, {"1.2.3", 0}, {"2e-", 0}, {"1e2", 100}, {"1.5e1", 15}};
    for (const auto& c : cases) {
        CffParams s;
        s.charstrings = {endchar};
        // Differs from all expected values, so a second operator that was ignored would show up as
        // 77.
        s.default_width = 77;
        s.extra_private = cat({real(c.text), op(20)});  // defaultWidthX, after the builder's own
        Buf t = cff(s);
        auto f = CffFont::parse(t);
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->top_dict.default_width_x, c.value) << c.text;
    }
}

TEST(CffParse, StandardEncodingComponentsThroughTheCharset) {
    CffParams s;
    // Forty glyphs reach past SID 35, so both A and B have a glyph. Here the SID equals the glyph
    // index.
    for (int g = 0; g < 40; ++g) s.charstrings.push_back(cat({n(g), hmoveto, endchar}));
    Buf t = cff(s);
    auto f = CffFont::parse(t);
    auto a = f->standard_code_charstring(65);  // 'A', SID 34
    ASSERT_TRUE(a);
    EXPECT_EQ(a->first, 34);
    EXPECT_EQ(f->standard_code_charstring(200)->first, 0);  // SID 131 matches no glyph: glyph 0
    EXPECT_EQ(f->standard_code_charstring(10)->first, 0);   // no SID
    // With glyph 0 empty there is no component at all.
    s.charstrings[0].clear();
    Buf t2 = cff(s);
    auto g = CffFont::parse(t2);
    EXPECT_FALSE(g->standard_code_charstring(200).has_value());
    // Emptying glyph 0 leaves the codes that do have a glyph unaffected.
    EXPECT_EQ(g->standard_code_charstring(66)->first, 35);
}

TEST(Charstring, WidthAndContours) {
    CffParams s;
    // The advance is 500 plus the charstring's width operand when there is one, otherwise the
    // default 333; the two bases differ so that they cannot be confused.
    s.nominal_width = 500;
    s.default_width = 333;
    // Three operands before rmoveto make the first a width, so the advance is 500 + 50. The single
    // operand of the second glyph's hmoveto is only a move.
    s.charstrings = {cat({n(50), n(0), n(0), rmoveto, endchar}),
                     cat({n(20), hmoveto, n(10), n(10), rlineto, endchar}),
                     cat({n(0), n(0), rmoveto, n(100), n(0), n(0), n(100), rlineto, endchar})};
    auto a = outline_of(s, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(advance_of(*a), 550);
    // A contour of one point gets no closing point.
    EXPECT_EQ(contour_points(*a), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    auto b = outline_of(s, 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(advance_of(*b), 333);
    auto c = outline_of(s, 2);
    ASSERT_TRUE(c);
    // Drawn as (0,0) (100,0) (100,100), closed with a copy of the start, then reversed.
    EXPECT_EQ(contour_points(*c), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {100, 100}, {100, 0}, {0, 0}}));
    // Four contour points and the eight phantom points.
    EXPECT_EQ(c->point_count(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(c->on_curve.begin(), c->on_curve.begin() + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
    // A missing charstring: no contours, zero advance.
    auto missing = outline_of(s, 9);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->point_count(), 8u);
    EXPECT_EQ(advance_of(*missing), 0);
}

TEST(Charstring, SubroutineBiasAndNesting) {
    CffParams s;
    // Subroutine k draws a line k units to the right, so the x of the second point tells which one
    // ran.
    for (int k = 0; k < 200; ++k) s.local_subrs.push_back(cat({n(k), n(0), rlineto, ret}));
    auto call = [](int32_t number) { return cat({n(0), n(0), rmoveto, n(number), callsubr, endchar}); };
    // The bias for 200 subroutines is 107: operand 0 is entry 107, -107 is entry 0, -108 falls
    // before the first and 93 is entry 200, one past the last.
    s.charstrings = {call(0), call(-107), call(-108), call(93)};
    EXPECT_EQ(outline_of(s, 0)->orus_x[1], 107);
    EXPECT_EQ(outline_of(s, 1)->orus_x[1], 0);
    EXPECT_FALSE(outline_of(s, 2).has_value());
    EXPECT_FALSE(outline_of(s, 3).has_value());

    // The charstring itself takes one of the 64 levels, so a chain of 63 subroutines just fits.
    for (int chain : {63, 64}) {
        CffParams c;
        for (int k = 0; k < chain; ++k)
            c.local_subrs.push_back(k + 1 < chain ? cat({n(k + 1 - 107), callsubr, ret}) : cat({n(1), n(1), rlineto, ret}));
        c.charstrings = {cat({n(0), n(0), rmoveto, n(-107), callsubr, endchar})};
        EXPECT_EQ(outline_of(c, 0).has_value(), chain == 63) << chain;
    }
}

TEST(Charstring, ArithmeticAndStorage) {
    // Runs a program that ends in rlineto after a move to the origin and returns the line's end,
    // which shows the operands the program left on the stack.
    auto x_of = [](Buf program) {
        CffParams s;
        s.charstrings = {cat({n(0), n(0), rmoveto, program, endchar})};
        auto o = outline_of(s);
        EXPECT_TRUE(o);
        return o ? std::pair(o->orus_x[1], o->orus_y[1]) : std::pair(-1, -1);
    };
    using P2 = std::pair<int32_t, int32_t>;
    // The fractions must survive on the stack: cutting each quotient to 2 would give 4.
    EXPECT_EQ(x_of(cat({n(5), n(2), op2(12), n(5), n(2), op2(12), op2(10), n(0), rlineto})), P2(5, 0));  // 2.5 + 2.5
    // Division by zero gives the largest value, of which rlineto uses the integer part.
    EXPECT_EQ(x_of(cat({n(1), n(0), op2(12), n(0), rlineto})), P2(32767, 0));                          // 1 / 0
    EXPECT_EQ(x_of(cat({n(3), n(4), op2(3), n(0), rlineto})), P2(1, 0));                               // and
    EXPECT_EQ(x_of(cat({n(7), n(3), op2(20), n(3), op2(21), n(0), rlineto})), P2(7, 0));               // put, get
    // Since 1 is not greater than 2, the first of the two values is chosen.
    EXPECT_EQ(x_of(cat({n(10), n(20), n(1), n(2), op2(22), n(0), rlineto})), P2(10, 0));               // ifelse
    // Rolling three values by one turns 1 2 3 into 3 1 2, and drop removes the 2.
    EXPECT_EQ(x_of(cat({n(1), n(2), n(3), n(3), n(1), op2(30), op2(18), rlineto})), P2(3, 1));         // roll, drop
    // Index 1 copies the 5 from below the 6; dropping the copy shows that the values underneath
    // are untouched.
    EXPECT_EQ(x_of(cat({n(5), n(6), n(1), op2(29), op2(18), rlineto})), P2(5, 6));                     // index
    EXPECT_EQ(x_of(cat({n(-9), op2(9), n(4), op2(14), rlineto})), P2(9, -4));                          // abs, neg
    EXPECT_EQ(x_of(cat({n(16), op2(26), n(3), n(2), op2(24), rlineto})), P2(4, 6));                    // sqrt, mul
    EXPECT_EQ(x_of(cat({n(2), n(8), op2(28), op2(11), n(0), rlineto})), P2(6, 0));                     // exch, sub
}

TEST(Charstring, FlexBecomesALineBelowItsThreshold) {
    // 0.1 pixel per font unit: a join 4 units from the chord is 0.4 pixel, 5 units 0.5.
    const int32_t tenth = 6554;
    // Counts the contour points, which tells a line from a pair of curves.
    auto points = [&](Buf flex) {
        CffParams s;
        s.charstrings = {cat({n(0), n(0), rmoveto, flex, endchar})};
        auto o = outline_of(s, 0, tenth);
        EXPECT_TRUE(o);
        return o ? o->point_count() - 8 : 0;
    };
    // In these builders d is the height of the join above the chord, and the flex ends on the
    // height it started from.
    auto hflex = [&](int d) { return cat({n(10), n(10), n(d), n(10), n(10), n(10), n(10), op2(34)}); };
    // The last operand is the flex's own threshold in hundredths of a pixel, so 50 matches the
    // half pixel of the other three.
    auto flex = [&](int d, int fd) {
        return cat({n(10), n(0), n(10), n(d), n(10), n(0), n(10), n(0), n(10), n(-d), n(10), n(0), n(fd), op2(35)});
    };
    auto hflex1 = [&](int d) { return cat({n(10), n(d), n(10), n(0), n(10), n(10), n(10), n(-d), n(10), op2(36)}); };
    // The first five pairs move 50 units in x and 0 in y, so the last operand is taken as
    // horizontal.
    auto flex1 = [&](int d) { return cat({n(10), n(0), n(10), n(d), n(10), n(0), n(10), n(0), n(10), n(-d), n(10), op2(37)}); };
    // Line: move, end point, closing point. Curves: move, six points, closing point.
    EXPECT_EQ(points(hflex(4)), 3u);
    // 5 times 6554 is 32770, just above the half pixel of 32768; 4 times gives 26216.
    EXPECT_EQ(points(hflex(5)), 8u);
    EXPECT_EQ(points(flex(4, 50)), 3u);
    EXPECT_EQ(points(flex(5, 50)), 8u);
    // A threshold of 0 is met even by a depth of 0, so the flat flex stays as curves.
    EXPECT_EQ(points(flex(0, 0)), 8u);
    EXPECT_EQ(points(hflex1(4)), 3u);
    EXPECT_EQ(points(hflex1(5)), 8u);
    EXPECT_EQ(points(flex1(4)), 3u);
    EXPECT_EQ(points(flex1(5)), 8u);
}

TEST(Charstring, AccentedCharacters) {
    CffParams s;
    s.nominal_width = 0;
    for (int g = 0; g < 40; ++g) s.charstrings.push_back(cat({n(g), hmoveto, endchar}));
    // Codes that match no glyph fall back to glyph 0; emptying it makes them yield no component.
    s.charstrings[0].clear();
    s.charstrings[34] = cat({n(30), n(0), n(0), rmoveto, n(10), n(0), rlineto, endchar});   // 'A'
    s.charstrings[35] = cat({n(0), n(0), rmoveto, n(0), n(5), rlineto, endchar});           // 'B'
    // Glyph 40 has four operands: an offset of (0, 0), base code 65 and accent code 200, for which
    // there is no component.
    s.charstrings.push_back(cat({n(0), n(0), n(65), n(200), endchar}));                    // no accent glyph
    s.charstrings.push_back(cat({n(77), n(100), n(50), n(65), n(66), endchar}));           // width 77, accent at (100, 50)
    auto alone = outline_of(s, 40);
    ASSERT_TRUE(alone);
    // Without a width on the endchar, the base's own width of 30 stands.
    EXPECT_EQ(advance_of(*alone), 30);
    EXPECT_EQ(alone->contour_count(), 1u);
    auto both = outline_of(s, 41);
    ASSERT_TRUE(both);
    // The width on the endchar replaces that of either component.
    EXPECT_EQ(advance_of(*both), 77);
    ASSERT_EQ(both->contour_count(), 2u);
    // The accent's contour begins where its origin was placed, and reversing a closed contour
    // keeps the start first.
    size_t second = both->contour_starts[1];
    EXPECT_EQ(both->orus_x[second], 100);
    EXPECT_EQ(both->orus_y[second], 50);
}

TEST(Charstring, MalformedCharstringsFail) {
    Buf overflow;
    // One number more than the 48 the stack holds.
    for (int i = 0; i < 49; ++i) overflow.push_back(139);
    CffParams s;
    // In order: too many numbers, a 16-bit number cut short, rmoveto with one operand, a lone
    // escape byte, callsubr on an empty stack, add with one operand, flex with three, and a 32-bit
    // number cut short.
    s.charstrings = {overflow, Buf{28, 0}, cat({n(1), rmoveto}), Buf{12}, callsubr, cat({n(1), op2(10)}),
                     cat({n(1), n(2), n(3), op2(35)}), Buf{255, 0, 0}};
    for (uint16_t g = 0; g < s.charstrings.size(); ++g) EXPECT_FALSE(outline_of(s, g).has_value()) << g;
    // Operators whose operands do not fill their pattern use what is there, nothing stale.
    CffParams partial;
    // The line takes 5 and 6 and ignores the 7, leaving the move, the line's end and the closing
    // point.
    partial.charstrings = {cat({n(0), n(0), rmoveto, n(5), n(6), n(7), rlineto, endchar})};
    auto o = outline_of(partial);
    ASSERT_TRUE(o);
    EXPECT_EQ(contour_points(*o).size(), 3u);
}

TEST(Charstring, SubroutinesThatCallEachOtherRunOutOfBudget) {
    // Each subroutine calls the next one twice: 2^60 calls without a budget.
    CffParams s;
    // Below the depth limit of 64, so that only the operation budget can stop the run.
    const int levels = 60;
    for (int k = 0; k < levels; ++k)
        s.local_subrs.push_back(k + 1 < levels ? cat({n(k + 1 - 107), callsubr, n(k + 1 - 107), callsubr, ret}) : ret);
    s.charstrings = {cat({n(-107), callsubr, endchar})};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(outline_of(s).has_value());
    // The bound is generous; it is there to tell a budgeted run from one that would practically
    // not end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A random program for the loop against the plain interpreter: operators of every kind
// with operands of every encoding, mostly as many as their patterns take, calls into the
// subroutine ranges and just outside them, hint masks, endings and stray bytes.
Buf random_program(std::mt19937& rng, int local_count, int global_count, bool subroutine) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Buf out;
    auto number = [&] {
        // Half the numbers fit in one byte, most others in two, and the rest span 16 bits. A
        // quarter of the last kind become raw 16.16 values, which brings fractions into the
        // operands.
        const int kind = pick(0, 9);
        const int32_t v = kind < 5 ? pick(-107, 107) : kind < 8 ? pick(-1131, 1131) : pick(-32768, 32767);
        if (kind == 9 && pick(0, 3) == 0) {
            const uint32_t fixed = uint32_t(rng());
            out.insert(out.end(), {255, uint8_t(fixed >> 24), uint8_t(fixed >> 16), uint8_t(fixed >> 8), uint8_t(fixed)});
        } else if (v >= -107 && v <= 107 && kind != 9) {
            out.push_back(uint8_t(v + 139));
        } else if (v >= 108 && v <= 1131 && kind != 9) {
            // The inverse of the two-byte decoding: 1131 gives 250 255, and the negative branch
            // below gives 254 255 for -1131.
            out.insert(out.end(), {uint8_t(247 + ((v - 108) >> 8)), uint8_t((v - 108) & 0xFF)});
        } else if (v >= -1131 && v <= -108 && kind != 9) {
            out.insert(out.end(), {uint8_t(251 + ((-v - 108) >> 8)), uint8_t((-v - 108) & 0xFF)});
        } else {
            const Buf b = n(v);
            out.insert(out.end(), b.begin(), b.end());
        }
    };
    auto numbers = [&](int k) {
        for (int i = 0; i < k; ++i) number();
    };
    const int steps = pick(1, 40);
    for (int step = 0; step < steps; ++step) {
        const int kind = pick(0, 19);
        if (kind < 7) {  // drawing operators with their patterns' operand counts, or any
            static const uint8_t ops[] = {5, 6, 7, 8, 24, 25, 26, 27, 30, 31, 21, 22, 4};
            const uint8_t o = ops[pick(0, 12)];
            // A quarter of the drawing operators keep this arbitrary count, so missing and surplus
            // operands are tried too.
            int k = pick(0, 14);
            if (pick(0, 3) != 0) {
                const int m = pick(1, 4);
                // Operand counts follow the operators' patterns, with an optional extra operand
                // where a width or an odd leading value is possible.
                k = o == 5 ? 2 * m : o == 8 ? 6 * m : o == 24 ? 6 * m + 2 : o == 25 ? 2 * m + 6
                  : o == 21 ? 2 + pick(0, 1) : o == 22 || o == 4 ? 1 + pick(0, 1) : 4 * m + pick(0, 1);
            }
            numbers(k);
            out.push_back(o);
        } else if (kind < 9) {  // stems, then a mask of their bytes or of a few more
            // An even number of operands, with an extra one half of the time that may be read as a
            // width.
            numbers(2 * pick(0, 6) + pick(0, 1));
            out.push_back(uint8_t(std::array<int, 4>{1, 18, 3, 23}[size_t(pick(0, 3))]));
            if (pick(0, 1)) {
                numbers(pick(0, 3));
                out.push_back(uint8_t(pick(19, 20)));
                // The number of mask bytes is not tied to the number of stems, so the mask may
                // swallow following operators or leave bytes to be run as operators.
                for (int b = pick(0, 3); b > 0; --b) out.push_back(uint8_t(rng()));
            }
        } else if (kind < 12) {  // calls, in range or near it
            const bool global = pick(0, 1) == 1;
            const int count = global ? global_count : local_count;
            // With a bias of 107 this names subroutine 0 up to count + 2, so up to three numbers
            // miss. The cap of 104 keeps the operand negative and within one byte.
            out.push_back(uint8_t(pick(-107, std::min(count, 104) - 107 + 2) + 139));
            out.push_back(global ? 29 : 10);
        } else if (kind < 15) {  // arithmetic and storage
            // Includes two codes that the plain interpreter does not implement, 23 and 0, which
            // must leave the stack as it is.
            static const uint8_t escapes[] = {3, 4, 5, 9, 10, 11, 12, 14, 15, 18, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 0};
            numbers(pick(0, 5));
            out.insert(out.end(), {12, escapes[pick(0, 20)]});
        } else if (kind < 16) {  // flexes
            const int which = pick(34, 37);
            numbers(which == 34 ? 7 : which == 35 ? 13 : which == 36 ? 9 : 11);
            out.insert(out.end(), {12, uint8_t(which)});
        } else if (kind < 17) {
            if (subroutine) out.push_back(11);
            else numbers(pick(0, 1));
        } else if (kind < 18) {  // an ending, an accented character among them
            // A third of the endings get two or three numbers and two character codes, the four or
            // five operands of an accented character.
            if (pick(0, 2) == 0) {
                numbers(pick(0, 1) + 2);  // the width, then the accent's place
                out.push_back(uint8_t(pick(32, 107) + 139));  // base and accent codes
                out.push_back(uint8_t(pick(32, 107) + 139));
            }
            out.push_back(14);
        } else {
            // Any byte at all, so it may also start a number or an escape that takes in the bytes
            // after it.
            out.push_back(uint8_t(rng()));
        }
    }
    // Dropping the last byte can leave a number or a two-byte operator incomplete.
    if (pick(0, 9) == 0 && !out.empty()) out.pop_back();  // cut short
    return out;
}

TEST(Charstring, LoopMatchesThePlainInterpreterOnRandomCharstrings) {
    // A fixed seed keeps a failure repeatable with the same standard library.
    std::mt19937 rng(20261219);
    size_t loaded = 0, failed = 0;
    // Shared by all glyphs, including those after a failed load, so anything left over from an
    // earlier glyph would show against the fresh plain outline.
    GlyphOutline reused;
    for (int font = 0; font < 120; ++font) {
        CffParams s;
        s.nominal_width = int32_t(rng() % 600);
        s.default_width = int32_t(rng() % 600);
        // A third of the fonts have a skewed matrix, which takes both interpreters off the
        // identity shortcut.
        if (font % 3 == 1) s.extra_top = cat({real("0.002"), real("0.0003"), real("-0.0004"), real("0.001"), n(0), n(0), op2(7)});
        const int local_count = int(rng() % 12), global_count = int(rng() % 12);
        // Subroutines may call themselves and each other; such loops end at the depth limit or the
        // budget, and both interpreters have to agree on the failure.
        for (int k = 0; k < local_count; ++k) s.local_subrs.push_back(random_program(rng, local_count, global_count, true));
        for (int k = 0; k < global_count; ++k) s.global_subrs.push_back(random_program(rng, local_count, global_count, true));
        for (int g = 0; g < 60; ++g) s.charstrings.push_back(random_program(rng, local_count, global_count, false));
        const Buf table = cff(s);
        const auto parsed = CffFont::parse(table);
        ASSERT_TRUE(parsed.has_value());
        for (uint16_t g = 0; g < 60; ++g) {
            // Scales of 1, 0.1 and 16 pixels per unit, so that flexes fall on both sides of their
            // thresholds.
            const int32_t scale = std::array<int32_t, 3>{65536, 6554, 1 << 20}[g % 3];
            GlyphOutline plain;
            const bool plain_ok = plain_cff::load_outline(*parsed, g, scale, plain);
            const bool ok = parsed->load_outline(g, scale, reused);
            ASSERT_EQ(ok, plain_ok) << font << " " << g;
            // After a failure only the result is compared, since the plain outline is left partly
            // filled.
            if (!ok) {
                ++failed;
                continue;
            }
            ++loaded;
            ASSERT_EQ(reused.orus_x, plain.orus_x) << font << " " << g;
            ASSERT_EQ(reused.orus_y, plain.orus_y) << font << " " << g;
            ASSERT_EQ(reused.on_curve, plain.on_curve) << font << " " << g;
            ASSERT_EQ(reused.contour_starts, plain.contour_starts) << font << " " << g;
            ASSERT_EQ(reused.contour_ends, plain.contour_ends) << font << " " << g;
            ASSERT_EQ(reused.touch, plain.touch) << font << " " << g;
        }
    }
    // Both kinds are common enough to be compared.
    EXPECT_GT(loaded, 1000u);
    // Out of 7200 glyphs, each outcome must occur more than 1000 times, so a change to the
    // generator that makes nearly all programs fail or pass is noticed.
    EXPECT_GT(failed, 1000u);
}

TEST(CffEdges, LinesConicsAndCubics) {
    GlyphOutline o;
    // Fills the scaled coordinates directly, so no font or size is involved.
    auto add = [&](int32_t x, int32_t y, bool on) {
        o.cur_x.push_back(x);
        o.cur_y.push_back(y);
        o.on_curve.push_back(on);
    };
    // Two off-curve points between on-curve ones make a cubic, a single one a conic.
    add(0, 0, true), add(64, 64, false), add(128, 64, false), add(192, 0, true);  // cubic
    add(0, 0, true), add(64, 64, false), add(128, 0, true);                        // conic
    // The eight phantom points, which belong to no contour.
    for (int i = 0; i < 8; ++i) add(0, 0, false);
    o.orus_x = o.cur_x;
    o.contour_starts = {0, 4};
    o.contour_ends = {3, 6};
    EdgeList e = build_cff_edges(o);
    EXPECT_EQ(e.tags, (std::vector<uint8_t>{0x80, 3, 0, 2}));
    // The shift by 10 takes 26.6 pixels to 16.16: 192 is 3 pixels and becomes 3 * 65536.
    EXPECT_EQ(e.xs[3], 192 << 10);
    // The height of the control points, not of the curves, which peak lower: the cubic reaches 48
    // and the conic 32.
    EXPECT_EQ(e.y_max, 64 << 10);
    GlyphOutline small;
    // Ten points but no contours, so no edges are expected.
    small.orus_x.assign(10, 0);
    EXPECT_TRUE(build_cff_edges(small).tags.empty());
}

TEST(UnitVector, AxesAndDiagonals) {
    using V = std::pair<int32_t, int32_t>;
    // On an axis the result is exactly 1.0 in 16.16, whatever the length.
    EXPECT_EQ(unit_vector(5, 0), V(65536, 0));
    EXPECT_EQ(unit_vector(-3, 0), V(-65536, 0));
    EXPECT_EQ(unit_vector(0, -2), V(0, -65536));
    // 3/5 and -4/5 in 16.16 are 39321.6 and -52428.8, rounded to the nearest unit.
    EXPECT_EQ(unit_vector(3, -4), V(39322, -52429));
}

TEST(CffPipeline, OriginRoundedAdvanceKept) {
    CffParams s;
    s.nominal_width = 0;
    s.charstrings = {cat({n(0), hmoveto, endchar}),
                     cat({n(520), n(0), n(0), rmoveto, n(500), n(0), n(0), n(500), n(-500), n(0), rlineto, endchar})};
    auto face = parse_kept(cff_font(cff(s), 2));
    ASSERT_TRUE(face);
    ASSERT_FALSE(face->is_truetype());
    SizeInstance inst = face->new_size_instance(10);
    EXPECT_FALSE(inst.hinting.has_value());
    EXPECT_EQ(inst.auto_hint_state.outline_kind_code, 7);
    auto o = inst.load_outline(*face, 1);
    ASSERT_TRUE(o);
    // Index of the first phantom point, the glyph's origin; the next one holds the advance.
    size_t p0 = o->point_count() - 8;
    // In 26.6, 5.2 pixels are 332.8, stored as 333; rounding to whole pixels would give 320.
    EXPECT_EQ(o->cur_x[p0 + 1] - o->cur_x[p0], 333);  // 5.2 pixels, not rounded
    auto b = inst.render_glyph(*face, 1, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 5);
    EXPECT_EQ(b->height, 5);
    // The square's edges fall on pixel boundaries, so all 25 pixels are fully covered.
    EXPECT_EQ(b->coverage, std::vector<uint8_t>(25, 255));
}

}  // namespace
}  // namespace ostrel::itype
