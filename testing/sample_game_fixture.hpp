#pragma once
// A sample game written into a temporary folder and opened through the asset store, the
// same way in every test folder.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_store.hpp"
#include "format/exe_bundle.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"

namespace ostrel::testing {

// The option sets of the sample games written once per build for the tests:
// `ostrel-mkgame OUT --test-sets` writes each variant of each set to OUT/<set>/<variant
// folder>, and CTest names OUT in OSTREL_SAMPLE_GAMES.
struct SampleGameSet {
    std::string name;
    SampleGameOptions options;
};
const std::vector<SampleGameSet>& sample_game_test_sets();

// Puts the sample game of a variant into `dir` (created when missing): a copy of the
// folder written once per build when OSTREL_SAMPLE_GAMES holds that option set, else a
// new one written as write_sample_game does.
SampleGameFacts place_sample_game(const std::filesystem::path& dir, unsigned variant,
                                  const SampleGameOptions& options = {});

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
