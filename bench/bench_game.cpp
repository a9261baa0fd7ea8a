// The script interpreter's hot paths: one step of 20,000 control commands (WKAD, IF__,
// GOTO and a label) with the heap allocations each command makes, beside a loop that
// only compares the commands' 32-bit codes; and the preloader's walk over a window of
// 240 image commands, 64 calls against the 16.7 ms of a frame; and the frame
// composition of an idle game with its allocations (also with a surface queued every
// frame), beside the same passes recorded directly.

#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"
#include "support/bench_game.hpp"

#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "globals/engine_globals.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/scene_script_writer.hpp"

namespace {

using ostrel::game::Game;

// The first title's game, with a script loaded in place of its scene.
struct BenchGame : ostrel::bench::BenchGame {
    BenchGame() : ostrel::bench::BenchGame(0) {}
    void load(const std::string& text) {
        game->scene = std::make_shared<const ostrel::vm::ParsedScene>(ostrel::vm::parse_scene_script(
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
        game->pc = 0;
        game->wait = ostrel::game::WaitState::none();
    }
};

void BM_ScriptDispatch(benchmark::State& state) {
    BenchGame b;
    b.game->enter_scene(b.sample.facts.busy_scene, std::nullopt);
    b.game->script_step(*b.renderer, 16.666666f, true);  // warm: the log ring and the variables
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        b.game->delay_ms = 0;
        b.game->script_step(*b.renderer, 16.666666f, true);
    }
    const double commands = double(state.iterations()) * Game::kRunBudget;
    state.counters["ns_per_command"] =
        benchmark::Counter(commands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_command"] = benchmark::Counter(double(ostrel::bench::allocation_count() - before) / commands);
}
BENCHMARK(BM_ScriptDispatch)->Unit(benchmark::kMillisecond);

// Reference: the same number of commands, only their codes compared with the known ones.
void BM_ScriptDispatchCodeCompareOnly(benchmark::State& state) {
    BenchGame b;
    const auto scene = b.game->assets->parsed_scene(b.sample.facts.busy_scene);
    const auto& commands = scene->commands;
    using ostrel::vm::command_code;
    static constexpr uint32_t kCodes[] = {command_code("WKAD"), command_code("IF__"), command_code("GOTO"),
                                          command_code("WKST")};
    for (auto _ : state) {
        uint64_t hits = 0;
        for (int32_t i = 0; i < Game::kRunBudget; ++i) {
            const uint32_t code = commands[size_t(i) % commands.size()].code;
            for (const uint32_t k : kCodes) hits += code == k;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["ns_per_command"] = benchmark::Counter(double(state.iterations()) * Game::kRunBudget,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptDispatchCodeCompareOnly)->Unit(benchmark::kMillisecond);

// The preloader's passes (a step that runs no command: the script waits) over about
// 240 image commands; compare the time with a 16.7 ms frame.
// A long wait, then `commands` picture commands over 40 layers (every third a move).
std::string preload_script(int commands) {
    ostrel::testing::SceneScriptWriter w;
    w.command("WTTM", {"100000"});
    for (int i = 0; i < commands; ++i) {
        const std::string layer = std::to_string(i % 40);
        if (i % 3 == 2)
            w.command("SNX2", {layer, "20"});
        else
            w.command("STCH", {layer, "IMG000" + std::to_string(1 + i % 4), "0", "0", "0", "0", "0", "0", "0",
                               std::to_string(i % 2), "1"});
    }
    return w.text();
}

// 64 passes with the window moving one command at every pass, so each pass walks the
// window and asks for its pictures (none waits unchanged).
void BM_PreloadWindowMoving(benchmark::State& state) {
    BenchGame b;
    b.load(preload_script(241));
    b.game->script_step(*b.renderer, 16.666666f, true);
    for (auto _ : state)
        for (int call = 0; call < 64; ++call) {
            b.game->pc = 1 + uint64_t(call % 2);
            b.game->script_step(*b.renderer, 0.0f, true);
        }
}
BENCHMARK(BM_PreloadWindowMoving)->Unit(benchmark::kMillisecond);

// Beside it, the same 64 passes with the window standing still: each pass sees the
// window unchanged and leaves at once, so this row times that early exit only.
void BM_PreloadWindowUnchangedEarlyExit(benchmark::State& state) {
    BenchGame b;
    b.load(preload_script(240));
    b.game->script_step(*b.renderer, 16.666666f, true);
    for (auto _ : state)
        for (int call = 0; call < 64; ++call) b.game->script_step(*b.renderer, 0.0f, true);
    state.counters["frame_share"] =
        benchmark::Counter(16.666666e-3 * double(state.iterations()), benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreloadWindowUnchangedEarlyExit)->Unit(benchmark::kMillisecond);

// One composed frame of an idle game at render scale 1 and 1.5 on the headless backend
// (which carries the copies and passes out on the CPU), with the heap allocations per
// frame; the reference below records the same passes directly.
void BM_ComposeIdleFrame(benchmark::State& state) {
    BenchGame b;
    b.renderer->set_render_scale(float(state.range(0)) / 100.0f);
    const auto overlay = [](Game&, ostrel::render::Renderer&, std::vector<ostrel::render::DrawItem>&) {};
    ostrel::game::compose_game_frame(*b.game, *b.renderer, overlay);  // the targets at this scale
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) ostrel::game::compose_game_frame(*b.game, *b.renderer, overlay);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_ComposeIdleFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// The same idle frame with a screen that queues a surface draw of two items every
// frame, as the screens' off-screen panels do: the queue reuses the storage of earlier
// frames, so after warm-up the frame allocates as little as the idle one.
void BM_ComposeIdleFrameWithSurfaceDraw(benchmark::State& state) {
    BenchGame b;
    ostrel::render::RenderTarget panel = b.renderer->create_render_target(320, 180, "panel");
    const auto overlay = [&panel](Game& game, ostrel::render::Renderer& renderer, std::vector<ostrel::render::DrawItem>&) {
        ostrel::game::SurfaceDraw& d = game.queue_surface_draw(panel, ostrel::render::Color{0, 0, 0, 0});
        d.items.push_back(ostrel::game::full_screen_item(renderer.white()));
        d.items.push_back(ostrel::game::full_screen_item(renderer.white(), {1, 0, 0, 0.5f}));
    };
    for (int warm = 0; warm < 2; ++warm) ostrel::game::compose_game_frame(*b.game, *b.renderer, overlay);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) ostrel::game::compose_game_frame(*b.game, *b.renderer, overlay);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_ComposeIdleFrameWithSurfaceDraw)->Unit(benchmark::kMicrosecond);

// Reference: the passes of that frame recorded by direct renderer calls.
void BM_ComposeIdleFrameDirectPasses(benchmark::State& state) {
    BenchGame b;
    b.renderer->set_render_scale(float(state.range(0)) / 100.0f);
    ostrel::game::compose_game_frame(*b.game, *b.renderer, {});
    Game& g = *b.game;
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        ostrel::render::FrameEncoder f = b.renderer->begin_frame();
        std::optional<ostrel::render::Color> clear = ostrel::render::Color{0, 0, 0, 1};
        b.renderer->draw_items(f, g.stage_target, clear, {});
        b.renderer->copy_target(f, g.stage_target, g.scene_target);
        b.renderer->copy_target(f, g.scene_target, g.canvas_target);
        b.renderer->present(std::move(f), g.canvas_target);
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_ComposeIdleFrameDirectPasses)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace
