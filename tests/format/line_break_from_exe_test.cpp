/*
 * Checks that the line break tables are read from an executable bundle at the addresses listed for
 * its build. Generated tables are placed in segments, written out under a build id and read back
 * through one shared helper. One test covers the layout of both tables for three builds; the other
 * covers absent, short and split tables and an unknown build id.
 */
#include <gtest/gtest.h>

#include "format/exe_bundle.hpp"
#include "linebreak/line_break_tables.hpp"
#include "testing/exe_bundle_writer.hpp"

namespace ostrel {
namespace {

using format::ExeBundle;
using testing::BundleSegmentParams;

// A bundle that cannot be parsed is recorded as a failure here, so the returned Result concerns
// only the reading of the tables.
Result<LineBreakTables> tables_from(const std::array<uint8_t, 32>& id, const std::vector<BundleSegmentParams>& segs) {
    auto bundle = format::read_exe_table_bundle(testing::write_exe_bundle_raw(id, segs));
    EXPECT_TRUE(bundle);
    return format::read_line_break_tables(*bundle);
}

TEST(LineBreakFromExe, ReadsBothTablesAtTheBuildsAddresses) {
    for (unsigned build = 0; build < 3; ++build) {
        const auto& kb = format::known_builds()[build];
        auto classes = testing::generated_line_break_classes();
        // Entries take four bytes with the extent in byte 2. Entry 1985 starts at 32 x 1985 =
        // 63520, so it must end at 63775.
        classes[4 * 1985 + 2] = 255;  // last entry: extent 255
        // Both tables inside one larger segment, at offsets.
        std::vector<uint8_t> around(16, 0xAB);
        around.insert(around.end(), classes.begin(), classes.end());
        // The segment begins 16 bytes below the table's address, matching the filler, so a reader
        // that started at the segment's first byte would get 0xAB values.
        const auto t = tables_from(testing::known_build_id(build),
                                   {{kb.line_break_classes - 16, around},
                                    {kb.line_break_pairs, testing::generated_line_break_pairs()}});
        ASSERT_TRUE(t) << t.error().chain();
        ASSERT_EQ(t->ranges().size(), 1986u);
        EXPECT_EQ(t->ranges()[1].first, 32u);
        EXPECT_EQ(t->ranges()[1].last, 47u);
        EXPECT_EQ(t->ranges()[29].cls, 29);
        EXPECT_EQ(t->ranges()[1985].first, 32u * 1985);
        EXPECT_EQ(t->ranges()[1985].last, 32u * 1985 + 255);  // first + extent, no 16-bit wrap
        ASSERT_EQ(t->pairs().size(), 900u);
        // The pairs form a flat 30 x 30 grid: cell (1, 1) is index 31, and the last cell, index
        // 899, holds 87 % 4 = 3.
        EXPECT_EQ(t->pairs()[1 * 30 + 1], 3u);
        EXPECT_EQ(t->pairs()[29 * 30 + 29], (29u + 58u) % 4);
    }
}

TEST(LineBreakFromExe, Errors) {
    const auto& kb = format::known_builds()[1];
    const auto id = testing::known_build_id(1);
    auto classes = testing::generated_line_break_classes();
    auto pairs = testing::generated_line_break_pairs();
    std::vector<uint8_t> short_classes(classes.begin(), classes.end() - 1);
    std::vector<uint8_t> short_pairs(pairs.begin(), pairs.end() - 1);
    // With no segments the error names the classes, so that table is checked first. In the last
    // case every pair byte is present at consecutive addresses, yet reading fails, because a table
    // must lie within one segment.
    struct Case {
        std::vector<BundleSegmentParams> segs;
        const char* error;
    } cases[] = {
        {{}, "line break classes"},
        {{{kb.line_break_classes, short_classes}, {kb.line_break_pairs, pairs}}, "line break classes"},
        {{{kb.line_break_classes, classes}}, "line break pairs"},
        {{{kb.line_break_classes, classes}, {kb.line_break_pairs, short_pairs}}, "line break pairs"},
        // the pair table straddling two adjacent segments
        {{{kb.line_break_classes, classes},
          {kb.line_break_pairs, std::vector<uint8_t>(pairs.begin(), pairs.begin() + 100)},
          {kb.line_break_pairs + 100, std::vector<uint8_t>(pairs.begin() + 100, pairs.end())}},
         "line break pairs"},
    };
    for (const auto& c : cases) {
        const auto t = tables_from(id, c.segs);
        ASSERT_FALSE(t) << c.error;
        EXPECT_EQ(t.error().chain(), c.error);
    }
    // Both tables are complete here, so the changed first id byte alone causes the error.
    auto foreign = id;
    foreign[0] = 0;
    EXPECT_TRUE(tables_from(foreign, {{kb.line_break_classes, classes}, {kb.line_break_pairs, pairs}})
                    .error()
                    .chain()
                    .starts_with("unsupported executable build [00, 0d"));
}

}  // namespace
}  // namespace ostrel
