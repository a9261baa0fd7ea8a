#pragma once
// A sample game written into a temporary folder and opened through the asset store.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "format/exe_bundle.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"

namespace ostrel::assets::test {

inline format::ExeBundle sample_bundle(const std::filesystem::path& dir, unsigned variant) {
    const auto bytes = testing::read_file(
        dir / fmt::format("exe_tables_{}.oxt", testing::sample_game_folder_name(variant)));
    auto bundle = format::read_exe_table_bundle(bytes);
    if (!bundle) throw std::runtime_error(bundle.error().chain());
    return std::move(*bundle);
}

struct SampleGame {
    explicit SampleGame(unsigned v, const testing::SampleGameOptions& options = {})
        : dir("sample"), variant(v), facts(testing::write_sample_game(dir.path(), v, options)),
          bundle(sample_bundle(dir.path(), v)) {}

    Result<std::unique_ptr<AssetStore>> open(int16_t language = -1) const {
        return AssetStore::open(dir.path(), std::nullopt, bundle, language);
    }
    std::unique_ptr<AssetStore> open_ok(int16_t language = -1) const {
        auto store = open(language);
        if (!store) throw std::runtime_error(store.error().chain());
        return std::move(*store);
    }
    std::filesystem::path path(const std::string& name) const { return dir.path() / name; }

    testing::TempDir dir;
    unsigned variant;
    testing::SampleGameFacts facts;
    format::ExeBundle bundle;
};

// Resets the process-wide settings the asset store writes, around each test.
class AssetStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_engine_globals();
        set_system_locale_override(std::string("ja-jp"));
    }
    void TearDown() override {
        set_system_locale_override(std::nullopt);
        reset_engine_globals();
    }
};

}  // namespace ostrel::assets::test
