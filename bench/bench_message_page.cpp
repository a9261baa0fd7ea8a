// The message page on its hot paths: adding a line to an almost full page beside the
// layout of that line alone, and the per-frame text-layout snapshot of a page of about
// 300 glyphs beside publishing one block of 300 ready clusters; each row with its heap
// allocations per call. The engine frame's CPU budget is 1.6 ms.

#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "game/game.hpp"
#include "game/model/message_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "support/allocation_counter.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"
#include "text/message_layout.hpp"
#include "text/text_layout.hpp"

namespace {

using ostrel::game::Game;

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLine = "The wind in the old house sang a quiet song, and nobody answered her call.";

struct BenchGame {
    BenchGame() {
        ostrel::reset_engine_globals();
        ostrel::set_title_variant(0);
        ostrel::testing::SampleGameOptions options;
        options.font.clear();
        sample = std::make_unique<ostrel::testing::SampleGame>(0, options);
        renderer = ostrel::testing::headless_renderer(64, 36);
        game = Game::create(sample->open_ok(), {}, ostrel::game::MessageFonts{}, *renderer);
        auto set = ostrel::text::FontSet::from_font_file(ostrel::testing::read_file(kLatinFont));
        if (set) *game->fonts = std::move(*set);
        game->session_shared->text_layout = std::make_shared<ostrel::text::TextLayoutStore>();
    }
    // Lines until one more would start a new page.
    void fill_page() {
        game->clear_message_page(false);
        for (;;) {
            const uint64_t serial = game->message.message_serial;
            game->add_message_line(kLine, false);
            if (game->message.message_serial != serial) break;
        }
        // Keep all lines but the last: the page then has room for exactly one more.
        game->clear_message_page(false);
    }
    std::unique_ptr<ostrel::testing::SampleGame> sample;
    std::unique_ptr<ostrel::render::Renderer> renderer;
    std::unique_ptr<Game> game;
};

BenchGame& bench_game() {
    static BenchGame g;
    return g;
}

// Pages of n lines of kLine; n is the number of lines that still fit on one page.
size_t lines_per_page(BenchGame& b) {
    b.game->clear_message_page(false);
    size_t n = 0;
    for (;;) {
        const uint64_t serial = b.game->message.message_serial;
        b.game->add_message_line(kLine, false);
        if (b.game->message.message_serial != serial) return n;
        ++n;
    }
}

void BM_AddMessageLineToAlmostFullPage(benchmark::State& state) {
    BenchGame& b = bench_game();
    const size_t n = lines_per_page(b);
    uint64_t allocations = 0;
    // The page is refilled before each call: only the call is timed, by the row's own
    // clock (a paused timer would cost more than the call).
    for (auto _ : state) {
        b.game->clear_message_page(false);
        for (size_t i = 0; i + 1 < n; ++i) b.game->add_message_line(kLine, false);
        b.game->message.release_glyph_warmups();  // as the message layer does once it warmed them
        const uint64_t before = ostrel::bench::allocation_count();
        const auto t0 = std::chrono::steady_clock::now();
        b.game->add_message_line(kLine, false);
        const auto t1 = std::chrono::steady_clock::now();
        allocations += ostrel::bench::allocation_count() - before;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["lines"] = double(n);
    state.counters["allocs_per_call"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_AddMessageLineToAlmostFullPage)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Reference: the layout of the added line alone.
void BM_LayoutOneLine(benchmark::State& state) {
    BenchGame& b = bench_game();
    const auto tokens = ostrel::text::parse_markup(kLine, 1);
    const auto m = b.game->message_layout_metrics();
    std::vector<ostrel::text::LaidGlyph> glyphs;
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        glyphs.clear();
        benchmark::DoNotOptimize(
            ostrel::text::layout_message(*b.game->fonts, m.layout_box(), tokens, 0, m.left, m.first_y, m.left, glyphs, 0));
    }
    state.counters["allocs_per_call"] =
        double(ostrel::bench::allocation_count() - before) / double(state.iterations());
}
BENCHMARK(BM_LayoutOneLine)->Unit(benchmark::kMicrosecond);

// A shown page of about 300 glyphs.
void show_page(BenchGame& b) {
    b.game->clear_message_page(false);
    while (b.game->message.page_glyphs.size() < 300) b.game->add_message_line(kLine, false);
    auto& p = b.game->message;
    p.reveal_cursor = float(p.layout_counter);
    p.window_alpha = 1;
    p.window_fade = 0;
}

void BM_TextLayoutSnapshot300Glyphs(benchmark::State& state) {
    BenchGame& b = bench_game();
    show_page(b);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) b.game->text_layout_snapshot(true);
    state.counters["allocs_per_call"] =
        double(ostrel::bench::allocation_count() - before) / double(state.iterations());
    state.counters["glyphs"] = double(b.game->message.page_glyphs.size());
}
BENCHMARK(BM_TextLayoutSnapshot300Glyphs)->Unit(benchmark::kMicrosecond);

// Reference: publishing one block of 300 ready clusters.
void BM_PublishReadyBlocks(benchmark::State& state) {
    BenchGame& b = bench_game();
    std::string text(300, 'a');
    std::vector<ostrel::text::TextLayoutCluster> clusters;
    for (uint32_t i = 0; i < 300; ++i) clusters.push_back({i, i + 1, float(i), 100, 20, 40});
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        std::vector<ostrel::text::TextLayoutBlock> blocks;
        ostrel::text::text_layout_make_block(blocks, "dialogue-0", ostrel::text::TextLayoutRole::Dialogue,
                                             ostrel::text::TextLayoutWritingMode::Ltr, text, clusters);
        ostrel::text::text_layout_publish(*b.game->session_shared->text_layout, std::move(blocks), 1920, 1080);
    }
    state.counters["allocs_per_call"] =
        double(ostrel::bench::allocation_count() - before) / double(state.iterations());
}
BENCHMARK(BM_PublishReadyBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
