// The save tiles' chapter-title key of the title tables: read whole, each malformed form
// refused with its own text, and the missing key warned about on the first title only.

#include "assets/save_titles.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/title_resources.hpp"
#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/save_titles_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel {
namespace save_titles_test {
namespace {

using Json = nlohmann::json;

// Keeps only the warnings that mention this key, so warnings about other keys cannot upset the
// counts. The order of logging is kept.
std::vector<std::string> save_title_warnings(const log::CapturingSubscriber& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.level == log::Level::Warn && r.message.find("save_title_rects") != std::string::npos)
            out.push_back(r.message);
    return out;
}

// A whole document of the first title, every key given.
Json first_title_doc() {
    // The sound effect names are set separately from the defaults, and the text is parsed back
    // into JSON so that each test can change or remove one key.
    testing::TitleTablesParams params;
    params.se_names = testing::fixture_se_names(false);
    return Json::parse(testing::write_title_tables(params));
}

class SaveTitleRectsKey : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the process-wide settings do not reach the next test.
    void TearDown() override {
        // Clears the presets and loop starts of both titles, since the tests parse documents for
        // the first and the second.
        for (bool second : {false, true}) {
            grade::install_grade_presets(second, std::nullopt);
            motion::install_motion_loop_starts(second, std::nullopt);
        }
        set_title_variant(0);
        set_resource_search_path({});
    }
};

TEST_F(SaveTitleRectsKey, FixtureReadsBackWithBothTables) {
    // Has to be in place before the parse, which is when the warning would be logged.
    log::ScopedCapture capture;
    const auto tables = parse_title_tables(first_title_doc().dump(), 0);
    ASSERT_TRUE(tables) << tables.error().chain();
    EXPECT_TRUE(save_title_warnings(capture.capture()).empty());
    // Stops the test here if the tables are absent, because the next line dereferences them.
    ASSERT_TRUE(tables->save_title_rects);
    const SaveTitleRects& t = *tables->save_title_rects;
    EXPECT_EQ(t, testing::fixture_save_title_rects());
    // Rows are x0, y0, x1, y1: this one is 504 - 64 = 440 wide and 152 - 112 = 40 high. Row 2 has
    // the same size but sits 56 higher, and the other table's rows are 256 wide.
    EXPECT_EQ(t.english[1], (ChapterTitleRect{64, 112, 504, 152}));
    EXPECT_EQ(t.english[2], (ChapterTitleRect{64, 56, 504, 96}));
    EXPECT_EQ(t.other[1], (ChapterTitleRect{32, 88, 288, 128}));
    EXPECT_EQ(t.other[2], (ChapterTitleRect{32, 32, 288, 72}));
    // The first and last row of both tables are a single pixel at the corner, so a table shifted
    // by one row would fail here.
    for (const ChapterTitleTable* table : {&t.english, &t.other}) {
        EXPECT_EQ(table->front(), (ChapterTitleRect{0, 0, 1, 1}));
        EXPECT_EQ(table->back(), (ChapterTitleRect{0, 0, 1, 1}));
    }
}

TEST_F(SaveTitleRectsKey, MalformedKeysAreRefusedWithTheirOwnText) {
    // A valid value from which each bad case is made with one change, so the expected error can
    // have only one cause.
    const Json good = testing::save_titles_fixture()["save_title_rects"];
    // Works on a copy, so good stays intact for the next case.
    const auto with_row = [&](const char* table, size_t row, Json value) {
        Json v = good;
        v[table][row] = std::move(value);
        return v;
    };
    // The ending shared by the errors about a single row; the table name and row number go before
    // it.
    const std::string row_text = " is not [x0, y0, x1, y1] with 0 <= x0 <= x1 and 0 <= y0 <= y1, 32-bit integers";
    const std::string not_object = "save_title_rects is not an object of the tables en and other";
    Json no_other = good;
    no_other.erase("other");
    Json extra = good;
    // Both tables are present here, yet a third one is refused: the object must hold exactly en
    // and other.
    extra["ja"] = good["en"];
    Json short_other = good;
    // Rows count from 0, so this removes the last of 38 and leaves 37. The list with a row added
    // has 39.
    short_other["other"].erase(37);
    Json long_en = good;
    long_en["en"].push_back({0, 0, 1, 1});
    const std::pair<Json, std::string> cases[] = {
        {Json::array(), not_object},
        {no_other, not_object},
        {extra, not_object},
        {short_other, "save_title_rects other is not a list of 38 rows"},
        {long_en, "save_title_rects en is not a list of 38 rows"},
        {with_row("en", 8, {10, 0, 9, 10}), "save_title_rects en row 8" + row_text},
        {with_row("other", 9, {0, 0, 1.5, 10}), "save_title_rects other row 9" + row_text},
        {with_row("other", 0, {0, 0, 1}), "save_title_rects other row 0" + row_text},
    };
    for (const auto& [value, error] : cases) {
        const auto r = save_title_rects_from_json(Json{{"save_title_rects", value}});
        ASSERT_FALSE(r) << value.dump();
        // Called directly, the reader gives no file name; that is put in front when a whole file
        // is loaded.
        EXPECT_EQ(r.error().chain(), error);
    }
}

// The store's read of the file fails naming it, as for every key.
TEST_F(SaveTitleRectsKey, AMalformedKeyFailsTheFilesReadNamingIt) {
    testing::TempDir data;
    set_resource_search_path({data.path()});
    Json doc = first_title_doc();
    // Two numbers instead of four, in a document that is otherwise complete.
    doc["save_title_rects"]["other"][4] = {0, 0};
    // Variant 0 reads this file name, and the search path set above holds only this folder.
    testing::write_file(data.path() / "title_tables_japanese.json", doc.dump());
    const auto r = load_title_tables_for_variant(0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain(), "title_tables_japanese.json: save_title_rects other row 4 is not [x0, y0, x1, y1] "
                                 "with 0 <= x0 <= x1 and 0 <= y0 <= y1, 32-bit integers");
}

TEST_F(SaveTitleRectsKey, AMissingKeyWarnsOnceOnTheFirstTitleOnly) {
    Json doc = first_title_doc();
    doc.erase("save_title_rects");
    // The warning names the file that belongs to the variant, although the parser is given only
    // text. The second title expects no warning.
    const std::pair<uint32_t, std::vector<std::string>> cases[] = {
        {0, {"title_tables_japanese.json: title table save_title_rects missing; no chapter title on the save tiles"}},
        {1, {"title_tables_overseas.json: title table save_title_rects missing; no chapter title on the save tiles"}},
        {2, {}},
    };
    for (const auto& [variant, expected] : cases) {
        // A new capture for each variant, so one variant's warning is not counted for the next.
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(doc.dump(), variant);
        ASSERT_TRUE(tables) << tables.error().chain();
        EXPECT_EQ(save_title_warnings(capture.capture()), expected) << variant;
        // The missing key does not fail the parse; the field simply stays empty.
        EXPECT_FALSE(tables->save_title_rects);
    }
    // The second title's file is not read for the key.
    doc["save_title_rects"] = 3;
    const auto second = parse_title_tables(doc.dump(), 2);
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_FALSE(second->save_title_rects);
    // The same text is refused for the first title, which proves that the value really is bad.
    EXPECT_FALSE(parse_title_tables(doc.dump(), 0));
}

}  // namespace
}  // namespace save_titles_test
}  // namespace ostrel
