/*
 * Checks how a title's grade presets and motion loop starts get from a JSON document, or from a
 * file on the resource search path, into process-wide tables. Those tables come in two sets picked
 * by a bool: here variant 0 fills the false set and variant 2 the true one. A missing table only
 * warns, while a malformed one fails the install. Lookups then follow the current title variant.
 */
#include "stage/title_data.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"
#include "testing/fixtures.hpp"

namespace ostrel::stage {
namespace {

// Tests assert that some tables are absent, so whatever one installs must be gone before the next
// runs in the same process.
class TitleData : public ::testing::Test {
protected:
    void TearDown() override {
        // Both sets are emptied, since a test may fill either one; nullopt removes a table.
        for (bool second : {false, true}) {
            grade::install_grade_presets(second, std::nullopt);
            motion::install_motion_loop_starts(second, std::nullopt);
        }
        set_title_variant(0);
        set_resource_search_path({});
    }
};

// Builds a full-size preset list in which row 4 alone has colour values, so that a lookup of
// preset 4 shows whether the table was used.
nlohmann::json presets_with_row4_negative() {
    nlohmann::json rows = nlohmann::json::array();
    for (size_t r = 0; r < grade::kPresetRows; ++r) {
        // The count and value constructor gives an array of kPresetColumns nulls; the lines below
        // overwrite only some of them.
        nlohmann::json row(grade::kPresetColumns, nullptr);
        row[9] = 0;
        if (r == 4) {
            for (size_t c : {1, 4, 7}) row[c] = 255;
            for (size_t c : {2, 5, 8}) row[c] = 0;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(TitleData, InstallsTheTablesOfTheVariantsTitle) {
    const nlohmann::json doc = {{"schema_version", 1},
                                {"grade_presets", presets_with_row4_negative()},
                                {"motion_loop_starts", {{273, 300}, {2160, 13600}}}};
    ASSERT_TRUE(install_scene_title_tables(2, doc));
    EXPECT_TRUE(grade::has_grade_presets(true));
    EXPECT_FALSE(grade::has_grade_presets(false));
    EXPECT_EQ(motion::installed_motion_loop_starts(true), (motion::LoopStartTable{{273, 300}, {2160, 13600}}));
    EXPECT_FALSE(motion::installed_motion_loop_starts(false));

    set_title_variant(2);
    // The installed row gives 1.0 here; variant 0 has no installed table, so the same lookup below
    // gives 0.0.
    EXPECT_EQ(grade::grade_preset_lookup(4)->low_g, 1.0f);
    set_title_variant(0);
    EXPECT_EQ(grade::grade_preset_lookup(4)->low_g, 0.0f);
}

TEST_F(TitleData, MissingAndBrokenTables) {
    {
        log::ScopedCapture cap;
        ASSERT_TRUE(install_scene_title_tables(0, {{"schema_version", 1}}));
        EXPECT_TRUE(cap.capture().contains(log::Level::Warn, "grade_presets"));
    }
    EXPECT_FALSE(grade::has_grade_presets(false));
    // The presets are valid and only the second table is broken, which shows that both are checked
    // before either is installed.
    const auto bad = install_scene_title_tables(0, {{"grade_presets", presets_with_row4_negative()},
                                                    {"motion_loop_starts", "x"}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "motion_loop_starts is not a list");
    EXPECT_FALSE(grade::has_grade_presets(false));  // nothing installed
}

TEST_F(TitleData, LoadsTheVariantsFile) {
    ostrel::testing::TempDir dir;
    set_resource_search_path({dir.path()});
    {
        log::ScopedCapture cap;
        ASSERT_TRUE(load_scene_title_tables(2));  // no file: no tables
        EXPECT_TRUE(cap.capture().contains(log::Level::Warn, "grade_presets"));
    }
    const nlohmann::json doc = {{"schema_version", 1}, {"motion_loop_starts", {{1693, 600}}}};
    ostrel::testing::write_file(dir.path() / "TITLE_TABLES_JAPANESE.json", doc.dump());
    ASSERT_TRUE(load_scene_title_tables(0));
    EXPECT_EQ(motion::installed_motion_loop_starts(false), (motion::LoopStartTable{{1693, 600}}));

    struct Case {
        const char* text;
        const char* chain;
    };
    const Case cases[] = {
        {"[1, 2]", "title_tables_orvain.json: title tables are not a JSON object"},
        {"{\"grade_presets\": 3}", "title_tables_orvain.json: grade_presets is not a list of 83 rows"},
    };
    // Each case overwrites the same file, so every load has to read it again.
    for (const auto& c : cases) {
        ostrel::testing::write_file(dir.path() / "title_tables_orvain.json", std::string(c.text));
        const auto r = load_scene_title_tables(2);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().chain(), c.chain);
    }
    ostrel::testing::write_file(dir.path() / "title_tables_orvain.json", std::string("{nope"));
    const auto r = load_scene_title_tables(2);
    ASSERT_FALSE(r);
    // message() holds only the outermost context, the file name; chain() appends the causes. Only
    // its start is compared, as the rest is the JSON parser's own wording.
    EXPECT_EQ(r.error().message(), "title_tables_orvain.json");
    EXPECT_TRUE(r.error().chain().starts_with("title_tables_orvain.json: title tables are not JSON: "));
}

}  // namespace
}  // namespace ostrel::stage
