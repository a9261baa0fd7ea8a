#include <gtest/gtest.h>

#include "globals/engine_globals.hpp"
#include "assets/title_resources.hpp"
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
    std::vector<std::string> saved_;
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

}  // namespace
}  // namespace ostrel
