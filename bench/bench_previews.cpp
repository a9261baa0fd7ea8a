// Save-slot previews. The save and load screens ask for the picture of every visible
// slot on every frame: twelve lookups of rendered pictures through `Game::image_by_id`,
// beside the same twelve lookups in a plain hash map. And one picture rendered from a
// stage of five layers at 256x144, reduced to 248x140 and read back on llvmpipe, beside
// a plain copy of a 256x144 target and the read-back of a 248x140 one.

#include <benchmark/benchmark.h>

#include <array>
#include <unordered_map>

#include "support/bench_game.hpp"

#include "game/model/message_fonts.hpp"
#include "game/model/previews.hpp"
#include "testing/gpu_model.hpp"

namespace {

using namespace ostrel;

constexpr uint64_t kVisibleSlots = 12;
constexpr std::array<uint8_t, 4> kGrey{128, 128, 128, 255};

render::SharedTexture picture(render::Renderer& renderer) {
    return renderer.create_texture(1, 1, {render::PixelKind::Rgba8, kGrey}, "picture");
}

game::SavedLayer region(float x, float y, float w, float h, int32_t priority) {
    game::SavedLayer s;
    s.empty = false;
    s.fill = {1, game::Rgb{x / 1920.0f, y / 1080.0f, 0.5f}};
    s.x = (x + w / 2) / 4.0f;
    s.y = (y + h / 2) / 3.9705882f;
    s.scale_x = w / 2304.0f;
    s.scale_y = h / 1296.0f;
    s.priority = priority;
    return s;
}

std::vector<game::SavedLayer> five_layers() {
    return {region(0, 0, 1920, 1080, 1), region(0, 0, 960, 540, 2), region(960, 0, 960, 540, 3),
            region(300, 300, 600, 600, 4), region(1200, 450, 600, 600, 5)};
}

void BM_PreviewLookupTwelveSlots(benchmark::State& state) {
    bench::BenchGame b(0);
    game::GameSnapshot s;
    s.layers = five_layers();
    for (uint64_t id = 0; id < kVisibleSlots; ++id) b.game->previews.pictures[id] = picture(*b.renderer);
    for (auto _ : state)
        for (uint64_t id = 0; id < kVisibleSlots; ++id) benchmark::DoNotOptimize(b.game->image_by_id(id, s));
    if (!b.game->previews.queue.empty()) state.SkipWithError("a lookup missed");
}
BENCHMARK(BM_PreviewLookupTwelveSlots)->Unit(benchmark::kNanosecond);

// Reference: the same lookups in a plain map of shared textures.
void BM_PreviewLookupPlainMap(benchmark::State& state) {
    bench::BenchGame b(0);
    std::unordered_map<uint64_t, render::SharedTexture> map;
    for (uint64_t id = 0; id < kVisibleSlots; ++id) map[id] = picture(*b.renderer);
    for (auto _ : state)
        for (uint64_t id = 0; id < kVisibleSlots; ++id) {
            const auto it = map.find(id);
            render::SharedTexture hit = it == map.end() ? nullptr : it->second;
            benchmark::DoNotOptimize(hit);
        }
}
BENCHMARK(BM_PreviewLookupPlainMap)->Unit(benchmark::kNanosecond);

// A game over the first title's sample on llvmpipe.
struct GlesGame {
    const testing::SampleGame& sample = bench::shared_sample_game(0, false);
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<game::Game> game;
    std::string why;
    GlesGame() {
        reset_engine_globals();
        set_title_variant(0);
        renderer = testing::gles_renderer(256, 144, &why);
        if (renderer)
            game = game::Game::create(sample.open_ok(), motion::MotionTables{}, game::MessageFonts{}, *renderer);
    }
    void submit(render::FrameEncoder& frame) { renderer->device().queue().submit(frame.commands().finish()); }
};

void BM_PreviewRenderAndReduce(benchmark::State& state) {
    GlesGame g;
    if (!g.renderer) return state.SkipWithError(g.why.c_str());
    const std::vector<game::SavedLayer> layers = five_layers();
    for (auto _ : state) {
        g.game->previews.queue.push_back({layers, 1, std::nullopt});
        render::FrameEncoder frame = g.renderer->begin_frame();
        game::render_ready_previews(*g.game, *g.renderer, frame);
        g.submit(frame);
        const render::SharedTexture picture = g.game->previews.picture(1);
        if (!picture) return state.SkipWithError("no picture");
        benchmark::DoNotOptimize(testing::read_texture(g.renderer->device(), picture->texture));
    }
}
BENCHMARK(BM_PreviewRenderAndReduce)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reference: a 256x144 target copied into another, and a 248x140 target read back.
void BM_PreviewSizedCopyAndReadback(benchmark::State& state) {
    GlesGame g;
    if (!g.renderer) return state.SkipWithError(g.why.c_str());
    const render::RenderTarget a = g.renderer->create_render_target(256, 144, "a");
    const render::RenderTarget b = g.renderer->create_render_target(256, 144, "b");
    const render::RenderTarget picture = g.renderer->create_render_target(248, 140, "picture");
    for (auto _ : state) {
        render::FrameEncoder frame = g.renderer->begin_frame();
        g.renderer->copy_target(frame, a, b);
        g.submit(frame);
        benchmark::DoNotOptimize(testing::read_texture(g.renderer->device(), picture.texture->texture));
    }
}
BENCHMARK(BM_PreviewSizedCopyAndReadback)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
