// Colour grading of a full-HD image (LUT path, luminance-ramp path, against a plain
// 256-entry LUT pass as the floor) and one animation step of a busy stage.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "globals/engine_globals.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"
#include "par/stripes.hpp"
#include "stage/layer_table.hpp"

namespace {

using namespace ostrel;

constexpr size_t kW = 1920, kH = 1080;

const std::vector<uint8_t>& source_image() {
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(kW * kH * 4);
        std::mt19937 rng(7);
        for (auto& b : v) b = uint8_t(rng());
        return v;
    }();
    return px;
}

void install_bench_presets() {
    grade::GradePresetTable t;
    for (auto& row : t) row.fill(grade::kUnset);
    // Row 2: a grey-scale map (ramp path); row 13: levels and two colour layers (LUT path).
    t[2][9] = 1;
    t[13] = {1.06f, -9, -9, 0.76f, -9, -9, 0.68f, -9, -9, 0, 255, 101, 0, 35, 2, 215, 61, 0, 21, 8};
    grade::install_grade_presets(false, t);
}

// range(0): preset; range(1): stripes (0 = all processors).
void BM_GradeImage(benchmark::State& state) {
    install_bench_presets();
    par::set_processor_override(size_t(state.range(1)));
    std::vector<uint8_t> px = source_image();
    const grade::GradeRequest req{int32_t(state.range(0)), 1.1f, 1.2f, false};
    for (auto _ : state) {
        state.PauseTiming();
        px = source_image();
        state.ResumeTiming();
        if (!grade::grade_image_parallel(req, px, true)) state.SkipWithError("grading failed");
        benchmark::DoNotOptimize(px.data());
    }
    par::set_processor_override(0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(BM_GradeImage)
    ->ArgNames({"preset", "stripes"})
    ->Args({13, 1})->Args({13, 2})->Args({13, 0})
    ->Args({2, 1})->Args({2, 2})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A 16x16 picture: the stripe runner's fixed cost dominates (range: stripes, 0 = all).
void BM_GradeSmallImage(benchmark::State& state) {
    install_bench_presets();
    par::set_processor_override(size_t(state.range(0)));
    const std::vector<uint8_t> source(source_image().begin(), source_image().begin() + 16 * 16 * 4);
    std::vector<uint8_t> px = source;
    const grade::GradeRequest req{13, 1.1f, 1.2f, false};
    for (auto _ : state) {
        px = source;
        if (!grade::grade_image_parallel(req, px, true)) state.SkipWithError("grading failed");
        benchmark::DoNotOptimize(px.data());
    }
    par::set_processor_override(0);
}
BENCHMARK(BM_GradeSmallImage)->ArgName("stripes")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: one plain 256-entry table pass over the same buffer on one thread.
void BM_PlainLut(benchmark::State& state) {
    std::array<uint8_t, 256> lut;
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(255 - i);
    std::vector<uint8_t> px = source_image();
    for (auto _ : state) {
        state.PauseTiming();
        px = source_image();
        state.ResumeTiming();
        for (size_t i = 0; i + 4 <= px.size(); i += 4) {
            px[i] = lut[px[i]];
            px[i + 1] = lut[px[i + 1]];
            px[i + 2] = lut[px[i + 2]];
        }
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(BM_PlainLut)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of 40 busy layers: tweens, quakes and haze ticking, and a spline motion
// sampled for each layer.
void BM_StageFrame(benchmark::State& state) {
    set_title_variant(0);
    stage::LayerTable table;
    for (size_t i = 0; i < stage::kLayerSlots; ++i) {
        stage::LayerRecord r;
        r.x = motion::Tween::animate(0, 100, 8, 4096);
        r.y = motion::Tween::animate(0, 50, 20, 4096);
        r.alpha = motion::Tween::animate(0, 1, 3, 4096);
        r.rotation = motion::Tween::animate(0, 90, 36, 4096);
        r.quake[0].kind = uint8_t(1 + i % 3);
        r.quake[0].duration = -1;
        r.quake[0].amp_x = 10;
        r.quake[0].amp_y = 8;
        r.quake[0].p0 = 20;
        r.quake[0].p1 = 40;
        r.quake[0].p2 = 2;
        r.haze.active = 1;
        table.replace_layer(int32_t(i), r);
    }
    motion::MotionData data;
    for (int k = 0; k < 12; ++k) {
        motion::MotionKey key;
        key.fill(-32767);
        key[0] = k * 500;
        key[2] = 1;  // spline
        key[8] = k * 1000;
        for (size_t c : {3, 4, 5, 9, 10}) key[c] = (k * 37 + int(c) * 11) % 300;
        data.keys.push_back(key);
    }
    data.key_end = {12};
    data.duration = {5500};
    data.channel_flags = {0, motion::channel_mask::kX | motion::channel_mask::kY | motion::channel_mask::kAlpha |
                                 motion::channel_mask::kRotation | motion::channel_mask::kScaleX |
                                 motion::channel_mask::kScaleY};
    const auto tables = motion::MotionTables::from_data(data, false, motion::LoopStartTable{{1, 1}});
    std::vector<motion::MotionState> states(stage::kLayerSlots, motion::MotionState{1, 0, false, false});
    std::vector<motion::MotionSample> samples(stage::kLayerSlots);
    for (auto _ : state) {
        table.tick_effects(16.666666f);
        for (size_t i = 0; i < states.size(); ++i) samples[i] = tables.advance_all(states[i], samples[i], 16.666666f);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
