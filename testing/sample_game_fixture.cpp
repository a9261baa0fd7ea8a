/*
 * Gives tests a ready sample game folder, copied from one generated beforehand when the option set
 * matches and written on the spot otherwise. SampleGame runs the steps in its member initialisers:
 * a temporary folder, the game placed in it, then the table bundle read back from that same
 * folder. Its two open calls build an asset store from the folder and the bundle; one returns a
 * failure as a result, the other throws it.
 */
#include "testing/sample_game_fixture.hpp"

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

namespace ostrel::testing {

const std::vector<SampleGameSet>& sample_game_test_sets() {
    static const std::vector<SampleGameSet> sets = [] {
        SampleGameOptions fontless;
        fontless.font.clear();
        SampleGameOptions fontless_rules = fontless;  // the game tests' set
        fontless_rules.rule_images = true;
        return std::vector<SampleGameSet>{{"default", {}}, {"fontless", fontless}, {"fontless-rules", fontless_rules}};
    }();
    return sets;
}

SampleGameFacts place_sample_game(const std::filesystem::path& dir, unsigned variant,
                                  const SampleGameOptions& options) {
    if (const char* root = std::getenv("OSTREL_SAMPLE_GAMES"))
        for (const SampleGameSet& set : sample_game_test_sets()) {
            // Options are compared field by field, so a set that differs in a single value, such
            // as conf_parts 21 for 20, finds no ready copy.
            if (!(set.options == options)) continue;
            const auto written = std::filesystem::path(root) / set.name / sample_game_folder_name(variant);
            // Leaves the loop for the write below, so a variable naming an incomplete folder costs
            // time and not the test.
            if (!std::filesystem::is_directory(written)) break;
            std::filesystem::create_directories(dir);
            std::filesystem::copy(written, dir,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
            return sample_game_facts(variant);
        }
    return write_sample_game(dir, variant, options);
}

format::ExeBundle sample_bundle(const std::filesystem::path& dir, unsigned variant) {
    const auto bytes = read_file(dir / fmt::format("exe_tables_{}.oxt", sample_game_folder_name(variant)));
    auto bundle = format::read_exe_table_bundle(bytes);
    if (!bundle) throw std::runtime_error(bundle.error().chain());
    return std::move(*bundle);
}

// Members are initialised in declaration order: facts must come before bundle, because placing the
// game creates the table file that sample_bundle reads.
SampleGame::SampleGame(unsigned v, const SampleGameOptions& options)
    : dir("sample"), variant(v), facts(place_sample_game(dir.path(), v, options)), bundle(sample_bundle(dir.path(), v)) {}

Result<std::unique_ptr<assets::AssetStore>> SampleGame::open(int16_t language) const {
    return assets::AssetStore::open(dir.path(), std::nullopt, bundle, language);
}

std::unique_ptr<assets::AssetStore> SampleGame::open_ok(int16_t language) const {
    auto store = open(language);
    if (!store) throw std::runtime_error(store.error().chain());
    return std::move(*store);
}

}  // namespace ostrel::testing
