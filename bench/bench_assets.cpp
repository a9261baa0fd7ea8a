// Opening a sample game scaled to a real title's counts (about 550 scenes, 10 000
// image names), and a texture request served cold (found, read, decoded, uploaded)
// against one served from the cache.
#include <benchmark/benchmark.h>

#include "assets/asset_store.hpp"
#include "assets/images.hpp"
#include "format/exe_bundle.hpp"
#include "globals/engine_globals.hpp"
#include "render/renderer.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game.hpp"

namespace {

using namespace ostrel;

// Writes the enlarged sample game to a temporary directory and keeps the table bundle read back
// from it. Members are initialised before the constructor body, so dir.path() is ready when the
// files are written. Stores are opened on that directory, so this object has to outlive them.
struct ScaledGame {
    ScaledGame() : dir("bench_assets") {
        testing::SampleGameOptions options;
        options.extra_scenes = 547;
        options.extra_image_names = 10000;
        testing::write_sample_game(dir.path(), 0, options);
        bundle = *format::read_exe_table_bundle(testing::read_file(dir.path() / "exe_tables_japanese.oxt"));
    }
    testing::TempDir dir;
    format::ExeBundle bundle;
};

ScaledGame& scaled_game() {
    // Built at the first call and shared by the benchmarks here; each calls this before its loop,
    // so writing the files is not timed.
    static ScaledGame game;
    return game;
}

void BM_OpenScaledGame(benchmark::State& state) {
    auto& game = scaled_game();
    set_system_locale_override(std::string("ja-jp"));
    for (auto _ : state) {
        auto store = assets::AssetStore::open(game.dir.path(), std::nullopt, game.bundle, 0);
        if (!store) state.SkipWithError(store.error().chain().c_str());
        // The store is destroyed at the end of each pass, so the row's time covers closing as well
        // as opening.
        benchmark::DoNotOptimize(store);
    }
}
BENCHMARK(BM_OpenScaledGame)->Unit(benchmark::kMillisecond);

void BM_TextureCold(benchmark::State& state) {
    auto& game = scaled_game();
    auto store = *assets::AssetStore::open(game.dir.path(), std::nullopt, game.bundle, 0);
    auto renderer = testing::headless_renderer(64, 64);
    const char* name = state.range(0) == 0 ? "IMG0001" : "IMG0002";  // BNTX, JPEG
    for (auto _ : state) {
        // The removal is timed too; without it, passes after the first would find the picture in
        // the cache.
        store->texture_cache_remove(name);
        benchmark::DoNotOptimize(store->texture(*renderer, name, {}));
    }
}
BENCHMARK(BM_TextureCold)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TextureCached(benchmark::State& state) {
    auto& game = scaled_game();
    auto store = *assets::AssetStore::open(game.dir.path(), std::nullopt, game.bundle, 0);
    auto renderer = testing::headless_renderer(64, 64);
    // Fills the cache before timing starts, so the first timed request is already a hit.
    store->texture(*renderer, "IMG0001", {});
    for (auto _ : state) benchmark::DoNotOptimize(store->texture(*renderer, "IMG0001", {}));
}
BENCHMARK(BM_TextureCached)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
