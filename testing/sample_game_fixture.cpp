#include "testing/sample_game_fixture.hpp"

#include <stdexcept>

#include <fmt/format.h>

namespace ostrel::testing {

format::ExeBundle sample_bundle(const std::filesystem::path& dir, unsigned variant) {
    const auto bytes = read_file(dir / fmt::format("exe_tables_{}.oxt", sample_game_folder_name(variant)));
    auto bundle = format::read_exe_table_bundle(bytes);
    if (!bundle) throw std::runtime_error(bundle.error().chain());
    return std::move(*bundle);
}

SampleGame::SampleGame(unsigned v, const SampleGameOptions& options)
    : dir("sample"), variant(v), facts(write_sample_game(dir.path(), v, options)), bundle(sample_bundle(dir.path(), v)) {}

Result<std::unique_ptr<assets::AssetStore>> SampleGame::open(int16_t language) const {
    return assets::AssetStore::open(dir.path(), std::nullopt, bundle, language);
}

std::unique_ptr<assets::AssetStore> SampleGame::open_ok(int16_t language) const {
    auto store = open(language);
    if (!store) throw std::runtime_error(store.error().chain());
    return std::move(*store);
}

}  // namespace ostrel::testing
