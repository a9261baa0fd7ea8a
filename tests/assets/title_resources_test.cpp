#include <gtest/gtest.h>

#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "assets/title_resources.hpp"
#include "assets/title_tables.hpp"
#include "testing/exe_bundle_writer.hpp"
#include "testing/fixtures.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Restores the process-wide search path after each test.
class TitleResources : public ::testing::Test {
protected:
    void SetUp() override { saved_ = resource_search_path(); }
    void TearDown() override { set_resource_search_path(saved_); }
    std::vector<fs::path> saved_;
};

TEST_F(TitleResources, BundleLookupOrder) {
    TempDir mod, data, extra;
    set_resource_search_path({mod.path(), data.path()});
    EXPECT_EQ(title_resource_folders().front(), mod.path());

    // The data folder's bundle (build 0) is used while the modification folder has none.
    write_file(data.path() / "exe_tables_japanese.oxt", testing::write_exe_bundle_for_build(0));
    auto bundle = load_exe_tables_for_variant(0x100);  // only the low byte counts
    ASSERT_TRUE(bundle) << bundle.error().chain();
    EXPECT_EQ(bundle->build_layout()->build_index, 0u);

    // The modification folder's copy wins, in any letter case.
    write_file(mod.path() / "EXE_TABLES_JAPANESE.OXT", testing::write_exe_bundle_for_build(2));
    bundle = load_exe_tables_for_variant(0);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->build_layout()->build_index, 2u);

    // Each variant has its own file name.
    write_file(data.path() / "exe_tables_overseas.oxt", testing::write_exe_bundle_for_build(1));
    write_file(data.path() / "exe_tables_orvain.oxt", testing::write_exe_bundle_for_build(2));
    EXPECT_EQ(load_exe_tables_for_variant(1)->build_layout()->build_index, 1u);
    EXPECT_EQ(read_exe_tables(*load_exe_tables_for_variant(2))->build_index, 2u);

    // A folder named like the bundle is passed over.
    fs::create_directories(extra.path() / "exe_tables_japanese.oxt");
    EXPECT_EQ(find_title_resource("exe_tables_japanese.oxt", {extra.path(), data.path()}),
              data.path() / "exe_tables_japanese.oxt");
    EXPECT_EQ(find_title_resource("exe_tables_japanese.oxt", {extra.path()}), std::nullopt);
}

TEST_F(TitleResources, BundleErrors) {
    TempDir data;
    set_resource_search_path({data.path()});
    EXPECT_EQ(load_exe_tables_for_variant(3).error().chain(), "no executable tables for title variant 3");
    write_file(data.path() / "exe_tables_orvain.oxt", std::string("not zlib"));
    EXPECT_EQ(load_exe_tables_for_variant(2).error().chain(),
              "inflating the executable tables: inflate: incorrect header check");
    if (find_title_resource("exe_tables_overseas.oxt"))
        GTEST_SKIP() << "the installed or OSTREL_RESOURCE_DIR resource folder holds a bundle";
    EXPECT_EQ(load_exe_tables_for_variant(1).error().chain(), "missing executable tables exe_tables_overseas.oxt");
}

TEST_F(TitleResources, TitleTablesParse) {
    const auto ok = parse_title_tables(R"({"schema_version": 1, "future_table": [1, 2]})");
    ASSERT_TRUE(ok) << ok.error().chain();
    EXPECT_EQ(ok->settings, format::TitleSettings{});
    const auto keyed = parse_title_tables(R"({"schema_version": 1, "settings": {"scene_script_xor_key": 90}})");
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->settings.scene_script_xor_key, 90);

    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"[1]", "title tables are not a JSON object"},
        {"{}", "title tables without a schema_version"},
        {R"({"schema_version": 2})", "unsupported title tables schema version 2"},
        {R"({"schema_version": "1"})", "unsupported title tables schema version \"1\""},
        {R"({"schema_version": 1, "settings": 5})", "title tables settings are not a JSON object"},
        {R"({"schema_version": 1, "settings": {"scene_script_xor_key": 256}})",
         "title setting scene_script_xor_key is not a byte"},
        {R"({"schema_version": 1, "settings": {"scene_script_xor_key": -1}})",
         "title setting scene_script_xor_key is not a byte"},
    };
    for (const auto& c : cases) {
        const auto r = parse_title_tables(c.json);
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().chain(), c.error);
    }
    const auto bad = parse_title_tables("{");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().chain().starts_with("title tables are not JSON: ")) << bad.error().chain();
}

TEST_F(TitleResources, TitleTablesLoad) {
    TempDir data;
    set_resource_search_path({data.path()});
    if (!find_title_resource("title_tables_overseas.json")) {
        log::ScopedCapture capture;
        const auto missing = load_title_tables_for_variant(1);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->settings, format::TitleSettings{});
        const auto records = capture.capture().records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, log::Level::Warn);
        EXPECT_EQ(records[0].message, "no title_tables_overseas.json; the title tables keep their defaults");
    }
    write_file(data.path() / "title_tables_orvain.json",
               std::string(R"({"schema_version": 1, "settings": {"scene_script_xor_key": 7}})"));
    EXPECT_EQ(load_title_tables_for_variant(2)->settings.scene_script_xor_key, 7);
    write_file(data.path() / "title_tables_japanese.json", std::string(R"({"schema_version": 9})"));
    EXPECT_EQ(load_title_tables_for_variant(0).error().chain(),
              "title_tables_japanese.json: unsupported title tables schema version 9");
}

}  // namespace
}  // namespace ostrel
