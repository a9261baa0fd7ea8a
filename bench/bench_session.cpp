// One tick round trip on an idle engine (entry point, request, worker, reply, cache)
// and one audio pull of 256 frames, with the heap allocations each makes once warm.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"

#include "audio/host_pull.hpp"
#include "qvostrel/qvostrel.h"
#include "assets/files.hpp"
#include "format/scene_table.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"

namespace {

class Sine : public ostrel::audio::HostPullRenderer {
public:
    void start_processing() override {}
    void process(float* out, size_t frames, size_t channels) override {
        for (size_t f = 0; f < frames; ++f) {
            const float v = 0.25f * std::sin(phase_);
            phase_ += 0.0576f;
            if (phase_ > 6.2831853f) phase_ -= 6.2831853f;
            for (size_t c = 0; c < channels; ++c) out[f * channels + c] = v;
        }
    }

private:
    float phase_ = 0;
};

struct Running {
    ostrel::testing::TempDir tmp{"bench-session"};
    std::string game = (tmp.path() / "game").string();
    std::string save = (tmp.path() / "save").string();
    const PluginDescriptor* d = qv_android_engine_plugin_v1();
    PluginHandle* h = nullptr;
    Running() {
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.sample_rate = 48000;
        h = d->create(&p, nullptr);
        if (h == nullptr || d->start(h) != 0) std::abort();
    }
    ~Running() { d->destroy(h); }
};

void BM_TickRoundTrip(benchmark::State& state) {
    Running r;
    for (int i = 0; i < 100; ++i) r.d->tick(r.h, 1.0 / 60.0);  // warm-up
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) benchmark::DoNotOptimize(r.d->tick(r.h, 1.0 / 60.0));
    state.counters["allocs_per_tick"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_TickRoundTrip)->UseRealTime();

void BM_AudioPull256(benchmark::State& state) {
    Running r;
    ostrel::audio::host_pull_register(std::make_unique<Sine>());
    std::vector<int16_t> buffer(512);
    for (int i = 0; i < 100; ++i) r.d->audio_pull(r.h, buffer.data(), nullptr, 256);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        r.d->audio_pull(r.h, buffer.data(), nullptr, 256);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["allocs_per_pull"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_AudioPull256);

// The game-folder inspection of a sample game scaled to about 550 scenes, beside its
// reference: reading and decoding the scene archive alone (the bulk of the work).
struct ScaledGame {
    ostrel::testing::TempDir dir{"bench-inspect"};
    ScaledGame() {
        ostrel::testing::SampleGameOptions options;
        options.extra_scenes = 540;
        ostrel::testing::write_sample_game(dir.path(), 0, options);
    }
};

const ScaledGame& scaled_game() {
    static const ScaledGame game;
    return game;
}

void BM_InspectGame550Scenes(benchmark::State& state) {
    const std::string folder = scaled_game().dir.path().string();
    std::vector<char> out(4096);
    for (auto _ : state) {
        if (qvostrel_inspect_game(folder.c_str(), out.data(), out.size()) != 1) std::abort();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_InspectGame550Scenes)->Unit(benchmark::kMillisecond);

void BM_InspectGameReferenceReadAllscr(benchmark::State& state) {
    const auto path = scaled_game().dir.path() / "allscr.mrg";
    for (auto _ : state) {
        auto bytes = ostrel::assets::read_whole_file(path);
        if (!bytes) std::abort();
        auto table = ostrel::format::read_allscr(*bytes);
        if (!table) std::abort();
        benchmark::DoNotOptimize(table->scenes.data());
    }
}
BENCHMARK(BM_InspectGameReferenceReadAllscr)->Unit(benchmark::kMillisecond);

}  // namespace
