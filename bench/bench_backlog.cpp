// The second title's backlog page on its hot path: eight rows laid out again and turned
// into draw items, as the page does every frame, beside the plain layout of the same
// eight texts in one box. The engine frame's CPU budget is 1.6 ms.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"
#include "support/bench_game.hpp"
#include "support/output_digest.hpp"
#include "testing/fixtures.hpp"
#include "testing/title_tables_writer.hpp"
#include "text/font_set.hpp"
#include "text/message_layout.hpp"

namespace {

using ostrel::game::BacklogRow;

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr size_t kRows = 8;

// Row texts of the lengths a backlog shows: short lines, a marked "@z" line, a coloured
// one, and one long enough to need the compact style.
const std::vector<std::string> kTexts = {
    "The wind in the old house sang a quiet song.",
    "Nobody answered her call, and the lamps went out one by one.",
    "@zWait!",
    "She counted the steps down to the cellar: @c2twelve@c0, and then one more.",
    "\"Is anyone there?\"",
    "The clock struck nine. Then ten. Then, impossibly, thirteen, and the hands began to turn "
    "backwards across the face while the pendulum hung perfectly still in the dark case.",
    "He laughed, but it was not a happy sound.",
    "Morning came at last, grey and cold over the hills.",
};

struct BacklogBench {
    BacklogBench() : b(2) {
        auto set = ostrel::text::FontSet::from_font_file(ostrel::testing::read_file(kLatinFont));
        if (set) *b.game->fonts = std::move(*set);
        b.game->assets->title_tables.window_styles = ostrel::testing::fixture_window_styles();
        for (size_t i = 0; i < kRows; ++i) {
            BacklogRow row;
            row.message_text = kTexts[i % kTexts.size()];
            row.id = i;
            row.window_style = i == 3 ? 22 : 0;
            rows.push_back(std::move(row));
        }
    }
    ostrel::bench::BenchGame b;
    std::vector<BacklogRow> rows;
};

BacklogBench& bench() {
    static BacklogBench g;
    return g;
}

void BM_EightBacklogRows(benchmark::State& state) {
    BacklogBench& f = bench();
    // Kept from call to call, as the page keeps its own.
    std::vector<ostrel::render::DrawItem> all;
    const auto rows = [&] {
        all.clear();
        for (size_t i = 0; i < f.rows.size(); ++i)
            f.b.game->append_backlog_row_draw_items(*f.b.renderer, f.rows[i], i, 40, 60 + 45 * float(i), 1.0f, all);
    };
    rows();
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        rows();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["allocs_per_call"] =
        double(ostrel::bench::allocation_count() - before) / double(state.iterations());
    state.counters["items"] = double(all.size());
    state.counters["digest"] = ostrel::bench::draw_items_digest(all);
}
BENCHMARK(BM_EightBacklogRows)->Unit(benchmark::kMicrosecond);

// Reference: the same eight texts parsed and laid out once each in a fixed box.
void BM_EightPlainLayouts(benchmark::State& state) {
    BacklogBench& f = bench();
    const auto m = f.b.game->default_message_box();
    std::vector<ostrel::text::LaidGlyph> glyphs;
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        for (size_t i = 0; i < f.rows.size(); ++i) {
            glyphs.clear();
            const auto tokens = ostrel::text::parse_markup(f.rows[i].message_text, 1);
            benchmark::DoNotOptimize(ostrel::text::layout_message(*f.b.game->fonts, m.layout_box(), tokens, 0, m.left,
                                                                  m.first_y, m.left, glyphs, 0));
        }
    }
    state.counters["allocs_per_call"] =
        double(ostrel::bench::allocation_count() - before) / double(state.iterations());
}
BENCHMARK(BM_EightPlainLayouts)->Unit(benchmark::kMicrosecond);

}  // namespace
