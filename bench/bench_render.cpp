// The renderer's frame cost on the GLES backend: a synthetic 1920x1080 frame of five
// full-screen layers, two layer-blend layers and 1000 glyph-sized quads, presented and
// read back, split into CPU recording, GPU and readback time; and the vertex building
// of draw_items in records per millisecond.

#include <benchmark/benchmark.h>

#include <chrono>

#include "testing/gpu_model.hpp"

namespace {

using namespace ostrel;
using namespace ostrel::render;
using Clock = std::chrono::steady_clock;

DrawItem quad(SharedTexture t, float x0, float y0, float x1, float y1, BlendMode blend, ShaderKind kind) {
    DrawItem d;
    d.texture = std::move(t);
    d.corners = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    d.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    d.blend = blend;
    d.kind = kind;
    return d;
}

std::vector<DrawItem> synthetic_frame(Renderer& r, std::vector<SharedTexture>& keep) {
    std::vector<uint8_t> layer(256 * 256 * 4);
    for (size_t i = 0; i < layer.size(); ++i) layer[i] = static_cast<uint8_t>(i * 37 + i / 1024);
    std::vector<DrawItem> items;
    for (int i = 0; i < 7; ++i) {
        keep.push_back(r.create_texture(256, 256, {PixelKind::Rgba8, layer}, "layer"));
        BlendMode b = i == 0 ? BlendMode::Opaque : BlendMode::Alpha;
        if (i == 3) b = ps_blend(PsBlendOp::Overlay);
        if (i == 6) b = ps_blend(PsBlendOp::SoftLight);
        items.push_back(quad(keep.back(), 0, 0, 1920, 1080, b, ShaderKind::Sprite));
    }
    std::vector<uint8_t> atlas(512 * 512);
    for (size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<uint8_t>((i % 512) ^ (i / 512));
    keep.push_back(r.create_dynamic_texture(512, 512, true, "glyph cache"));
    r.write_dynamic_texture(*keep.back(), {0, 0, 512, 512}, 1, atlas);
    for (int g = 0; g < 1000; ++g) {
        float x = static_cast<float>((g % 50) * 38), y = static_cast<float>((g / 50) * 52 + 10);
        DrawItem d = quad(keep.back(), x, y, x + 36, y + 40, BlendMode::Alpha, ShaderKind::Text);
        float u = static_cast<float>(g % 14) / 16, v = static_cast<float>(g % 12) / 16;
        d.uvs = {{{u, v}, {u + 0.0625f, v}, {u + 0.0625f, v + 0.0625f}, {u, v + 0.0625f}}};
        d.color = {1, 1, 1, 1};
        items.push_back(std::move(d));
    }
    // The two layer-blend layers sit between ordinary layers; the glyphs come last.
    return items;
}

void BM_Frame(benchmark::State& state) {
    float scale = static_cast<float>(state.range(0)) / 100.0f;
    std::string why;
    auto r = testing::gles_renderer(1920, 1080, &why);
    if (!r) {
        state.SkipWithError(why.c_str());
        return;
    }
    r->set_render_scale(scale);
    RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
    std::vector<SharedTexture> keep;
    std::vector<DrawItem> items = synthetic_frame(*r, keep);
    std::vector<uint8_t> frame;
    double record = 0, gpu = 0, readback = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        FrameEncoder f = r->begin_frame();
        std::optional<Color> clear = Color{0, 0, 0, 1};
        r->draw_items(f, canvas, clear, items);
        auto t1 = Clock::now();
        r->present(std::move(f), canvas);
        (void)r->device().poll({.wait = true});
        auto t2 = Clock::now();
        auto info = r->read_back_frame(frame);
        auto t3 = Clock::now();
        if (!info || !info->has_value()) state.SkipWithError("readback failed");
        record += std::chrono::duration<double, std::milli>(t1 - t0).count();
        gpu += std::chrono::duration<double, std::milli>(t2 - t1).count();
        readback += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["record_ms"] = record / n;
    state.counters["gpu_ms"] = gpu / n;
    state.counters["readback_ms"] = readback / n;
    state.SetLabel(fmt::format("{}x{}", r->output_width(), r->output_height()));
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Vertex building and batching of draw_items on the headless backend (no GPU work).
void BM_DrawItemsVertexBuilding(benchmark::State& state) {
    auto r = testing::headless_renderer(64, 36);
    RenderTarget target = r->create_target_texture(192, 108, "target");
    target.logical_width = 1920;
    target.logical_height = 1080;
    SharedTexture atlas = r->create_dynamic_texture(64, 64, true, "glyph cache");
    std::vector<DrawItem> items;
    for (int g = 0; g < 5000; ++g) {
        float x = static_cast<float>((g % 100) * 19), y = static_cast<float>((g / 100) * 21);
        DrawItem d = quad(atlas, x, y, x + 18, y + 20, BlendMode::Alpha, ShaderKind::Text);
        if (g % 4 == 0) d.clip = Quad{{{x + 2, y - 5}, {x + 30, y + 3}, {x + 25, y + 30}, {x - 5, y + 25}}};
        items.push_back(std::move(d));
    }
    for (auto _ : state) {
        FrameEncoder f = r->begin_frame();
        std::optional<Color> clear;
        r->draw_items(f, target, clear, items);
        benchmark::DoNotOptimize(f.commands().finish());
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(items.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawItemsVertexBuilding)->Unit(benchmark::kMicrosecond);

}  // namespace
