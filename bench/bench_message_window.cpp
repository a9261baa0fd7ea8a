// The message window's per-frame cost: `draw_message_layers` over a page of 300 glyphs
// in 10 lines (frames, line tables, glyph sprites, dash pieces and the click-wait icon)
// against the 1.6 ms of CPU a frame may spend on it, beside the reference: the same 300
// glyph sprites made directly from the font set, the floor of any message drawing.

#include <benchmark/benchmark.h>

#include "game/game.hpp"
#include "game/model/message_layers.hpp"
#include "support/bench_game.hpp"
#include "support/draw_lists.hpp"

namespace {

constexpr size_t kLines = 10, kPerLine = 30;

struct BenchWindow : ostrel::bench::BenchGame {
    BenchWindow() : BenchGame(0, true) {
        auto& m = game->message;
        m.window_alpha = 1;
        game->set_var("F822", 1);
        game->set_var("F1105", 9);
        game->click_icon_alpha = 1;
        game->last_dt_ms = 16.666666f;
        uint64_t sequence = 0;
        for (size_t l = 0; l < kLines; ++l) {
            m.reveal_records.push_back({m.page_glyphs.size(), 0.5f, l % 3 == 0, 300});
            m.page_lines.push_back("The quick brown fox jumps over");
            m.page_line_kinds.push_back(2);
            for (size_t i = 0; i < kPerLine; ++i) {
                ostrel::text::LaidGlyph g;
                g.code = char32_t('a' + (l * kPerLine + i) % 26);
                g.x = 300 + 44 * float(i);
                g.y = 200 + 80 * float(l);
                g.size = 45.6f;
                g.sequence = sequence++;
                g.outline = i % 2;  // half of them sway
                g.outline_metrics[0] = 2;
                g.outline_metrics[1] = 3;
                m.page_glyphs.push_back(g);
            }
        }
        m.reveal_cursor = float(sequence);
        m.layout_counter = sequence;
        ostrel::game::draw_message_layers(*game, *renderer);  // renders the glyphs into the cache
    }
};

void BM_DrawMessageLayers300(benchmark::State& state) {
    BenchWindow b;
    ostrel::bench::measure_draw_list(state, [&] { return ostrel::game::draw_message_layers(*b.game, *b.renderer); });
}
BENCHMARK(BM_DrawMessageLayers300)->Unit(benchmark::kMicrosecond);

// The reference: one glyph sprite per glyph from the font set, nothing else.
void BM_GlyphSpritesReference300(benchmark::State& state) {
    BenchWindow b;
    for (auto _ : state) {
        std::vector<ostrel::render::DrawItem> list;
        list.reserve(b.game->message.page_glyphs.size());
        ostrel::bench::append_plain_glyph_sprites(*b.game->fonts, *b.renderer, b.game->message.page_glyphs, list);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_GlyphSpritesReference300)->Unit(benchmark::kMicrosecond);

}  // namespace
