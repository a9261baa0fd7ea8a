#pragma once
// The sample games of the asset tests, and the fixture that resets the engine-wide settings.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "format/exe_bundle.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"

namespace ostrel::assets::test {

using testing::sample_bundle;
using testing::SampleGame;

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
