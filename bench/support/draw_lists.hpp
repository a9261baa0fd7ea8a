#pragma once
// The loops the drawing benchmarks share: a draw list made once an iteration with its
// size as the "items" counter, and the reference of the text layers, one plain sprite
// per glyph made directly from the font set (the floor of any drawing of the glyphs).

#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/renderer.hpp"
#include "text/font_set.hpp"

namespace ostrel::bench {

// Runs `make` (giving a std::vector<render::DrawItem>) once an iteration.
template <class Make>
void measure_draw_list(benchmark::State& state, Make&& make) {
    size_t items = 0;
    for (auto _ : state) {
        auto list = make();
        items = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["items"] = double(items);
}

// Appends a white sprite of each glyph to `out`.
inline void append_plain_glyph_sprites(text::FontSet& fonts, render::Renderer& renderer,
                                       std::span<const text::LaidGlyph> glyphs, std::vector<render::DrawItem>& out) {
    for (const text::LaidGlyph& g : glyphs)
        if (auto item = fonts.glyph_sprite(renderer, g, {1, 1, 1, 1}, 0, 0)) out.push_back(std::move(*item));
}

}  // namespace ostrel::bench
