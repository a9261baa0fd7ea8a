// Colour grading of a full-HD image (LUT path, luminance-ramp path, against a plain
// 256-entry LUT pass as the floor), one animation step of a busy stage, and the frame
// composition of a busy stage beside the same draw list drawn straight (apart, and in
// turns within each iteration).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <random>
#include <variant>
#include <vector>

#include "support/motion_fixture.hpp"
#include "support/process_cpu.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "game/model/message_fonts.hpp"
#include "game/model/message_layers.hpp"
#include "globals/engine_globals.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"
#include "par/stripes.hpp"
#include "stage/layer_table.hpp"
#include "stage/stage_draw.hpp"
#include "text/font_set.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"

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
    const auto tables = bench::twelve_key_motion_tables();
    std::vector<motion::MotionState> states(stage::kLayerSlots, motion::MotionState{1, 0, false, false});
    std::vector<motion::MotionSample> samples(stage::kLayerSlots);
    for (auto _ : state) {
        table.tick_effects(16.666666f);
        for (size_t i = 0; i < states.size(); ++i) samples[i] = tables.advance_all(states[i], samples[i], 16.666666f);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

constexpr std::array<uint8_t, 4> kSolidTexel{120, 160, 200, 200};

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The crossfade's progress in the full stage.
constexpr float kTransitionElapsed = 400, kTransitionDuration = 1000;

// A 1080p stage of 40 layers: fills and solid images, two clipped groups of four, falling
// notes and the focus effect; on a game of the sample title. The full stage adds what a
// running scene shows besides: a crossfade from the last frame 40 % of the way, a shake
// of the message window and a message line half revealed.
struct BusyStage {
    testing::SampleGame sample{0, [] {
        testing::SampleGameOptions o;
        o.font.clear();
        return o;
    }()};
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<game::Game> game;
    render::SharedTexture solid;
    std::string why;

    BusyStage(bool gles, float scale, bool full = false) {
        set_title_variant(0);
        renderer = gles ? testing::gles_renderer(1920, 1080, &why) : testing::headless_renderer(1920, 1080);
        if (!renderer) return;
        renderer->set_render_scale(scale);
        game = game::Game::create(sample.open_ok(), motion::MotionTables{}, game::MessageFonts{}, *renderer);
        // Dynamic, so that each timed frame can rewrite it (see redraw_next_frame).
        solid = renderer->create_dynamic_texture(1, 1, false, "solid");
        renderer->write_dynamic_texture(*solid, {0, 0, 1, 1}, 4, kSolidTexel);
        const auto& tex = solid;
        for (size_t i = 0; i < stage::kLayerSlots; ++i) {
            stage::LayerRecord r;
            if (i % 3 == 0) r.content = stage::LayerColour{0.2f, 0.3f, 0.4f};
            else r.content = std::make_shared<const stage::StageImage>(stage::StageImage{tex, {200, 150}, {100, 75}, 1, false});
            r.x = motion::Tween::at(float(20 + (i * 37) % 440));
            r.y = motion::Tween::at(float(20 + (i * 53) % 230));
            r.alpha = motion::Tween::at(i % 4 == 0 ? 0.6f : 1.0f);
            r.priority = int32_t(i + 1);
            r.blend = i % 5 == 0 ? uint8_t(render::BlendMode::Add) : stage::kBlendAlpha;
            game->layers.replace_layer(int32_t(i), r);
        }
        for (size_t root : {8u, 24u}) {
            game->layers.records[root]->clip = stage::LayerClip{{200.0f + root * 20, 100, 900, 700}};
            game->layers.records[root]->clip_soft_width = 24;
            for (size_t m = root + 1; m < root + 4; ++m) game->layers.records[m]->group_parent = root;
        }
        game->layers.commit_pending();
        fx::screen_effect_set_kind(game->screen_effect, 1, 0);
        game->screen_effect.rate = 1;
        game->screen_effect.parts = fx::EffectParts{tex, tex, tex, tex};
        for (int i = 0; i < 120; ++i) game->advance_screen_effect(16.666666f);
        game->focus.kind = 4;
        game->focus.strength = 1;
        game->focus.offset_factor = 3;
        game->focus.target = -40;
        if (!full) return;
        // The old frame is the scene of the first composed frame.
        game->capture_old_frame = true;
        game->transition.state = 0;
        game->transition.duration = kTransitionDuration;
        game->transition.elapsed = kTransitionElapsed;
        game->shake.offset = {6, -4};
        auto set = text::FontSet::from_font_file(testing::read_file(kLatinFont));
        if (!set) {
            why = "no message font";
            renderer.reset();
            return;
        }
        *game->fonts = std::move(*set);
        game->add_message_line("The wind in the old house sang a quiet song, and nobody answered her call.", false);
        game->message.message_visible = true;
        game->message.window_alpha = 1;
        game->message.reveal_cursor = float(game->message.layout_counter) / 2;
    }

    // The reference: the stage's and the notes' items, and in the full stage the old frame
    // laid over them at the crossfade's weight and the message layers' items, drawn
    // straight into "canvas" as one list.
    std::vector<render::DrawItem> straight_items() {
        std::vector<render::DrawItem> items = stage::stage_collect_draw_items(game->layers, renderer->white());
        for (auto& item : fx::screen_effect_items(game->screen_effect, *game->screen_effect.parts))
            items.push_back(std::move(item));
        if (game->transition.state == 0)
            items.push_back(game::full_screen_item(game->old_frame_target.texture,
                                                   {1, 1, 1, 1 - kTransitionElapsed / kTransitionDuration}));
        game::draw_message_layers(*game, *renderer, items);
        return items;
    }

    // The GPU layer drops a submission that repeats the last one exactly (a steady frame).
    // Writing the solid image's texel again, unchanged, makes the next frame one that is
    // drawn, as a frame of a running scene is; both GPU rows do it before each frame.
    void redraw_next_frame() { renderer->write_dynamic_texture(*solid, {0, 0, 1, 1}, 4, kSolidTexel); }

    // After a frame: fails the row when the frame's submission was dropped as a repeat.
    bool drawn(benchmark::State& state) {
        if (!renderer->offscreen()->repeated) return true;
        state.SkipWithError("the frame repeated the last one and was not drawn");
        return false;
    }
};

// The commands of one frame, recorded by `frame` with the device's trace on: render
// passes, passes that clear, texture copies and the texels they copy in whole targets,
// as counters of the row.
template <typename F>
void count_commands(benchmark::State& state, render::Renderer& renderer, F&& frame) {
    renderer.device().set_trace(true);
    frame();
    renderer.device().set_trace(false);
    const std::vector<gpu::CommandBuffer> trace = renderer.device().take_trace();
    const double target_texels = double(renderer.output_width()) * renderer.output_height();
    double passes = 0, clears = 0, copies = 0, copied = 0;
    for (const gpu::CommandBuffer& b : trace)
        for (const gpu::Command& c : b.commands) {
            if (const auto* p = std::get_if<gpu::RenderPassCommand>(&c)) {
                ++passes;
                clears += p->clear ? 1 : 0;
            } else if (const auto* cp = std::get_if<gpu::CopyTextureToTexture>(&c)) {
                ++copies;
                copied += double(cp->width) * cp->height / target_texels;
            }
        }
    state.counters["passes"] = passes;
    state.counters["clears"] = clears;
    state.counters["copies"] = copies;
    state.counters["copied_targets"] = copied;
}

// CPU time of the calling thread, microseconds.
double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// CPU time of one composed frame on the headless backend, which draws nothing but clears
// and copies the targets' bytes on the CPU; range(0) = scale x 10.
void BM_ComposeGameFrame(benchmark::State& state) {
    BusyStage s(false, float(state.range(0)) / 10);
    for (auto _ : state) game::compose_game_frame(*s.game, *s.renderer, {});
}
BENCHMARK(BM_ComposeGameFrame)->ArgName("scale_x10")->Arg(10)->Arg(15)->Unit(benchmark::kMicrosecond);

// Whole frames on the GLES backend, read back: the composition (merged, and in the plain
// order of one step after another), and as the reference the stage's and the notes' items
// drawn straight into "canvas" and presented. CPU time is the process's: the software
// rasteriser draws on threads of its own. range(2): the full stage.
void BM_ComposeGameFrameGpu(benchmark::State& state) {
    BusyStage s(true, float(state.range(0)) / 10, state.range(2) != 0);
    if (!s.renderer) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    const game::ComposeForm form = state.range(1) != 0 ? game::ComposeForm::Plain : game::ComposeForm::Merged;
    // The full stage's first frame captures the old frame; the counted frame is a later one.
    if (s.game->capture_old_frame) game::compose_game_frame(*s.game, *s.renderer, {}, form);
    std::vector<uint8_t> frame;
    count_commands(state, *s.renderer, [&] {
        s.redraw_next_frame();
        game::compose_game_frame(*s.game, *s.renderer, {}, form);
        if (!s.renderer->read_back_frame(frame)) state.SkipWithError("read back failed");
    });
    double call_us = 0, call_cpu_us = 0;
    for (auto _ : state) {
        s.redraw_next_frame();
        const double cpu0 = thread_cpu_us();
        const auto t0 = std::chrono::steady_clock::now();
        game::compose_game_frame(*s.game, *s.renderer, {}, form);
        call_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        call_cpu_us += thread_cpu_us() - cpu0;
        if (!s.drawn(state)) break;
        if (!s.renderer->read_back_frame(frame)) state.SkipWithError("read back failed");
    }
    // The call on a drawn frame: recording and submitting, and on this backend much of the
    // drawing (a copy between targets waits for the passes before it). Its CPU time on
    // the calling thread leaves the waits out: the recording, the submission and the
    // driver's own work on this thread (vertex setup, the copies).
    state.counters["call_us"] = benchmark::Counter(call_us / double(state.iterations()));
    state.counters["call_cpu_us"] = benchmark::Counter(call_cpu_us / double(state.iterations()));
}
BENCHMARK(BM_ComposeGameFrameGpu)
    ->ArgNames({"scale_x10", "plain", "full"})
    ->ArgsProduct({{10, 15}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StraightDrawListGpu(benchmark::State& state) {
    BusyStage s(true, float(state.range(0)) / 10, state.range(1) != 0);
    if (!s.renderer) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    // The old frame the full stage fades from, as the composition captures it.
    if (s.game->capture_old_frame) game::compose_game_frame(*s.game, *s.renderer, {});
    const std::vector<render::DrawItem> items = s.straight_items();
    std::vector<uint8_t> frame;
    const auto draw = [&] {
        s.redraw_next_frame();
        render::FrameEncoder f = s.renderer->begin_frame();
        std::optional<render::Color> clear = render::Color{0, 0, 0, 1};
        s.renderer->draw_items(f, s.game->canvas_target, clear, items);
        s.renderer->present(std::move(f), s.game->canvas_target);
    };
    count_commands(state, *s.renderer, [&] {
        draw();
        if (!s.renderer->read_back_frame(frame)) state.SkipWithError("read back failed");
    });
    for (auto _ : state) {
        draw();
        if (!s.drawn(state)) break;
        if (!s.renderer->read_back_frame(frame)) state.SkipWithError("read back failed");
    }
}
BENCHMARK(BM_StraightDrawListGpu)
    ->ArgNames({"scale_x10", "full"})
    ->ArgsProduct({{10, 15}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

using ostrel::bench::process_cpu_ms;

// The two rows above in one: each iteration draws a composed frame and the straight list,
// each read back, in turns (first one, then the other, on every other iteration), so that
// both sides meet the same machine. The time is the composed frame's process CPU; the
// straight list's and the ratio stand beside it. range(1): the full stage.
void BM_ComposeBesideStraightGpu(benchmark::State& state) {
    BusyStage s(true, float(state.range(0)) / 10, state.range(1) != 0);
    if (!s.renderer) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    if (s.game->capture_old_frame) game::compose_game_frame(*s.game, *s.renderer, {});
    const std::vector<render::DrawItem> items = s.straight_items();
    std::vector<uint8_t> frame;
    double composed_ms = 0, straight_ms = 0;
    const auto composed = [&] {
        s.redraw_next_frame();
        const double cpu0 = process_cpu_ms();
        game::compose_game_frame(*s.game, *s.renderer, {});
        const bool drawn = s.drawn(state) && s.renderer->read_back_frame(frame).has_value();
        const double took = process_cpu_ms() - cpu0;
        composed_ms += took;
        return drawn ? took : -1.0;
    };
    const auto straight = [&] {
        s.redraw_next_frame();
        const double cpu0 = process_cpu_ms();
        render::FrameEncoder f = s.renderer->begin_frame();
        std::optional<render::Color> clear = render::Color{0, 0, 0, 1};
        s.renderer->draw_items(f, s.game->canvas_target, clear, items);
        s.renderer->present(std::move(f), s.game->canvas_target);
        const bool drawn = s.drawn(state) && s.renderer->read_back_frame(frame).has_value();
        straight_ms += process_cpu_ms() - cpu0;
        return drawn;
    };
    bool straight_first = false;
    for (auto _ : state) {
        if (straight_first && !straight()) break;
        const double took = composed();
        if (took < 0) break;
        state.SetIterationTime(took / 1e3);
        if (!straight_first && !straight()) break;
        straight_first = !straight_first;
    }
    const double n = double(state.iterations());
    state.counters["composed_cpu_ms"] = composed_ms / n;
    state.counters["straight_cpu_ms"] = straight_ms / n;
    state.counters["ratio"] = composed_ms / straight_ms;
}
BENCHMARK(BM_ComposeBesideStraightGpu)
    ->ArgNames({"scale_x10", "full"})
    ->ArgsProduct({{10, 15}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The group stream of the busy stage alone.
void BM_StageCompositeGroups(benchmark::State& state) {
    BusyStage s(false, 1);
    for (auto _ : state) {
        auto ops = stage::stage_composite_groups(s.game->layers, s.renderer->white(), s.game->rule_images);
        benchmark::DoNotOptimize(ops.data());
    }
}
BENCHMARK(BM_StageCompositeGroups)->Unit(benchmark::kMicrosecond);

}  // namespace
