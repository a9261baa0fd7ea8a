// The choice menu's per-frame cost against the 1.6 ms of CPU a frame may spend on it:
// `layout_choice_menu` of an open text list of four options (first title: glyphs, halo,
// markers and backdrop; second title: five option buttons and their glyphs), followed by
// the layers that close the message layers (panel grid, tea-time rows, timed-jump
// gauge). Beside it: the first title's glow sheet (the frame a new list opens, nine
// sprites per glyph) and the reference, the same glyphs' sprites made directly from the
// font set, the floor of any drawing of these texts.

#include <benchmark/benchmark.h>

#include "game/choice/choice_draw.hpp"
#include "game/game.hpp"
#include "game/choice/teatime_draw.hpp"
#include "support/allocation_counter.hpp"
#include "support/bench_game.hpp"
#include "support/draw_lists.hpp"
#include "support/output_digest.hpp"

namespace {


struct BenchMenu : ostrel::bench::BenchGame {
    explicit BenchMenu(unsigned variant) : BenchGame(variant, true) {
        game->message.window_alpha = 1;
        std::vector<ostrel::game::ChoiceOption> options;
        const size_t count = variant == 2 ? 5 : 4;
        for (size_t i = 0; i < count; ++i)
            options.push_back({"Go down to the harbour and wait for the ship " + std::to_string(i), int32_t(i), false});
        game->install_choice(ostrel::game::ChoiceState::create("F100", ostrel::game::ChoiceKind::List, options));
        auto& c = *game->choice;
        c.appear = 1;
        c.phase = ostrel::game::kChoiceShown;
        c.cursor = 1;
        c.previous_cursor = 0;
        c.highlight = 0.5f;
        for (size_t i = 0; i < c.reveal.size(); ++i) c.reveal[i] = c.glyph_count(i);
        // Part sets and the glow the drawing uses.
        std::vector<ostrel::render::SharedTexture> parts;
        for (uint32_t i = 0; i < 8; ++i) parts.push_back(renderer->create_dynamic_texture(64 + i, 64, false, "part"));
        game->choice_parts = parts;
        game->window_parts = parts;
        game->choice_glow_target = renderer->create_render_target(1920, 1080, "choice glow");
        game->pending_jump = 0;
        game->pending_jump_arg = 0;
        game->pending_jump_frames = 90;
        frame();  // renders the glyphs into the cache
    }
    std::vector<ostrel::render::DrawItem> frame() {
        std::vector<ostrel::render::DrawItem> list;
        game->layout_choice_menu(*renderer, list, 1.0f);
        ostrel::game::draw_choice_grid(*game, *renderer, list);
        ostrel::game::draw_teatime_layer(*game, *renderer, list);
        ostrel::game::draw_timed_jump_gauge(*game, *renderer, list);
        return list;
    }
    size_t glyphs() const {
        size_t n = 0;
        for (const auto& g : game->choice->option_glyphs) n += g.size();
        return n;
    }
};

void BM_ChoiceMenuFrame(benchmark::State& state) {
    BenchMenu b(unsigned(state.range(0)));
    ostrel::bench::measure_draw_list(state, [&] { return b.frame(); });
    state.counters["glyphs"] = double(b.glyphs());
}
BENCHMARK(BM_ChoiceMenuFrame)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The first title's frame that opens a list: the options laid out again and nine
// silhouette sprites per glyph for the glow sheet.
void BM_ChoiceGlowSheet(benchmark::State& state) {
    BenchMenu b(0);
    // Kept from call to call, as the composition keeps its own.
    std::vector<ostrel::render::DrawItem> items;
    const auto sheet = [&] {
        b.game->choice->sheet_dirty = true;
        ostrel::game::choice_sheet_items(*b.game, *b.renderer, items);
    };
    sheet();
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        sheet();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["allocs_per_call"] =
        double(ostrel::bench::allocation_count() - before) / double(state.iterations());
    state.counters["items"] = double(items.size());
    state.counters["digest"] = ostrel::bench::draw_items_digest(items);
}
BENCHMARK(BM_ChoiceGlowSheet)->Unit(benchmark::kMicrosecond);

// The reference: one sprite per option glyph from the font set, nothing else.
void BM_OptionGlyphSpritesReference(benchmark::State& state) {
    BenchMenu b(unsigned(state.range(0)));
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        std::vector<ostrel::render::DrawItem> list;
        list.reserve(b.glyphs());
        for (const auto& option : b.game->choice->option_glyphs)
            ostrel::bench::append_plain_glyph_sprites(*b.game->fonts, *b.renderer, option, list);
        benchmark::DoNotOptimize(list);
    }
    state.counters["allocs_per_call"] =
        double(ostrel::bench::allocation_count() - before) / double(state.iterations());
}
BENCHMARK(BM_OptionGlyphSpritesReference)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
