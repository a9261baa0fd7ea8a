// One engine frame of an idle sample game and one audio pull of 256 frames, with the
// heap allocations each makes once warm; start to first frame and the game-folder
// inspection on a sample game scaled to a real title's counts; the full engine-state
// document beside a plain dump of the same JSON value.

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
#include "qvostrel/session.hpp"
#include "assets/files.hpp"
#include "format/scene_table.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"
#include "plugin/worker_fixture.hpp"
#include "qvostrel/diagnostics/state_document.hpp"
#include "game/game.hpp"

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

// A started session on the first title's sample game, through the descriptor.
struct Running {
    ostrel::testing::TempDir tmp{"bench-session"};
    std::string game = (tmp.path() / "game").string();
    std::string save = (tmp.path() / "save").string();
    const PluginDescriptor* d = qv_android_engine_plugin_v1();
    PluginHandle* h = nullptr;
    Running() {
        ostrel::testing::write_sample_game(game, 0);
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.sample_rate = 48000;
        h = d->create(&p, nullptr);
        if (h == nullptr || d->start(h) != 0) std::abort();
    }
    ~Running() { d->destroy(h); }
};

// The same below the descriptor, where the frame timings can be read.
struct RunningSession {
    ostrel::testing::TempDir tmp{"bench-session"};
    std::string game = (tmp.path() / "game").string();
    std::string save = (tmp.path() / "save").string();
    qvostrel::Session* s = nullptr;
    explicit RunningSession(double render_scale) {
        ostrel::testing::write_sample_game(game, 0);
        qvostrel::SessionCreateConfig c;
        c.game_root = game.c_str();
        c.save_root = save.c_str();
        c.sample_rate = 48000;
        c.render_scale = render_scale;
        s = qvostrel::qvostrel_create(&c, nullptr, nullptr);
        if (s == nullptr || qvostrel::Session::start(s) != 0) std::abort();
    }
    ~RunningSession() { qvostrel::Session::shutdown(s); }
};

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// One engine frame of an idle game (the sample scene waits for a click) as a tick
// round trip, split into the engine's update, composition and read-back, beside the
// 16.7 ms budget of a 60 Hz display; llvmpipe renders.
void BM_IdleEngineFrame(benchmark::State& state) {
    RunningSession r(double(state.range(0)) / 100.0);
    // Warm-up: the window fades in and the text reveals before the picture holds still.
    for (int i = 0; i < 300; ++i) qvostrel::Session::tick(r.s, 1.0 / 60.0);
    qvostrel::FrameTimings sum;
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        if (qvostrel::Session::tick(r.s, 1.0 / 60.0) != 1) std::abort();
        const qvostrel::FrameTimings t = qvostrel::Session::timings_of(r.s);
        sum.update_ms += t.update_ms;
        sum.compose_ms += t.compose_ms;
        sum.readback_ms += t.readback_ms;
    }
    const double n = double(state.iterations());
    state.counters["allocs_per_frame"] = double(ostrel::bench::allocation_count() - before) / n;
    state.counters["update_ms"] = sum.update_ms / n;
    state.counters["compose_ms"] = sum.compose_ms / n;
    state.counters["readback_ms"] = sum.readback_ms / n;
    state.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_IdleEngineFrame)->Arg(100)->Arg(150)->UseRealTime()->Unit(benchmark::kMillisecond);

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
        options.extra_image_names = 10000;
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

constexpr double kStartGoalMs = 250.0;

// Start to the first frame (the start request: opening the game, building the engine
// and rendering once) on the scaled game, beside a goal of 250 ms; the session is made
// and ended outside the timing.
void BM_StartToFirstFrame(benchmark::State& state) {
    const std::string folder = scaled_game().dir.path().string();
    ostrel::testing::TempDir save("bench-start");
    const std::string save_root = save.path().string();
    qvostrel::SessionCreateConfig c;
    c.game_root = folder.c_str();
    c.save_root = save_root.c_str();
    c.sample_rate = 48000;
    for (auto _ : state) {
        state.PauseTiming();
        qvostrel::Session* s = qvostrel::qvostrel_create(&c, nullptr, nullptr);
        if (s == nullptr) std::abort();
        state.ResumeTiming();
        if (qvostrel::Session::start(s) != 0) std::abort();
        state.PauseTiming();
        qvostrel::Session::shutdown(s);
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = kStartGoalMs;
}
BENCHMARK(BM_StartToFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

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

namespace {

// A started engine on the headless GPU backend with every layer slot filled (40 layer
// items), a full command history (64 commands) and 64 non-zero variables, so the game
// section carries its largest lists.
struct FullStateEngine {
    qvostrel::test::ScopedHeadlessGpu headless;
    ostrel::testing::TempDir tmp{"bench-state"};
    qvostrel::WorkerContext ctx;
    FullStateEngine()
        : ctx(qvostrel::test::test_worker_context((tmp.path() / "game").string(), (tmp.path() / "save").string())) {
        ostrel::testing::write_sample_game(tmp.path() / "game", 0);
        std::vector<uint8_t> frame;
        if (!qvostrel::start_engine(ctx, frame)) std::abort();
        ostrel::game::Game& game = *ctx.engine->game;
        for (size_t i = 0; i < ostrel::stage::kLayerSlots; ++i) {
            ostrel::stage::LayerRecord record;
            record.name = "BG" + std::to_string(10 + i);
            record.priority = static_cast<int32_t>(i);
            game.layers.records[i] = std::move(record);
        }
        for (size_t i = 0; i < ostrel::game::CommandLogRing::kCapacity; ++i) {
            ostrel::game::CommandLogEntry& e = game.command_log.push();
            e.scene = 3;
            e.pc = i;
            e.text = "STCH 3, BG" + std::to_string(i) + ", 0, 0, 500";
        }
        for (int i = 0; i < 64; ++i) game.vars.assign("F" + std::to_string(100 + i), i + 1);
    }
};

std::string full_state_document(qvostrel::WorkerContext& ctx) {
    return qvostrel::build_engine_state_document(ctx, true, std::nullopt, "tick_boundary", std::nullopt);
}

// Built from the running engine (sections, size limit, sorted compact text).
void BM_FullStateDocument(benchmark::State& state) {
    FullStateEngine engine;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = full_state_document(engine.ctx);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FullStateDocument)->Unit(benchmark::kMicrosecond);

// The reference: the same document, already a JSON value, written by a plain dump.
void BM_FullStateDocumentPlainDump(benchmark::State& state) {
    FullStateEngine engine;
    const nlohmann::json value = nlohmann::json::parse(full_state_document(engine.ctx));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = value.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FullStateDocumentPlainDump)->Unit(benchmark::kMicrosecond);

}  // namespace
