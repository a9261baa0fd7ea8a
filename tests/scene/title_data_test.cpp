#include "stage/title_data.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "game/engine_globals.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"

namespace ostrel::stage {
namespace {

class TitleData : public ::testing::Test {
protected:
    void TearDown() override {
        for (bool second : {false, true}) {
            grade::install_grade_presets(second, std::nullopt);
            motion::install_motion_loop_starts(second, std::nullopt);
        }
        set_title_variant(0);
    }
};

nlohmann::json presets_with_row4_negative() {
    nlohmann::json rows = nlohmann::json::array();
    for (size_t r = 0; r < grade::kPresetRows; ++r) {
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
    const auto bad = install_scene_title_tables(0, {{"grade_presets", presets_with_row4_negative()},
                                                    {"motion_loop_starts", "x"}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "motion_loop_starts is not a list");
    EXPECT_FALSE(grade::has_grade_presets(false));  // nothing installed
}

}  // namespace
}  // namespace ostrel::stage
