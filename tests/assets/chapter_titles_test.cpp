// The chapter-title key of the title tables: read whole, each malformed form refused with
// its own text, and the missing key warned about on the first title only.

#include "assets/chapter_titles.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/title_resources.hpp"
#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "testing/chapter_titles_fixture.hpp"
#include "testing/fixtures.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel {
namespace chapter_titles_test {
namespace {

using Json = nlohmann::json;

// Picks out the warnings that mention the chapter-title key, in the order they were logged, so
// warnings about other keys cannot disturb a test.
std::vector<std::string> chapter_warnings(const log::CapturingSubscriber& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.level == log::Level::Warn && r.message.find("chapter_title_rects") != std::string::npos)
            out.push_back(r.message);
    return out;
}

// A whole document of the first title, every key given.
Json first_title_doc() {
    // The sound-effect names are filled in because the writer leaves their key out when the list
    // is empty.
    testing::TitleTablesParams params;
    params.se_names = testing::fixture_se_names(false);
    return Json::parse(testing::write_title_tables(params));
}

// Reading title tables can install grade and motion tables for the whole process, so this fixture
// undoes that after each test, whether it passed or stopped early.
class ChapterTitleRects : public ::testing::Test {
protected:
    void TearDown() override {
        // Both titles are cleared, since the tests parse documents for variants of each.
        for (bool second : {false, true}) {
            grade::install_grade_presets(second, std::nullopt);
            motion::install_motion_loop_starts(second, std::nullopt);
        }
        set_title_variant(0);
        set_resource_search_path({});
    }
};

// Parses a full document and compares the rectangles twice: against the fixture as a whole, then
// against literal values, which would also catch a change in the fixture itself.
TEST_F(ChapterTitleRects, FixtureReadsBackWithEachLanguagesTable) {
    // The capture has to exist before the parse, or a warning logged during it would be lost.
    log::ScopedCapture capture;
    const auto tables = parse_title_tables(first_title_doc().dump(), 0);
    ASSERT_TRUE(tables) << tables.error().chain();
    EXPECT_TRUE(chapter_warnings(capture.capture()).empty());
    ASSERT_TRUE(tables->chapter_title_rects);
    // The test class has the same short name as the struct, so the type is written with its full
    // path.
    const ::ostrel::ChapterTitleRects& t = *tables->chapter_title_rects;
    EXPECT_EQ(t, testing::fixture_chapter_title_rects());

    EXPECT_EQ(t.japanese[1], (ChapterTitleRect{1192, 696, 1760, 776}));
    EXPECT_EQ(t.japanese[2], (ChapterTitleRect{24, 24, 592, 104}));
    EXPECT_EQ(t.english[1], (ChapterTitleRect{2633, 698, 3541, 798}));
    EXPECT_EQ(t.english[2], (ChapterTitleRect{24, 26, 1260, 126}));
    EXPECT_EQ(t.chinese[1], t.japanese[1]);
    for (const ChapterTitleTable* table : {&t.japanese, &t.english, &t.chinese}) {
        // The first and last rows are one-pixel placeholders in each language.
        EXPECT_EQ(table->front(), (ChapterTitleRect{0, 0, 1, 1}));
        EXPECT_EQ(table->back(), (ChapterTitleRect{0, 0, 1, 1}));
    }
    // Collects the rows where the Chinese table departs from the Japanese one, so a failure lists
    // the odd indices instead of stopping at the first.
    std::vector<size_t> differing;
    for (size_t i = 0; i < kChapterTitleCount; ++i)
        if (t.japanese[i] != t.chinese[i]) differing.push_back(i);
    EXPECT_EQ(differing, (std::vector<size_t>{16, 18, 35, 36}));
    // Row 35 of the Chinese table equals row 36 of the Japanese one, so a mix-up of neighbouring
    // rows would show here.
    EXPECT_EQ(t.chinese[35], t.japanese[36]);

    // Languages 2 and 3 share a table; values past 3 read as Japanese.
    const std::pair<uint32_t, const ChapterTitleTable*> languages[] = {
        {0, &t.japanese}, {1, &t.english}, {2, &t.chinese}, {3, &t.chinese}, {4, &t.japanese}, {~0u, &t.japanese}};
    // Compares addresses, not contents: the Japanese and Chinese tables agree in most rows, and
    // the call must return a reference to the table inside the struct, not a copy.
    for (const auto& [language, table] : languages) EXPECT_EQ(&t.for_language(language), table) << language;
}

TEST_F(ChapterTitleRects, MalformedKeysAreRefusedWithTheirOwnText) {
    const Json good = testing::chapter_titles_fixture()["chapter_title_rects"];
    // Returns a copy of the good tables with one row replaced, so each case has a single fault and
    // the error must name exactly that table and row.
    const auto with_row = [&](const char* script, size_t row, Json value) {
        Json v = good;
        v[script][row] = std::move(value);
        return v;
    };
    const std::string row_text = " is not [x0, y0, x1, y1] with 0 <= x0 <= x1 and 0 <= y0 <= y1, 32-bit integers";
    struct Case {
        Json value;
        std::string error;
    };
    Json no_zh = good;
    no_zh.erase("zh");
    Json extra = good;
    extra["ko"] = good["ja"];
    Json short_en = good;
    // Index 37 is the last of the 38 rows, so the list ends up one row short.
    short_en["en"].erase(37);
    // The first three cases have the wrong set of tables, the fourth the wrong row count, and the
    // rest one bad row each. Those are a string, three numbers, five numbers, a negative, x1 below
    // x0 (9 after 10), y1 below y0, 2147483648, which is one more than a signed 32-bit integer
    // holds, a fraction, and a number given as text.
    const Case cases[] = {
        {Json::array(), "chapter_title_rects is not an object of the tables ja, en and zh"},
        {no_zh, "chapter_title_rects is not an object of the tables ja, en and zh"},
        {extra, "chapter_title_rects is not an object of the tables ja, en and zh"},
        {short_en, "chapter_title_rects en is not a list of 38 rows"},
        {with_row("zh", 0, "row"), "chapter_title_rects zh row 0" + row_text},
        {with_row("ja", 5, {1, 2, 3}), "chapter_title_rects ja row 5" + row_text},
        {with_row("ja", 6, {1, 2, 3, 4, 5}), "chapter_title_rects ja row 6" + row_text},
        {with_row("en", 7, {-1, 0, 10, 10}), "chapter_title_rects en row 7" + row_text},
        {with_row("en", 8, {10, 0, 9, 10}), "chapter_title_rects en row 8" + row_text},
        {with_row("en", 9, {0, 10, 10, 9}), "chapter_title_rects en row 9" + row_text},
        {with_row("ja", 10, {0, 0, 2147483648LL, 10}), "chapter_title_rects ja row 10" + row_text},
        {with_row("ja", 11, {0, 0, 1.5, 10}), "chapter_title_rects ja row 11" + row_text},
        {with_row("ja", 37, {0, 0, "1", 1}), "chapter_title_rects ja row 37" + row_text},
    };
    for (const Case& c : cases) {
        const auto r = chapter_title_rects_from_json(Json{{"chapter_title_rects", c.value}});
        ASSERT_FALSE(r) << c.value.dump();
        EXPECT_EQ(r.error().chain(), c.error);
    }
    // The widest rectangle a 32-bit table holds is still one.
    const auto widest = chapter_title_rects_from_json(
        Json{{"chapter_title_rects", with_row("ja", 3, {0, 0, 2147483647LL, 2147483647LL})}});
    // 2147483647 is the largest signed 32-bit value, one below the refused case, so the two
    // together fix the limit.
    ASSERT_TRUE(widest) << widest.error().chain();
    EXPECT_EQ((*widest)->japanese[3], (ChapterTitleRect{0, 0, 2147483647, 2147483647}));
}

// The store's read of the file fails naming it, as for every key.
TEST_F(ChapterTitleRects, AMalformedKeyFailsTheFilesReadNamingIt) {
    testing::TempDir data;
    set_resource_search_path({data.path()});
    Json doc = first_title_doc();
    // Two numbers instead of four break row 4 while the rest of the file stays good.
    doc["chapter_title_rects"]["ja"][4] = {0, 0};
    testing::write_file(data.path() / "title_tables_japanese.json", doc.dump());
    const auto r = load_title_tables_for_variant(0);
    ASSERT_FALSE(r);
    // message gives the outermost context, here the file name; chain joins it to the cause with a
    // colon.
    EXPECT_EQ(r.error().message(), "title_tables_japanese.json");
    EXPECT_EQ(r.error().chain(), "title_tables_japanese.json: chapter_title_rects ja row 4 is not [x0, y0, x1, y1] "
                                 "with 0 <= x0 <= x1 and 0 <= y0 <= y1, 32-bit integers");
}

TEST_F(ChapterTitleRects, AMissingKeyWarnsOnTheFirstTitleOnly) {
    Json doc = first_title_doc();
    doc.erase("chapter_title_rects");
    // The same document is parsed as each variant. Variants 0 and 1 are the first title and warn
    // under their own file names; variant 2 expects no warning.
    const std::pair<uint32_t, std::vector<std::string>> cases[] = {
        {0, {"title_tables_japanese.json: title table chapter_title_rects missing; the menu shows no chapter title"}},
        {1, {"title_tables_overseas.json: title table chapter_title_rects missing; the menu shows no chapter title"}},
        {2, {}},
    };
    for (const auto& [variant, expected] : cases) {
        // A new capture for each variant keeps the warnings of one round out of the next.
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(doc.dump(), variant);
        ASSERT_TRUE(tables) << tables.error().chain();
        EXPECT_EQ(chapter_warnings(capture.capture()), expected) << variant;
        EXPECT_FALSE(tables->chapter_title_rects);
    }
    // The second title's file is not read for the key: a broken one changes nothing there.
    doc["chapter_title_rects"] = 3;
    // The broken value must cause neither a warning nor an error when the document is parsed as
    // variant 2.
    log::ScopedCapture capture;
    const auto second = parse_title_tables(doc.dump(), 2);
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_FALSE(second->chapter_title_rects);
    EXPECT_TRUE(chapter_warnings(capture.capture()).empty());
    // Variant 0 refuses the very same text, which proves that the value is malformed and that
    // variant 2 passed by not looking at it.
    EXPECT_FALSE(parse_title_tables(doc.dump(), 0));
}

}  // namespace
}  // namespace chapter_titles_test
}  // namespace ostrel
