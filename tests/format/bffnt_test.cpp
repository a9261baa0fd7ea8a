/*
 * Builds fonts in memory, parses them and compares the result with values worked out by hand. Each
 * test starts from one description with a valid sheet, sets its widths or code maps and has the
 * writer turn it into bytes. The parser then joins three things: a code map gives a glyph index,
 * the index gives a cell of the sheet, and the width sections give the metrics. Where a test needs
 * a damaged or shortened file, it patches the finished bytes, mostly at offsets the writer reports
 * in a layout.
 */
#include <functional>

#include <gtest/gtest.h>

#include "format/bffnt.hpp"
#include "testing/bffnt_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/byte_writer.hpp"

namespace ostrel::format {
namespace {

using testing::BffntLayout;
using testing::BffntMap;
using testing::BffntWriterFont;
using testing::ByteWriter;
using testing::BffntWidths;
using testing::write_bffnt;

// The parser rejects a font whose sheet is not a BNTX file, so even tests about widths or maps
// alone need this one.
BffntWriterFont base_font() {
    BffntWriterFont s;
    s.sheet = testing::small_font_sheet();
    return s;
}

// Method 0 counts up from the given index: with first 0x3040 and index 20, code 0x3042 gets index
// 22.
BffntMap direct(uint32_t first, uint32_t last, uint16_t index) {
    BffntMap m;
    m.first = first, m.last = last, m.method = 0, m.direct_index = index;
    return m;
}


TEST(Bffnt, RoundTripsMetricsSheetWidthsAndEveryMappingKind) {
    BffntWriterFont s = base_font();
    s.height = 31, s.width = 25, s.ascent = 23, s.line_feed = -7, s.baseline = 21;
    s.cell_width = 20, s.cell_height = 26, s.cells_per_row = 3;
    s.alternate = 4;
    // The two sections cover indices 0 to 2 and 4 to 5; index 3 has no widths, and 6 lies above
    // them all.
    s.widths = {BffntWidths{0, 2, {{-1, 10, 12}, {0, 11, 13}, {2, 12, 14}}}, BffntWidths{4, 5, {{-3, 15, 16}, {1, 1, 1}}}};
    BffntMap table;
    // Method 1 holds one index per code of the range, and 0xFFFF marks a code without a glyph.
    table.first = 0x3041, table.last = 0x3043, table.method = 1, table.table = {1, 0xFFFF, 6};
    BffntMap scan;
    // A scan lists pairs of code and index and takes no notice of first and last, both 0 here. Its
    // 0xFFFF pair for 0x20 adds no glyph.
    scan.first = 0, scan.last = 0, scan.method = 2, scan.scan = {{0x4E00, 5}, {0x20, 0xFFFF}, {0x41, 2}};
    s.maps = {direct(0x20, 0x21, 0), table, scan};

    auto font = parse_bffnt(write_bffnt(s));
    ASSERT_TRUE(font) << font.error().chain();
    EXPECT_EQ(font->height, 31);
    EXPECT_EQ(font->width, 25);
    EXPECT_EQ(font->ascent, 23);
    EXPECT_EQ(font->line_feed, -7);
    EXPECT_EQ(font->baseline, 21);
    EXPECT_EQ(font->cell_width, 20);
    EXPECT_EQ(font->cell_height, 26);
    auto sheet = parse_bntx(s.sheet);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(font->sheet.name, "sheet");
    EXPECT_EQ(font->sheet.data, (*sheet)[0].data);

    // Index g: column g % 3 at x = column * 21 + 1, row g / 3 at y = row * 27 + 1.
    const std::vector<BffntGlyph> want = {
        {0x20, 1, 1, -1, 10, 12},   {0x21, 22, 1, 0, 11, 13},   {0x3041, 22, 1, 0, 11, 13},
        {0x3043, 1, 55, 0, 20, 20},  // index 6: past the width table, cell width for both
        {0x4E00, 43, 28, 1, 1, 1},  {0x41, 43, 1, 2, 12, 14},
    };
    // Order counts here: glyphs follow the sections, and within the scan its pairs, so 0x4E00
    // comes before 0x41.
    EXPECT_EQ(font->glyphs, want);
    // Index 4 lies in the second width section.
    ASSERT_TRUE(font->alternate);
    EXPECT_EQ(*font->alternate, (BffntCell{22, 28, -3, 15, 16}));
    EXPECT_EQ(font->glyph(0x41), want[5]);
    EXPECT_FALSE(font->glyph(0x3042));  // table entry 0xFFFF
    // The lookup uses the whole code; cut to 16 bits, this one would wrongly find 0x20.
    EXPECT_FALSE(font->glyph(0x20 + 0x10000));
}

TEST(Bffnt, DirectMappingPlacesCells) {
    BffntWriterFont s = base_font();
    s.maps = {direct(0x20, 0x7E, 0)};
    auto font = parse_bffnt(write_bffnt(s));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphs.size(), 0x7Fu - 0x20);
    auto g = font->glyph(0x41);
    ASSERT_TRUE(g);
    // The index is 0x41 - 0x20 = 33, which at ten cells a row is column 3, row 3. Cells of 24 by
    // 28 with one pixel between them give 3 * 25 + 1 = 76 and 3 * 29 + 1 = 88.
    EXPECT_EQ(g->cell_x, 76u);
    EXPECT_EQ(g->cell_y, 88u);
    // Without any width section, the cell width stands in.
    EXPECT_EQ(g->glyph_width, 24);
    EXPECT_FALSE(font->alternate);
}

TEST(Bffnt, WidthsAboveTheTableAndInItsGaps) {
    BffntWriterFont s = base_font();
    // The highest index covered is 5, and that decides the fallback: uncovered indices below it
    // get zeros, those above it the cell width.
    s.widths = {BffntWidths{0, 0, {{1, 2, 3}}}, BffntWidths{5, 5, {{4, 5, 6}}}};
    s.maps = {direct(0x100, 0x107, 0)};
    auto font = parse_bffnt(write_bffnt(s));
    ASSERT_TRUE(font);
    auto widths = [&](uint32_t code) {
        auto g = font->glyph(code);
        return std::array<int, 3>{g->left, g->glyph_width, g->char_width};
    };
    EXPECT_EQ(widths(0x100), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(widths(0x103), (std::array<int, 3>{0, 0, 0}));  // below the last index, no section
    EXPECT_EQ(widths(0x105), (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(widths(0x106), (std::array<int, 3>{0, 24, 24}));  // above the last index
}

TEST(Bffnt, LaterWidthSectionsOverrideEarlierOnes) {
    BffntWriterFont s = base_font();
    // Both sections cover index 1, and the one read later replaces its widths.
    s.widths = {BffntWidths{0, 1, {{1, 1, 1}, {2, 2, 2}}}, BffntWidths{1, 1, {{9, 9, 9}}},
                BffntWidths{3, 2, {}}};  // an empty section (first = last + 1) is allowed
    s.maps = {direct(0, 1, 0)};
    auto font = parse_bffnt(write_bffnt(s));
    ASSERT_TRUE(font) << font.error().chain();
    EXPECT_EQ(font->glyph(0)->left, 1);
    EXPECT_EQ(font->glyph(1)->left, 9);
}

TEST(Bffnt, EarlierMappingSectionWinsAndChainsEnd) {
    BffntWriterFont s = base_font();
    BffntMap scan;
    scan.method = 7;  // any method above 1 is a scan
    scan.scan = {{0x3042, 9}};
    s.maps = {direct(0x3040, 0x3044, 20), scan};
    auto font = parse_bffnt(write_bffnt(s));
    ASSERT_TRUE(font);
    // Five direct codes and one scanned: the second 0x3042 stays in the list, but the lookup
    // returns the first match.
    EXPECT_EQ(font->glyphs.size(), 6u);
    EXPECT_EQ(font->glyph(0x3042)->cell_x, 2u * 25 + 1);  // index 22, not 9

    // A first section whose link is 0 maps only its own codes.
    BffntLayout layout;
    auto file = write_bffnt(s, &layout);
    // The scan section's bytes remain in the file, but with the link cleared nothing leads to
    // them.
    ByteWriter(file).u32_at(layout.map_data[0] + 12, 0);
    font = parse_bffnt(file);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphs.size(), 5u);

    // No map at all.
    ByteWriter(file).u32_at(layout.finf + 0x1C, 0);
    font = parse_bffnt(file);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->glyphs.empty());

    // A range whose last code is below its first maps nothing.
    s.maps = {direct(0x50, 0x40, 0)};
    font = parse_bffnt(write_bffnt(s));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->glyphs.empty());
}

TEST(Bffnt, ErrorTexts) {
    BffntWriterFont s = base_font();
    s.widths = {BffntWidths{0, 1, {{0, 1, 2}, {0, 1, 2}}}};
    BffntMap table;
    table.first = 0, table.last = 1, table.method = 1, table.table = {0, 1};
    BffntMap scan;
    scan.method = 2, scan.scan = {{5, 1}};
    s.maps = {table, scan};
    BffntLayout l;
    const auto good = write_bffnt(s, &l);
    // The undamaged file has to parse, or a failure below would not prove that its damage was the
    // cause.
    ASSERT_TRUE(parse_bffnt(good));

    struct Case {
        const char* name;
        // Gets the whole file and may resize it as well as patch it.
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* error;
    };
    // Some cases depend on which check comes first. Five bytes end inside the byte order mark, so
    // the file is not recognised; seven hold it whole and count as truncated. A width section
    // starting at 3 with last index 1 is backwards, since an empty one may start at 2 at most. The
    // oversized direct map must first switch the section from method 1 to 0, because a table of
    // that length is reported as truncated.
    const Case cases[] = {
        {"big-endian", [](auto& f) { f[4] = 0xFE, f[5] = 0xFF; }, "not a little-endian BFFNT"},
        {"no magic", [](auto& f) { f[0] = 'X'; }, "not a little-endian BFFNT"},
        {"five bytes", [](auto& f) { f.resize(5); }, "not a little-endian BFFNT"},
        {"seven bytes", [](auto& f) { f.resize(7); }, "bffnt truncated"},
        {"no FINF", [](auto& f) { f[0x14] = 'X'; }, "BFFNT: no FINF"},
        {"FINF past the end", [](auto& f) { ByteWriter(f).u16_at(6, 0xFFF0); }, "BFFNT: no FINF"},
        {"short FINF", [](auto& f) { f.resize(0x14 + 31); }, "bffnt truncated"},
        {"TGLP past the end", [](auto& f) { ByteWriter(f).u32_at(0x14 + 0x14, uint32_t(f.size())); }, "bffnt truncated"},
        {"two sheets", [&](auto& f) { f[l.tglp_data + 2] = 2; }, "BFFNT: 2 sheets"},
        {"no cells per row", [&](auto& f) { ByteWriter(f).u16_at(l.tglp_data + 12, 0); }, "BFFNT: no cells per row"},
        {"sheet past the end", [&](auto& f) { ByteWriter(f).u32_at(l.tglp_data + 20, uint32_t(f.size() + 1)); },
         "bffnt truncated"},
        {"sheet not BNTX", [&](auto& f) { f[l.sheet] = 'X'; }, "not a BNTX file"},
        {"empty sheet", [&](auto& f) { ByteWriter(f).u32_at(l.sheet + 0x24, 0); }, "BFFNT: empty sheet"},
        {"width entries past the end", [&](auto& f) { ByteWriter(f).u16_at(l.widths_data[0] + 2, 0xFFFE); }, "bffnt truncated"},
        {"width section backwards", [&](auto& f) { ByteWriter(f).u16_at(l.widths_data[0], 3); }, "BFFNT: bad width section"},
        {"width chain loops", [&](auto& f) { ByteWriter(f).u32_at(l.widths_data[0] + 4, uint32_t(l.widths_data[0])); },
         "BFFNT: section chain loops"},
        {"width link past the end", [&](auto& f) { ByteWriter(f).u32_at(l.widths_data[0] + 4, uint32_t(f.size() - 2)); },
         "bffnt truncated"},
        {"map table past the end", [&](auto& f) { ByteWriter(f).u32_at(l.map_data[0] + 4, 0x7FFFFFFF); }, "bffnt truncated"},
        {"scan entries past the end", [&](auto& f) { ByteWriter(f).u32_at(l.map_data[1] + 16, 0x10000000); },
         "bffnt truncated"},
        {"map chain loops", [&](auto& f) { ByteWriter(f).u32_at(l.map_data[1] + 12, uint32_t(l.map_data[0])); },
         "BFFNT: section chain loops"},
        {"direct map too large",
         [&](auto& f) { ByteWriter(f).u16_at(l.map_data[0] + 8, 0), ByteWriter(f).u32_at(l.map_data[0] + 4, 0xFFFFFFFF); },
         "BFFNT: glyph map too large"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps damages from adding up and the layout's offsets valid.
        auto file = good;
        c.damage(file);
        auto r = parse_bffnt(file);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().chain(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace ostrel::format
