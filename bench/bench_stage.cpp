// The stage commands' hot paths: a stage fade over ten uncached full-HD pictures whose
// grade changed (every decode requested before the first wait) against decoding the
// same pictures one after another, and a stage frame of 40 motion-bound layers with
// the samples written back into the layers against the frame without that step.
#include <benchmark/benchmark.h>

#include "support/motion_fixture.hpp"
#include "game/game.hpp"
#include "game/model/message_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "motion/motion_tables.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/sample_game_stage.hpp"
#include "testing/stage_fixture.hpp"

namespace {

using namespace ostrel;

constexpr size_t kPictures = 10;

struct PictureGame {
    testing::SampleGame sample{0, [] {
        testing::SampleGameOptions o;
        o.font.clear();
        o.large_pictures = kPictures;
        return o;
    }()};
    std::unique_ptr<render::Renderer> renderer = testing::headless_renderer(64, 36);
    std::unique_ptr<game::Game> game;

    PictureGame() {
        set_title_variant(0);
        game = game::Game::create(sample.open_ok(), motion::MotionTables{}, game::MessageFonts{}, *renderer);
    }
    // Forgets every decoded picture, so the next loads decode again.
    void forget_pictures() {
        game->assets->texture_cache.clear();
        game->assets->recent_textures.clear();
        game->assets->texture_bytes = 0;
    }
};

const grade::GradeRequest kNewGrade{0, 1.1f, 1.0f, false};

// From the fade's first run to its transition's start. Both rows are timed in real time
// and their CPU time is the process's, every decoding thread's included.
void BM_StageFadeTenPictures(benchmark::State& state) {
    PictureGame g;
    const auto fads = testing::StageFixture::command("FADS", {"2", "500", "3"});
    for (size_t i = 0; i < kPictures; ++i) {
        stage::LayerRecord r;
        r.name = testing::large_picture_name(i);
        r.content = stage::LayerColour{};
        g.game->layers.replace_layer(int32_t(i), r);
    }
    for (auto _ : state) {
        state.PauseTiming();
        g.forget_pictures();
        for (auto& r : g.game->layers.records)
            if (r) {
                r->grade_request = kNewGrade;
                r->regrade_pending = true;
            }
        state.ResumeTiming();
        g.game->start_stage_transition(*g.renderer, fads);
        if (!g.game->layers.records[0]->image()) state.SkipWithError("picture not loaded");
    }
}
BENCHMARK(BM_StageFadeTenPictures)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The reference: the same ten decodes, each waited for before the next starts.
void BM_DecodeTenPicturesInTurn(benchmark::State& state) {
    PictureGame g;
    for (auto _ : state) {
        state.PauseTiming();
        g.forget_pictures();
        state.ResumeTiming();
        for (size_t i = 0; i < kPictures; ++i)
            if (!g.game->assets->texture(*g.renderer, testing::large_picture_name(i), kNewGrade))
                state.SkipWithError("picture not loaded");
    }
}
BENCHMARK(BM_DecodeTenPicturesInTurn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One tick of 40 layers bound to a spline motion: the layer animations and the motion
// evaluation, then (apply 1) each sample written into its layer; apply 2 is the script
// step's own motion section (each layer's values as the defaults, the evaluation and
// the write) after the layer animations.
void BM_StageFrameBound(benchmark::State& state) {
    const bool apply = state.range(0) == 1;
    const bool step_section = state.range(0) == 2;
    testing::StageFixture f(0);
    for (size_t i = 0; i < stage::kLayerSlots; ++i)
        f.run_image("STCH", {std::to_string(i), i % 2 ? "STAGE_RED" : "BG10", std::to_string(i * 10), "100"});
    f.game->layers.commit_pending();
    const auto tables = bench::twelve_key_motion_tables();
    if (step_section) {
        f.game->motion = tables;
        for (auto& r : f.game->layers.records)
            if (r) r->motion = stage::LayerMotion{1};
        for (auto _ : state) {
            f.game->layers.tick_effects(16.666666f);
            f.game->advance_layer_motions(*f.renderer, 16.666666f);
        }
        return;
    }
    std::vector<motion::MotionState> states(stage::kLayerSlots, motion::MotionState{1, 0, false, false});
    std::vector<motion::MotionSample> samples(stage::kLayerSlots);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto values = f.game->layer_channel_values(int64_t(i));
        std::copy(values.begin(), values.end(), samples[i].value.begin());
    }
    for (auto _ : state) {
        f.game->layers.tick_effects(16.666666f);
        for (size_t i = 0; i < states.size(); ++i) {
            samples[i] = tables.advance_all(states[i], samples[i], 16.666666f);
            if (apply) f.game->apply_motion_sample(*f.renderer, int64_t(i), samples[i]);
        }
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_StageFrameBound)->ArgName("apply")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
