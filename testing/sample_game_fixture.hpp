#pragma once
// A sample game written into a temporary folder and opened through the asset store, the
// same way in every test folder.

#include <filesystem>
#include <memory>
#include <string>

#include "assets/asset_store.hpp"
#include "format/exe_bundle.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"

namespace ostrel::testing {

// The executable-table bundle a sample game folder carries beside its data.
format::ExeBundle sample_bundle(const std::filesystem::path& dir, unsigned variant);

struct SampleGame {
    explicit SampleGame(unsigned v, const SampleGameOptions& options = {});

    Result<std::unique_ptr<assets::AssetStore>> open(int16_t language = -1) const;
    // Throws std::runtime_error when the store does not open.
    std::unique_ptr<assets::AssetStore> open_ok(int16_t language = -1) const;
    std::filesystem::path path(const std::string& name) const { return dir.path() / name; }

    TempDir dir;
    unsigned variant;
    SampleGameFacts facts;
    format::ExeBundle bundle;
};

}  // namespace ostrel::testing
