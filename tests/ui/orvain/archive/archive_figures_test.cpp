// The archive's figure table: the fixture's rows read back, the missing key's warning,
// and each malformed row named by the error.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assets/orvain_archive_figures.hpp"
#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "testing/orvain_archive_figures_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel {
namespace {

TEST(OrvainArchiveFigures, TheTitleTablesCarryTheRowsAsWritten) {
    // The second argument is the title variant. Only variant 2 is expected to warn when the figure
    // table is absent, so the full table is read with 2 here.
    auto tables = parse_title_tables(testing::write_title_tables(), 2);
    ASSERT_TRUE(tables) << tables.error().chain();
    ASSERT_TRUE(tables->orvain_archive_figures);
    EXPECT_EQ(*tables->orvain_archive_figures, testing::fixture_orvain_archive_figures());
    // The rows lie where the page's layout puts its two rows of figures.
    for (const OrvainArchiveFigure& f : *tables->orvain_archive_figures) {
        // Layout y 100 falls in the gap between the two rows, so it tells which range a figure
        // must meet: 45.6 to 73.8 above it, 241.4 to 268.8 below.
        const bool top = f.y < 100;
        EXPECT_TRUE(top ? f.y >= 45.6f && f.y <= 73.8f : f.y >= 241.4f && f.y <= 268.8f) << f.y;
        EXPECT_TRUE(f.hit_width >= 20 && f.hit_width <= 122 && f.hit_height >= 138 && f.hit_height <= 177);
    }
}

TEST(OrvainArchiveFigures, WithoutTheKeyTheSecondTitleWarnsOnce) {
    nlohmann::json doc = nlohmann::json::parse(testing::write_title_tables());
    doc.erase("orvain_archive_figures");
    // Both variants must still parse without the key and leave the optional empty. The capture is
    // made anew on each pass, so a warning from one variant cannot count towards the other.
    for (const uint32_t variant : {0u, 2u}) {
        log::ScopedCapture capture;
        auto tables = parse_title_tables(doc.dump(), variant);
        ASSERT_TRUE(tables) << tables.error().chain();
        EXPECT_FALSE(tables->orvain_archive_figures);
        size_t warnings = 0;
        for (const auto& r : capture.capture().records())
            if (r.level == log::Level::Warn && r.message.find("orvain_archive_figures") != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, variant == 2 ? 1u : 0u) << "variant " << variant;
    }
}

TEST(OrvainArchiveFigures, AMalformedTableNamesItsFault) {
    const nlohmann::json good = testing::orvain_archive_figures_fixture()["orvain_archive_figures"];
    struct Case {
        const char* name;
        nlohmann::json table;
        std::string error;
    };
    // Takes a copy of the good table and replaces one row, so each case holds a single fault and
    // the row number in its error can come from nowhere else.
    auto with_row = [&](size_t r, nlohmann::json row) {
        nlohmann::json t = good;
        t[r] = std::move(row);
        return t;
    };
    nlohmann::json short_table = good;
    short_table.erase(short_table.size() - 1);
    // Each bad value sits in an otherwise plain row of eight. 1e300 is a valid JSON number and a
    // finite double, but it lies beyond the largest float, about 3.4e38, so it is caught as not
    // finite rather than as a wrong type.
    const Case cases[] = {
        {"an object", nlohmann::json::object(), "orvain_archive_figures is not a list of 20 rows"},
        {"19 rows", short_table, "orvain_archive_figures is not a list of 20 rows"},
        {"seven numbers", with_row(3, {1, 2, 3, 4, 5, 6, 7}), "orvain_archive_figures row 3: not a list of 8 numbers"},
        {"a string", with_row(4, {1, 2, "3", 4, 5, 6, 7, 8}), "orvain_archive_figures row 4: not a list of 8 numbers"},
        {"a zero hit width", with_row(5, {1, 2, 0, 4, 5, 6, 7, 8}),
         "orvain_archive_figures row 5: a size is not above 0"},
        {"a negative source height", with_row(19, {1, 2, 3, 4, 5, 6, 7, -8}),
         "orvain_archive_figures row 19: a size is not above 0"},
        {"beyond a float", with_row(0, {1e300, 2, 3, 4, 5, 6, 7, 8}),
         "orvain_archive_figures row 0: a number is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nested braces build a JSON object with one key, so the reader is tested without the
        // other title tables around it.
        const auto figures = orvain_archive_figures_from_json({{"orvain_archive_figures", c.table}});
        ASSERT_FALSE(figures);
        EXPECT_EQ(figures.error().message(), c.error);
        // The title tables fail as a whole with the same fault.
        nlohmann::json doc = nlohmann::json::parse(testing::write_title_tables());
        doc["orvain_archive_figures"] = c.table;
        const auto tables = parse_title_tables(doc.dump(), 2);
        ASSERT_FALSE(tables);
        // The chain may hold more text around the fault, so the message is searched for here,
        // while the direct reader above must return exactly that message.
        EXPECT_NE(tables.error().chain().find(c.error), std::string::npos);
    }
}

}  // namespace
}  // namespace ostrel
