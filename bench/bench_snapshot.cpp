// Game positions: the capture taken at every message line and backlog point (64 steps
// per frame in fast skip) with 3,000 variables and 40 layers, beside copying the
// variable map and the layer records it reads as the floor; and the backlog's memory
// when its 800 entries hold such positions. The slot codecs and the 140-slot rebuild
// are measured in bench_savedata.cpp beside their memcpy floors.

#include <malloc.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "support/bench_game.hpp"

namespace ostrel::bench {
namespace {

// 3,000 F variables and 40 image layers.
struct LoadedGame {
    LoadedGame() : bench(0) {
        game::Game& g = *bench.game;
        for (int i = 0; i < 3000; ++i) g.vars.set(fmt::format("F{:04}", i), i);
        for (int32_t slot = 0; slot < int32_t(stage::kLayerSlots); ++slot) {
            stage::LayerRecord r;
            r.name = fmt::format("IMG{:04}", slot);
            r.x = motion::Tween::at(float(slot));
            r.priority = slot + 1;
            g.layers.replace_layer(slot, std::move(r));
        }
        for (int i = 0; i < 3; ++i) g.message.page_lines.push_back(fmt::format("Line {} of the page.", i));
    }
    BenchGame bench;
};

void BM_CaptureSnapshot(benchmark::State& state) {
    LoadedGame loaded;
    const game::Game& g = *loaded.bench.game;
    for (auto _ : state) {
        game::GameSnapshot s = g.capture_snapshot(12, g.message.page_lines);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CaptureSnapshot)->Unit(benchmark::kMicrosecond);

// The floor: copies of what the capture reads, the variable map and the layer records.
void BM_CopyVarsAndLayerRecords(benchmark::State& state) {
    LoadedGame loaded;
    const game::Game& g = *loaded.bench.game;
    for (auto _ : state) {
        auto vars = g.vars.values();
        auto records = g.layers.records;
        benchmark::DoNotOptimize(vars);
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_CopyVarsAndLayerRecords)->Unit(benchmark::kMicrosecond);

// 800 pushes of full positions; counters give the heap the ring holds.
void BM_Backlog800Entries(benchmark::State& state) {
    LoadedGame loaded;
    game::Game& g = *loaded.bench.game;
    const game::GameSnapshot s = g.capture_snapshot(12, g.message.page_lines);
    double bytes = 0;
    for (auto _ : state) {
        g.backlog.clear();
        const size_t before = mallinfo2().uordblks;
        for (uint64_t i = 0; i < game::Backlog::kCapacity; ++i)
            g.push_backlog_entry(s, {0, i, 1}, false, game::kBacklogMessage);
        bytes = double(mallinfo2().uordblks) - double(before);
        benchmark::DoNotOptimize(g.backlog.size());
    }
    state.counters["ring_MB"] = bytes / 1e6;
    state.counters["entry_KB"] = bytes / double(game::Backlog::kCapacity) / 1e3;
}
BENCHMARK(BM_Backlog800Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ostrel::bench
