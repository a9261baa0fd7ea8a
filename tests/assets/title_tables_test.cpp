/*
 * These tests feed JSON documents to the title table parser and loader, and check the value, the
 * warnings and the errors that come back. Most documents go straight to parse_title_tables with a
 * variant number. The loader tests first write a file into a temporary folder and point the
 * resource search path at it. The three outcomes are kept apart: a missing table gives a default
 * and a warning, a sound-effect list of the wrong shape is dropped with a warning, and other
 * malformed input fails the parse. The last test installs parsed tables engine-wide, state that
 * the fixture clears after each test.
 */
#include "assets/title_tables.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/title_resources.hpp"
#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/orvain_archive_figures_fixture.hpp"
#include "testing/orvain_cg_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel {
namespace title_tables_test {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Restores what the title tables set engine-wide, after each test.
class TitleTablesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Grade presets and loop starts are kept in one slot per title, chosen by this flag. Both
        // slots are emptied, since a test may have filled either one and the next test expects to
        // start with neither.
        for (bool second : {false, true}) {
            grade::install_grade_presets(second, std::nullopt);
            motion::install_motion_loop_starts(second, std::nullopt);
        }
        set_title_variant(0);
        // The folders named here are locals of the test body, so their lifetime has ended by now.
        // An entry left in the path would send the next lookup to a folder of a finished test.
        set_resource_search_path({});
    }
};

// Keeps only the Warn records, in the order they were logged. Callers can then compare the whole
// list without being upset by messages of other levels.
std::vector<std::string> warnings(const log::CapturingSubscriber& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.level == log::Level::Warn) out.push_back(r.message);
    return out;
}

// 83 unset rows but row 4, a levels row that lifts the green low point to 255.
nlohmann::json presets_with_row4_lifted() {
    nlohmann::json rows = nlohmann::json::array();
    for (size_t r = 0; r < grade::kPresetRows; ++r) {
        // With parentheses this constructor makes an array of kPresetColumns nulls. Braces would
        // make a two-element list of the count and null instead.
        nlohmann::json row(grade::kPresetColumns, nullptr);
        row[9] = 0;
        if (r == 4) {
            // Only row 4 gets numbers in these columns, so a lookup of row 4 tells installed
            // presets from absent ones: the 255 comes out as a low_g of 1.0, against 0.0 without
            // presets.
            for (size_t c : {1, 4, 7}) row[c] = 255;
            for (size_t c : {2, 5, 8}) row[c] = 0;
        }
        rows.push_back(row);
    }
    return rows;
}

// Every key is read into its own field of the one value, in the form of the variant's title.
TEST_F(TitleTablesTest, EachKeyIsReadIntoTheValue) {
    // The JSON library turns a braced list of pairs into an object only when each pair starts with
    // a string. So settings becomes an object here, while motion_loop_starts stays a list of
    // number pairs such as [273, 300].
    nlohmann::json doc = {
        {"schema_version", 1},
        {"settings",
         {{"scene_script_xor_key", 90}, {"font_container_signature", 0x11223344u}, {"font_container_key", 4294967295u}}},
        {"grade_presets", presets_with_row4_lifted()},
        {"motion_loop_starts", {{273, 300}, {2160, 13600}}},
        {"voice_names", {"@1_0", "vce_1_0_0012 1000041"}},
        {"movie_marks", {0, 1, 2, 0, 7}},
        {"start_sound_curve", std::vector<float>(100, 0.25f)},
        {"window_styles", {{168.75, 142.333, 1, 85, 1, 316, 275, 261.9}}},
        {"se_names", testing::fixture_se_names(true)},
    };
    // The two fixtures merge in the gallery and archive keys. Without them the parse would warn
    // about missing tables and the check for no warnings below would fail.
    doc.update(testing::orvain_cg_fixture());
    doc.update(testing::orvain_archive_figures_fixture());
    log::ScopedCapture capture;
    const auto second = parse_title_tables(doc.dump(), 2);
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_TRUE(warnings(capture.capture()).empty());
    EXPECT_EQ(second->variant, 2);
    EXPECT_EQ(second->settings.scene_script_xor_key, 90);
    // The key is 4294967295 in the document, the largest value a 32-bit word holds. One more is
    // refused, as the broken documents test shows.
    EXPECT_EQ(second->settings.font_container, (format::FontContainerSettings{0x11223344, 0xFFFFFFFF}));
    ASSERT_TRUE(second->grade_presets);
    EXPECT_EQ((*second->grade_presets)[4][1], 255.0f);
    EXPECT_EQ(second->motion_loop_starts, (motion::LoopStartTable{{273, 300}, {2160, 13600}}));
    // For variant 2 a voice line holds a name, a space and the id in hexadecimal, so "vce_1_0_0012
    // 1000041" gives the id 0x1000041. The lookup has to work in both directions.
    EXPECT_EQ(voice_name_from_id(second->voices, 0x1000041), "vce_1_0_0012");
    EXPECT_EQ(second->movie_marks, (std::vector<uint16_t>{0, 1, 2, 0, 7}));
    ASSERT_TRUE(second->start_sound_curve);
    // Index 99 is the last of the 100 points the curve must have, and 0.25 is exact in binary, so
    // plain equality works.
    EXPECT_EQ((*second->start_sound_curve)[99], 0.25f);
    EXPECT_EQ(voice_id_from_name(second->voices, "vce_1_0_0012"), 0x1000041);
    EXPECT_EQ(second->window_styles,
              (std::vector<WindowStyleRecord>{{168.75f, 142.333f, 1, 85, 1, 316, 275, 261.9f}}));
    EXPECT_EQ(second->se_names, testing::fixture_se_names(true));
    ASSERT_TRUE(second->orvain_cg_cells);
    EXPECT_EQ((*second->orvain_cg_cells)[20][0].front().name, "IMG3075");
    ASSERT_TRUE(second->orvain_cg_unlock);
    EXPECT_EQ(second->orvain_cg_unlock->rows().front(), (OrvainCgUnlockRow{101, {5}}));
    EXPECT_EQ(second->orvain_archive_figures, testing::fixture_orvain_archive_figures());

    // The first title numbers the same lines one name a line.
    const auto first = parse_title_tables(doc.dump(), 0);
    // The 905 sound-effect names in this document do not fit variant 0, yet the parse still
    // succeeds, because a misfit list is dropped and not treated as an error.
    ASSERT_TRUE(first);
    // Here the whole line is the name, with its space and number. The id comes from the line's
    // place in the list, so it is 0x1000084 and not the 1000041 written in the text.
    EXPECT_EQ(voice_name_from_id(first->voices, 0x1000084), "vce_1_0_0012 1000041");

    // Unknown keys are passed over; the sample games' writer sets every key.
    EXPECT_TRUE(parse_title_tables(R"({"schema_version": 1, "future_table": [1, 2]})", 0));
    // A fresh capture is needed because the two parses above log warnings of their own. Only the
    // document made by the writer has to parse without one.
    log::ScopedCapture quiet;
    testing::TitleTablesParams first_title;
    // Variant 1 accepts the same form of name list as variant 0, so the list for the first title
    // is the one that parses silently here.
    first_title.se_names = testing::fixture_se_names(false);
    const auto written = parse_title_tables(testing::write_title_tables(first_title), 1);
    ASSERT_TRUE(written) << written.error().chain();
    EXPECT_EQ(written->settings, format::TitleSettings{});
    EXPECT_TRUE(warnings(quiet.capture()).empty());
}

// A missing key keeps its default with one warning naming it and the file.
TEST_F(TitleTablesTest, MissingKeysWarnOnceEach) {
    struct Case {
        const char* json;
        std::vector<std::string> warnings;
    };
    // The first document has no tables at all, and its absent settings give one warning, not one
    // per setting. The second has a settings object with a single key, so the two absent settings
    // are named one by one. Its empty lists count as present and give no warning.
    const Case cases[] = {
        {R"({"schema_version": 1})",
         {"title_tables_orvain.json: title table settings missing; the built-in settings apply",
          "title_tables_orvain.json: title table grade_presets missing; grade presets change nothing",
          "title_tables_orvain.json: title table motion_loop_starts missing; no motion loops",
          "title_tables_orvain.json: title table voice_names missing; voice names and ids are unknown",
          "title_tables_orvain.json: title table movie_marks missing; the marked story movies play unmarked",
          "title_tables_orvain.json: title table start_sound_curve missing; the start sound follows the built-in curve",
          "title_tables_orvain.json: title table window_styles missing; every message window style is unstyled",
          "title_tables_orvain.json: title table se_names missing; sound effects are not saved by name",
          "title_tables_orvain.json: title table orvain_cg_cells missing; every gallery cell is empty and locked",
          "title_tables_orvain.json: title table orvain_cg_unlock missing; no gallery picture opens by its unlock "
          "flags",
          "title_tables_orvain.json: title table orvain_archive_figures missing; the archive's figures are neither "
          "drawn nor hit"}},
        {R"({"schema_version": 1, "settings": {"font_container_key": 7}, "motion_loop_starts": [],
             "voice_names": [], "movie_marks": []})",
         {"title_tables_orvain.json: title setting scene_script_xor_key missing; the built-in value applies",
          "title_tables_orvain.json: title setting font_container_signature missing; the built-in value applies",
          "title_tables_orvain.json: title table grade_presets missing; grade presets change nothing",
          "title_tables_orvain.json: title table start_sound_curve missing; the start sound follows the built-in curve",
          "title_tables_orvain.json: title table window_styles missing; every message window style is unstyled",
          "title_tables_orvain.json: title table se_names missing; sound effects are not saved by name",
          "title_tables_orvain.json: title table orvain_cg_cells missing; every gallery cell is empty and locked",
          "title_tables_orvain.json: title table orvain_cg_unlock missing; no gallery picture opens by its unlock "
          "flags",
          "title_tables_orvain.json: title table orvain_archive_figures missing; the archive's figures are neither "
          "drawn nor hit"}},
    };
    for (const auto& c : cases) {
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(c.json, 2);
        ASSERT_TRUE(tables) << tables.error().chain();
        // Comparing whole lists pins the order and the number of warnings as well as their text,
        // so a new table key needs its line added at the right place in both cases.
        EXPECT_EQ(warnings(capture.capture()), c.warnings) << c.json;
        // These defaults hold for both documents, since the second one sets only
        // font_container_key.
        EXPECT_EQ(tables->settings.scene_script_xor_key, format::kSceneScriptXorKey);
        EXPECT_EQ(tables->settings.font_container.signature, format::FontContainerSettings::kDefaultSignature);
        EXPECT_FALSE(tables->grade_presets);
        EXPECT_EQ(voice_name_from_id(tables->voices, 0x1000041), std::nullopt);
    }
}

// A sound-effect name table without the title's size or group order is dropped with one
// warning: its codes would name the wrong sounds in every save slot.
TEST_F(TitleTablesTest, SeNamesOfTheWrongShapeAreDropped) {
    const std::vector<std::string> second = testing::fixture_se_names(true);
    std::vector<std::string> swapped = second;
    // The swap keeps the count at 905, so the size check passes and the order check is reached.
    // SEED00 starts with the letters SE and must still be refused as an SE name, so comparing
    // those two letters alone is not enough.
    std::swap(swapped[814], swapped[815]);  // an SEED name inside the SE group
    std::vector<std::string> first = testing::fixture_se_names(false);
    // The count stays right here too. The name fails because no digits follow SE.
    first[7] = "SEX";
    struct Case {
        std::vector<std::string> names;
        unsigned variant;
        std::string problem;
    } cases[] = {
        {second, 0, "it holds 905 names, expected 1291"},
        {swapped, 2, "name 814 (SEED00) does not begin with SE"},
        {first, 0, "name 7 (SEX) is not a prefix, SE and digits"},
    };
    for (const auto& c : cases) {
        const nlohmann::json doc = {{"schema_version", 1}, {"se_names", c.names}};
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(doc.dump(), c.variant);
        ASSERT_TRUE(tables) << tables.error().chain();
        EXPECT_TRUE(tables->se_names.empty());
        const auto w = warnings(capture.capture());
        const std::string file = title_tables_file_name(c.variant);
        // The warning is searched for instead of comparing the full list, because these documents
        // leave out the other tables and each of those adds a warning of its own.
        EXPECT_NE(std::ranges::find(w, file + ": title table se_names dropped: " + c.problem +
                                           "; sound effects are not saved by name"),
                  w.end())
            << c.problem;
    }
}

// A broken document or table is an error; the loader names the file.
TEST_F(TitleTablesTest, BrokenDocumentsAndTablesAreErrors) {
    // Several values sit just outside a limit: 16 for a mark of 0-15, 256 and -1 for a byte,
    // 4294967296 for a 32-bit word. An se_names entry that is not a string fails the whole parse,
    // unlike a list of strings in the wrong shape.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"[1]", "title tables are not a JSON object"},
        {"{}", "title tables without a schema_version"},
        {R"({"schema_version": 2})", "unsupported title tables schema version 2"},
        {R"({"schema_version": "1"})", "unsupported title tables schema version \"1\""},
        {R"({"schema_version": 1, "settings": 5})", "title tables settings are not a JSON object"},
        {R"({"schema_version": 1, "movie_marks": [0, 16]})", "movie_marks is not a list of numbers 0-15"},
        {R"({"schema_version": 1, "start_sound_curve": [0.5]})", "start_sound_curve is not a list of 100 numbers"},
        {R"({"schema_version": 1, "settings": {"scene_script_xor_key": 256}})",
         "title setting scene_script_xor_key is not a byte"},
        {R"({"schema_version": 1, "settings": {"scene_script_xor_key": -1}})",
         "title setting scene_script_xor_key is not a byte"},
        {R"({"schema_version": 1, "settings": {"font_container_key": 4294967296}})",
         "title setting font_container_key is not a 32-bit word"},
        {R"({"schema_version": 1, "settings": {"font_container_signature": "SFTN"}})",
         "title setting font_container_signature is not a 32-bit word"},
        {R"({"schema_version": 1, "grade_presets": 3})", "grade_presets is not a list of 83 rows"},
        {R"({"schema_version": 1, "motion_loop_starts": "x"})", "motion_loop_starts is not a list"},
        {R"({"schema_version": 1, "voice_names": {}})", "voice_names is not an array of strings"},
        {R"({"schema_version": 1, "se_names": ["SE0001", 2]})", "se_names is not an array of strings"},
    };
    for (const auto& c : cases) {
        const auto r = parse_title_tables(c.json, 0);
        // This has to stop the test on a successful parse, because the next line reads an error
        // that would not exist.
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().chain(), c.error);
    }
    const auto bad = parse_title_tables("{", 0);
    ASSERT_FALSE(bad);
    // Only the start is compared, since the rest is the JSON library's own description of the
    // syntax error.
    EXPECT_TRUE(bad.error().chain().starts_with("title tables are not JSON: ")) << bad.error().chain();

    TempDir data;
    set_resource_search_path({data.path()});
    write_file(data.path() / "title_tables_orvain.json", std::string("{nope"));
    const auto broken = load_title_tables_for_variant(2);
    ASSERT_FALSE(broken);
    // message() gives only the outermost part, the file name the loader adds. chain() joins it to
    // the cause with a colon.
    EXPECT_EQ(broken.error().message(), "title_tables_orvain.json");
    EXPECT_TRUE(broken.error().chain().starts_with("title_tables_orvain.json: title tables are not JSON: "));
    // The same file is overwritten and loaded again. The new error shows that the loader reads the
    // file anew and does not keep the earlier result.
    write_file(data.path() / "title_tables_orvain.json", std::string(R"({"schema_version": 1, "voice_names": 3})"));
    EXPECT_EQ(load_title_tables_for_variant(2).error().chain(),
              "title_tables_orvain.json: voice_names is not an array of strings");
}

TEST_F(TitleTablesTest, LoadsTheVariantsFile) {
    TempDir data;
    set_resource_search_path({data.path()});
    // The lookup can also reach resource folders outside the path set above. The defaults are
    // checked only when no such folder holds the file, and the rest of the test runs either way.
    if (!find_title_resource("title_tables_overseas.json")) {
        log::ScopedCapture capture;
        const auto missing = load_title_tables_for_variant(1);
        // An absent file is not an error, unlike a broken one: the result has the defaults and a
        // single warning for the file, not one for each table.
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->variant, 1);
        EXPECT_EQ(missing->settings, format::TitleSettings{});
        EXPECT_EQ(warnings(capture.capture()),
                  std::vector<std::string>{"no title_tables_overseas.json; the title tables keep their defaults"});
    }
    testing::TitleTablesParams params;
    params.settings.scene_script_xor_key = 7;
    params.voice_names = {"@1_0", "vce_1_0_0012 1000041"};
    // The name is written in capitals while the loader asks for title_tables_orvain.json, so the
    // file is found only if letter case is ignored.
    write_file(data.path() / "TITLE_TABLES_ORVAIN.JSON", testing::write_title_tables(params));
    // 0x102 has the low byte 2, which selects the same file as variant 2.
    const auto found = load_title_tables_for_variant(0x102);  // only the low byte counts
    ASSERT_TRUE(found) << found.error().chain();
    EXPECT_EQ(found->settings.scene_script_xor_key, 7);
    EXPECT_EQ(voice_id_from_name(found->voices, "vce_1_0_0012"), 0x1000041);
}

// The grade presets and motion loop starts are installed for the tables' title; the
// other title's are removed.
TEST_F(TitleTablesTest, InstallsTheEngineWideTablesOfTheTitle) {
    const nlohmann::json doc = {{"schema_version", 1},
                                {"grade_presets", presets_with_row4_lifted()},
                                {"motion_loop_starts", {{273, 300}}}};
    // The order matters: variant 0 fills the first title's slot so that installing variant 2 has
    // something to remove. With the second call alone, the checks for an empty first slot would
    // prove nothing.
    install_engine_wide_title_tables(*parse_title_tables(doc.dump(), 0));
    install_engine_wide_title_tables(*parse_title_tables(doc.dump(), 2));
    EXPECT_TRUE(grade::has_grade_presets(true));
    EXPECT_FALSE(grade::has_grade_presets(false));
    EXPECT_EQ(motion::installed_motion_loop_starts(true), (motion::LoopStartTable{{273, 300}}));
    EXPECT_FALSE(motion::installed_motion_loop_starts(false));

    // The lookup follows the current title variant, which installing does not depend on. Variant 2
    // finds row 4 with 255 scaled to 1.0. Variant 0 has no presets left and still gets a preset,
    // with the low point at 0.0.
    set_title_variant(2);
    EXPECT_EQ(grade::grade_preset_lookup(4)->low_g, 1.0f);
    set_title_variant(0);
    EXPECT_EQ(grade::grade_preset_lookup(4)->low_g, 0.0f);
}

}  // namespace
}  // namespace title_tables_test
}  // namespace ostrel
