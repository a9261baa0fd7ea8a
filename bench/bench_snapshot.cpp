// Game positions: the capture taken at every message line and backlog point (64 steps
// per frame in fast skip) with 3,000 variables and 40 layers, beside copying the
// variable map and the layer records it reads as the floor; and the backlog's memory
// when its 800 entries hold such positions. The slot codecs and the 140-slot rebuild
// are measured in bench_savedata.cpp beside their memcpy floors.

#include <malloc.h>

#include <string>
#include <unordered_map>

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

// The floor: copies of what the capture reads, the variables as a plain map and the
// layer records.
void BM_CopyVarsAndLayerRecords(benchmark::State& state) {
    LoadedGame loaded;
    const game::Game& g = *loaded.bench.game;
    std::unordered_map<std::string, int32_t> map;
    g.vars.for_each([&](std::string_view name, int32_t value) { map.emplace(name, value); });
    for (auto _ : state) {
        auto vars = map;
        auto records = g.layers.records;
        benchmark::DoNotOptimize(vars);
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_CopyVarsAndLayerRecords)->Unit(benchmark::kMicrosecond);

void ring_counters(benchmark::State& state, double bytes) {
    state.counters["ring_MB"] = bytes / 1e6;
    state.counters["entry_KB"] = bytes / double(game::Backlog::kCapacity) / 1e3;
    // A rate of pushes per microsecond, inverted: microseconds a push.
    state.counters["us_per_push"] = benchmark::Counter(double(state.iterations() * game::Backlog::kCapacity) / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 800 message lines as a story makes them: before each capture two variables change
// and one layer moves, and each line's position also goes to the rewind history (300).
void BM_Backlog800Lines(benchmark::State& state) {
    LoadedGame loaded;
    game::Game& g = *loaded.bench.game;
    double bytes = 0;
    for (auto _ : state) {
        g.backlog.clear();
        g.history.clear();
        const size_t before = mallinfo2().uordblks;
        for (uint64_t i = 0; i < game::Backlog::kCapacity; ++i) {
            g.vars.set(fmt::format("F{:04}", i % 3000), int32_t(i) + 7);
            g.vars.set("F0042", int32_t(i));
            if (auto& r = g.layers.records[i % stage::kLayerSlots]) r->x = motion::Tween::at(float(i));
            game::GameSnapshot s = g.capture_snapshot(i, g.message.page_lines);
            if (g.history.size() >= game::kHistoryCapacity) g.history.erase(g.history.begin());
            g.history.push_back({s, i});
            g.push_backlog_entry(std::move(s), {0, i, 1}, false, game::kBacklogMessage);
        }
        bytes = double(mallinfo2().uordblks) - double(before);
        benchmark::DoNotOptimize(g.backlog.size());
    }
    ring_counters(state, bytes);
}
BENCHMARK(BM_Backlog800Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Beside it, one position pushed 800 times: no variable or layer changes between the
// pushes, so this row times the ring's push of an unchanged position only.
void BM_Backlog800PushesOfOnePosition(benchmark::State& state) {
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
    ring_counters(state, bytes);
}
BENCHMARK(BM_Backlog800PushesOfOnePosition)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reference for the ring's memory: the heap of the 3,000 variables held once as a map.
void BM_VariableMapItself(benchmark::State& state) {
    LoadedGame loaded;
    const game::Game& g = *loaded.bench.game;
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        std::unordered_map<std::string, int32_t> map;
        g.vars.for_each([&](std::string_view name, int32_t value) { map.emplace(name, value); });
        bytes = double(mallinfo2().uordblks) - double(before);
        benchmark::DoNotOptimize(map);
    }
    state.counters["map_MB"] = bytes / 1e6;
}
BENCHMARK(BM_VariableMapItself)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostrel::bench
