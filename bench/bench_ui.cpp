// The screens' per-frame building blocks beside plain references in the same run: 60
// named part draws against 60 pushes of textures found beforehand, and one step of the
// title particles and embers at their caps against a plain loop moving as many
// particles; and the slot list rebuilt from 140 used slots against 140 plain decodes
// (not per frame: at start and after each save); and the save screen's slot order and
// hit targets over 100 used slots against sorting as many (time, slot) pairs; and the
// screens' whole frame on the title and an idle game screen against the game's own tick
// of that frame; and, not per frame but when their screens open, the flowchart's layout
// against a plain depth sort of as many sprites and the gallery's rows against the
// seen-image lookups they make. The engine frame's CPU budget is 1.6 ms.

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "assets/asset_store.hpp"
#include "flow/flow_layout.hpp"
#include "gallery/gallery_table.hpp"
#include "game/model/text_helpers.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "game/staging/image_seen.hpp"
#include "render/types.hpp"
#include "support/allocation_counter.hpp"
#include "support/bench_game.hpp"
#include "testing/chapter_titles_fixture.hpp"
#include "testing/fixtures.hpp"
#include "testing/savedata_fixtures.hpp"
#include "text/font_set.hpp"
#include "text/ui_text.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/draw/part_sets.hpp"
#include "ui/draw/particles.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/gallery/gallery_pages.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/menu/menu_screen.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/title/title_screen.hpp"

namespace {

using ostrel::render::DrawItem;
using ostrel::ui::PartSetTable;

constexpr size_t kDraws = 60;

// A table of a screen's size: 200 parts, of which a frame draws 60.
struct PartBench {
    PartBench() {
        ostrel::ui::PartSet set;
        for (size_t i = 0; i < 200; ++i) {
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 64, t->height = 32;
            set.emplace_back("part_" + std::to_string(i), std::move(t));
        }
        table.merge(std::move(set));
        for (size_t i = 0; i < kDraws; ++i) names.push_back("part_" + std::to_string(i * 3));
        items.reserve(4 * kDraws);
    }
    PartSetTable table;
    std::vector<std::string> names;
    std::vector<DrawItem> items;
};

PartBench& parts() {
    static PartBench p;
    return p;
}

// The load screen over the menu with its 100 manual slots used, saved at scattered times.
struct SaveScreenBench {
    SaveScreenBench() : b(0) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        ui->save_data.slots.assign(ui->save_data.image.layout().slot_count, std::nullopt);
        uint64_t time = 1'700'000'000;
        for (uint64_t n = 0; n < 100; ++n) {
            time = time * 6364136223846793005u + 1442695040888963407u;  // a fixed scatter
            ostrel::game::GameSnapshot s;
            s.timestamp = int64_t(time >> 33);
            keyed.emplace_back(uint64_t(s.timestamp), n);
            ui->save_data.slots[n] = std::move(s);
        }
        ui->screen = ostrel::ui::Screen::Menu{};
        ui->push_screen(ostrel::ui::Screen::SaveLoad{0, false});
        sorted.reserve(keyed.size());
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<std::pair<uint64_t, uint64_t>> keyed, sorted;
    std::vector<ostrel::ui::HitTarget> targets;
};

SaveScreenBench& save_screen() {
    static SaveScreenBench s;
    return s;
}

// The gallery's opening over a generated table of the title's size: 458 rows of 1977
// layers, every other image seen, 105 alternates on unseen images; against the same
// 1977 seen-image lookups in a plain loop. Not per frame: once per opening.
struct GalleryBench {
    GalleryBench() : b(0) {
        auto& store = *b.game->assets;
        std::vector<ostrel::GalleryRow> rows(ostrel::kGalleryTableRows);
        std::vector<ostrel::GalleryAlternate> alternates;
        constexpr size_t kLayers = 1977;
        for (size_t k = 0; k < kLayers; ++k) {
            names.push_back(fmt::format("IMG{:04}", k + 1));
            store.image_index[names.back()] = k + 1;
            if (k % 2 == 0) ostrel::game::bitset_test_and_set(b.game->seen_bits, k + 1);
            const auto name = *ostrel::gallery_image_name(names.back());
            rows[k * rows.size() / kLayers].layers.push_back({name, uint16_t(k), 1920, 0, 1080});
            if (k % 2 == 1 && alternates.size() < ostrel::kGalleryAlternateRows)
                alternates.push_back({name, {"KRS_A_01_02_A01"}});
        }
        store.title_tables.gallery.rows = std::move(rows);
        store.title_tables.gallery.alternates = std::move(alternates);
    }
    ostrel::bench::BenchGame b;
    std::vector<std::string> names;
};

GalleryBench& gallery_bench() {
    static GalleryBench g;
    return g;
}

void BM_GalleryPages(benchmark::State& state) {
    GalleryBench& g = gallery_bench();
    std::vector<std::vector<uint64_t>> groups;
    groups.reserve(ostrel::kGalleryTableRows);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        groups.clear();
        ostrel::ui::GalleryPageIterator it{g.b.game.get(), false, 0, ostrel::ui::kGalleryRows};
        while (auto page = ostrel::ui::next_gallery_page(it)) groups.push_back(std::move(*page));
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["allocs_per_opening"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_GalleryPages)->Unit(benchmark::kMicrosecond);

void BM_GallerySeenLookupsPlain(benchmark::State& state) {
    GalleryBench& g = gallery_bench();
    for (auto _ : state) {
        size_t seen = 0;
        for (const std::string& name : g.names) {
            const auto id = ostrel::game::PersistentRecords::image_seen_id(*g.b.game, name);
            seen += id && ostrel::game::bitset_test(g.b.game->seen_bits, *id);
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_GallerySeenLookupsPlain)->Unit(benchmark::kMicrosecond);

// One frame's asks of the save screen: the order, then the targets (which order again).
void BM_SaveScreenTargets(benchmark::State& state) {
    SaveScreenBench& s = save_screen();
    hit_targets(*s.ui, *s.b.game, s.targets);  // warm: the kept lists reach their size
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.ui->save_load_screen->save_slot_order(*s.ui, false).data());
        hit_targets(*s.ui, *s.b.game, s.targets);
        benchmark::DoNotOptimize(s.targets.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_SaveScreenTargets);

// The same 100 (time, slot) pairs sorted newest first with std::sort.
void BM_SaveSlotSortPlain(benchmark::State& state) {
    SaveScreenBench& s = save_screen();
    for (auto _ : state) {
        s.sorted.assign(s.keyed.begin(), s.keyed.end());
        std::sort(s.sorted.begin(), s.sorted.end(), [](const auto& a, const auto& b) { return a > b; });
        benchmark::DoNotOptimize(s.sorted.data());
    }
}
BENCHMARK(BM_SaveSlotSortPlain);

void BM_DrawParts(benchmark::State& state) {
    PartBench& p = parts();
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        p.items.clear();
        for (size_t i = 0; i < kDraws; ++i)
            ostrel::ui::draw_part(p.table, p.items, p.names[i], float(i), 10, 64, 32, {true, 0, 0, 32, 16});
        benchmark::DoNotOptimize(p.items.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_DrawParts);

// The same items pushed with their textures looked up before the loop.
void BM_DrawPartsPrefound(benchmark::State& state) {
    PartBench& p = parts();
    std::vector<std::shared_ptr<ostrel::render::GpuTexture>> found;
    for (const auto& name : p.names) found.push_back(*p.table.find(name));
    for (auto _ : state) {
        p.items.clear();
        for (size_t i = 0; i < kDraws; ++i) {
            DrawItem& item = p.items.emplace_back();
            item.texture = found[i];
            const float x = float(i);
            item.corners = {{{x, 10}, {x + 64, 10}, {x + 64, 42}, {x, 42}}};
            item.uvs = {{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}};
        }
        benchmark::DoNotOptimize(p.items.data());
    }
}
BENCHMARK(BM_DrawPartsPrefound);

// Fields held at their caps: every step spawns into full lists and moves 420 particles.
void BM_ParticleStep(benchmark::State& state) {
    ostrel::ui::TitleParticleField title;
    title.rng = ostrel::game::tinymt32_init(1);
    ostrel::ui::EmberField embers;
    embers.rng = ostrel::game::tinymt32_init(2);
    embers.strength = 1;
    title.pieces.assign(120, {0, 1, 1e9f});
    title.sparkles.assign(200, {0, 1, 1e9f});
    embers.particles.assign(100, {1, 1e9f});
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        ostrel::ui::step_title_particles(title, 1, 0);
        ostrel::ui::step_embers(embers, 1);
        benchmark::DoNotOptimize(title.pieces.data());
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_ParticleStep);

// The same 420 particles moved in a plain loop.
void BM_ParticleMovePlain(benchmark::State& state) {
    std::vector<ostrel::ui::Ember> particles(420, {1, 1e9f, 0, 0.1f, 0.2f, 1, 10, 10});
    for (auto _ : state) {
        for (auto& e : particles) {
            e.x += e.vx;
            e.y -= e.vy;
            e.age += 1;
        }
        benchmark::DoNotOptimize(particles.data());
    }
}
BENCHMARK(BM_ParticleMovePlain);

// The screens' frame: `Ui::update` of one 16.67 ms frame on the title, its particles
// and embers at their caps, and on the game screen while the story waits for a click;
// the reference is `Game::tick` of the same idle frame.
struct UpdateBench {
    UpdateBench() : b(0) {
        b.game->enter_scene(b.sample.facts.message_scene, std::nullopt);
        for (int i = 0; i < 300; ++i) b.game->tick(*b.renderer, kFrameMs);
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
    }
    void on_title() {
        ui->enter_title_screen(*b.game);
        ui->title_screen->title_particles.pieces.assign(120, {0, 1, 1e9f});
        ui->title_screen->title_particles.sparkles.assign(200, {0, 1, 1e9f});
        ui->embers.particles.assign(100, {1, 1e9f});
        ui->embers.strength = 1;
        for (int i = 0; i < 120; ++i) ui->update(*b.game, *b.renderer, kFrameMs);  // the fade-in ends
    }
    void on_game() {
        ui->enter_game_screen();
        for (int i = 0; i < 120; ++i) ui->update(*b.game, *b.renderer, kFrameMs);
    }
    static constexpr float kFrameMs = 16.666666f;
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
};

void run_ui_update(benchmark::State& state, UpdateBench& u) {
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) u.ui->update(*u.b.game, *u.b.renderer, UpdateBench::kFrameMs);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}

void BM_UiUpdateTitle(benchmark::State& state) {
    UpdateBench u;
    u.on_title();
    run_ui_update(state, u);
}
BENCHMARK(BM_UiUpdateTitle)->Unit(benchmark::kMicrosecond);

void BM_UiUpdateGame(benchmark::State& state) {
    UpdateBench u;
    u.on_game();
    run_ui_update(state, u);
}
BENCHMARK(BM_UiUpdateGame)->Unit(benchmark::kMicrosecond);

// The reference: the game's own tick of the same idle frame.
void BM_GameTickIdle(benchmark::State& state) {
    UpdateBench u;
    for (auto _ : state) u.b.game->tick(*u.b.renderer, UpdateBench::kFrameMs);
}
BENCHMARK(BM_GameTickIdle)->Unit(benchmark::kMicrosecond);

struct SlotBench {
    SlotBench() : b(0) {
        ostrel::game::GameSnapshot s;
        s.scene_index = b.sample.facts.control_flow_scene;
        const auto record = ostrel::game::encode_save_slot(*b.game, s);
        if (!record) throw std::runtime_error("no slot record");
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        for (int64_t n = 0; n < 140; ++n)
            if (!ui->save_data.image.write_slot(n, *record)) throw std::runtime_error("slot write");
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
};

// Each row makes its own slots, so that what an earlier row left in the game (a decoded
// scene, a cache) does not change its result.
void BM_RefreshSaveSlotList(benchmark::State& state) {
    SlotBench s;
    for (auto _ : state) refresh_save_slot_list(*s.ui, *s.b.game);
}
BENCHMARK(BM_RefreshSaveSlotList)->Unit(benchmark::kMicrosecond);

void BM_DecodeSlotsPlain(benchmark::State& state) {
    SlotBench s;
    for (auto _ : state)
        for (int64_t n = 0; n < 140; ++n)
            benchmark::DoNotOptimize(ostrel::game::decode_save_slot(*s.b.game, *s.ui->save_data.image.slot_record(n)));
}
BENCHMARK(BM_DecodeSlotsPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

// The configuration's sound page with all 19 voice rows: its control list and touch
// rectangles as a frame builds them (the hover hint and the pointer read both), against
// copying as many rectangles.
namespace {

struct ConfigBench {
    ConfigBench() : b(0) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        for (uint32_t i = 0; i < ostrel::ui::ConfigListCursor::kEntries; ++i)
            b.game->set_var(ostrel::ui::config_list_gate(i), 4);
        config_paging(*ui).page = 1;
        ui->config_screen->open_config_screen(*ui, *b.game);
        if (ui->config_screen->voice_list.size() != ostrel::ui::ConfigListCursor::kEntries)
            throw std::runtime_error("voice rows missing");
        targets = hit_targets(*ui, *b.game);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<ostrel::ui::HitTarget> targets;
};

ConfigBench& config_bench() {
    static ConfigBench c;
    return c;
}

void BM_ConfigTargets(benchmark::State& state) {
    ConfigBench& c = config_bench();
    // Into kept lists, as the frame's drawing and hover build them.
    std::vector<ostrel::ui::ConfigControl> controls;
    std::vector<ostrel::ui::HitTarget> targets;
    c.ui->config_screen->config_layout(config_paging(*c.ui).shown_scroll, controls);
    hit_targets(*c.ui, *c.b.game, targets);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        c.ui->config_screen->config_layout(config_paging(*c.ui).shown_scroll, controls);
        hit_targets(*c.ui, *c.b.game, targets);
        benchmark::DoNotOptimize(controls.data());
        benchmark::DoNotOptimize(targets.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["targets"] = double(c.targets.size());
}
BENCHMARK(BM_ConfigTargets)->Unit(benchmark::kMicrosecond);

void BM_ConfigTargetsPlain(benchmark::State& state) {
    ConfigBench& c = config_bench();
    for (auto _ : state) {
        std::vector<ostrel::ui::HitTarget> copy = c.targets;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ConfigTargetsPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A chart table of the title's size: 277 rows in the sixteen phases' row ranges and 1286
// cells of every line kind, with nodes, links, titles and thumbnails; all progress set.
struct FlowchartBench {
    std::vector<ostrel::FlowChartRow> table;
    ostrel::flow::FlowProgress progress{std::vector<uint8_t>(576, 1), std::vector<uint8_t>(576, 1),
                                        std::vector<uint8_t>(704, 1), std::vector<uint8_t>(576, 1),
                                        std::vector<uint8_t>(704, 1)};
    size_t sprites = 0;

    FlowchartBench() {
        static constexpr size_t kPhaseStarts[] = {0, 4, 24, 41, 55, 79, 108, 118, 135, 153, 174, 194, 202, 217, 245, 274};
        for (size_t k = 0, serial = 0; k < 277; ++k) {
            ostrel::FlowChartRow row;
            row.phase = uint8_t(std::upper_bound(std::begin(kPhaseStarts), std::end(kPhaseStarts), k) -
                                std::begin(kPhaseStarts) - 1);
            const size_t cells = k < 178 ? 5 : 4;  // 1286 in all
            for (size_t c = 0; c < cells; ++c, ++serial) {
                const int32_t node = int32_t(serial % 575) + 1;
                row.cells.push_back({serial % 3 == 2 ? -node : node, int32_t(3 + serial % 9), int32_t(565 + serial % 703),
                                     300, c == 0 ? int32_t(k % 28) : -1, int32_t(serial % 520), node - 1, -1, -1});
            }
            table.push_back(std::move(row));
        }
        sprites = ostrel::flow::build_flowchart_layout(table, progress, false, false).sprites.size();
    }
};

FlowchartBench& flowchart_bench() {
    static FlowchartBench b;
    return b;
}

void BM_FlowchartLayout(benchmark::State& state) {
    FlowchartBench& b = flowchart_bench();
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::flow::build_flowchart_layout(b.table, b.progress, false, false));
    state.counters["allocs_per_opening"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["sprites"] = double(b.sprites);
}
BENCHMARK(BM_FlowchartLayout)->Unit(benchmark::kMicrosecond);

// The reference: as many sprite records, stable-sorted by depth from a copy.
void BM_FlowchartSpriteSortPlain(benchmark::State& state) {
    FlowchartBench& b = flowchart_bench();
    std::vector<ostrel::flow::FlowSprite> records(b.sprites);
    for (size_t i = 0; i < records.size(); ++i) records[i].depth = int32_t(400 + (i * 7919) % 7 * 10);
    for (auto _ : state) {
        std::vector<ostrel::flow::FlowSprite> copy = records;
        std::stable_sort(copy.begin(), copy.end(), [](const auto& a, const auto& x) { return a.depth > x.depth; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_FlowchartSpriteSortPlain)->Unit(benchmark::kMicrosecond);

// A confirmation's frame over the game screen: the box, a two-line message in the UI
// font, the buttons and the help bar; against the same message drawn by the text form
// that keeps no scratch. Both draw into a kept list; 0 allocations once warm.
struct ConfirmBench {
    ConfirmBench() : b(0) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        auto font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!font) std::abort();
        ui->ui_font_set = std::move(*font);
        ui->ui_font_tried = true;
        ui->notice.system_messages.assign(300, "");
        ui->notice.system_messages[229] = kMessage;
        ui->screen = ostrel::ui::Screen::Game{};
        ui->push_screen(ostrel::ui::Screen::Confirm{ostrel::ui::ConfirmAction{}});
        ui->update_state.confirm_alpha = 1.0f;
        ui->title.exit_fade = 0.0f;
        items.reserve(256);
    }
    static constexpr const char* kMessage = "Return to the title screen?^Progress since the last save is lost.";
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
};

ConfirmBench& confirm_bench() {
    static ConfirmBench c;
    return c;
}

void BM_ConfirmScreenDraw(benchmark::State& state) {
    ConfirmBench& c = confirm_bench();
    c.ui->draw_overlay(*c.b.game, *c.b.renderer, c.items);  // warm: glyph cache and lists
    uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        c.items.clear();
        c.ui->draw_overlay(*c.b.game, *c.b.renderer, c.items);
        benchmark::DoNotOptimize(c.items.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["items"] = double(c.items.size());
}
BENCHMARK(BM_ConfirmScreenDraw)->Unit(benchmark::kMicrosecond);

void BM_ConfirmTextPlainDraw(benchmark::State& state) {
    ConfirmBench& c = confirm_bench();
    ostrel::text::FontSet& font = *ui_font(*c.ui, *c.b.game);
    const std::string_view lines[] = {"Return to the title screen?", "Progress since the last save is lost."};
    uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        c.items.clear();
        float y = 500;
        for (std::string_view line : lines) {
            const float w = ostrel::text::text_width(font, line, {36, 42}, 0);
            ostrel::text::draw_text(font, *c.b.renderer, c.items, line, {36, 42}, 0, (1920 - w) / 2, y, {1, 1, 1, 1},
                                    false, 0, false);
            y += 66;
        }
        benchmark::DoNotOptimize(c.items.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_ConfirmTextPlainDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

// The title screen's frame in its menu phase: 120 pieces and 200 sparkles, the logo, five
// items with the highlighted one's additive copies, and the notice with its line; against
// as many plain white items appended to a reserved list.
#include "render/renderer.hpp"
#include "testing/fixtures.hpp"

namespace {

struct TitleDrawBench {
    TitleDrawBench() : b(0) {
        ostrel::game::GameSnapshot s;
        s.scene_index = b.sample.facts.control_flow_scene;
        const auto record = ostrel::game::encode_save_slot(*b.game, s);
        if (!record) throw std::runtime_error("no slot record");
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        if (!ui->save_data.image.write_slot(0, *record)) throw std::runtime_error("slot write");
        ui->save_data.image.update_latest_slot();
        refresh_save_slot_list(*ui, *b.game);

        // The title's parts at their sizes, whatever the sample's atlases hold.
        ostrel::ui::PartSet set;
        const std::pair<const char*, uint32_t> parts[] = {
            {"title_bg1", 1920}, {"logoparticle_all", 256}, {"title_titlelog", 2048},
            {"titlemenu_lumi", 512}, {"titlemenu", 1024}, {"titlemenu_(c)halvery", 256}};
        for (const auto& [name, size] : parts) {
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = t->height = size;
            set.emplace_back(name, std::move(t));
        }
        ui->part_table.merge(std::move(set));

        auto font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!font) throw std::runtime_error("no font");
        ui->ui_font_set = std::move(*font);
        ui->ui_font_tried = true;
        ui->notice.system_messages.assign(239, "");
        ui->notice.system_messages.push_back("Every ending has been seen. Thank you for playing.");

        ui->screen = ostrel::ui::Screen::Title{};
        ui->title.logo_alpha = 1;
        ui->title.menu_alpha = 1;
        ui->focus = ostrel::ui::SavedFocus::at(1);
        ui->focus_highlight = {0, 1, 0.75f};
        ui->update_state.endings_notice.state = 1;
        ui->update_state.endings_notice.alpha = 1;
        for (size_t i = 0; i < ostrel::ui::TitleParticleField::kMaxPieces; ++i) {
            const float f = float(i);
            ui->title_screen->title_particles.pieces.push_back({i % 3, 0.5f, 270, 30 + f, 0, 0, 0.9f, 0.05f * f, 0, 400 + f, 300});
        }
        for (size_t i = 0; i < ostrel::ui::TitleParticleField::kMaxSparkles; ++i) {
            const float f = float(i);
            ui->title_screen->title_particles.sparkles.push_back({i % 3, 0.8f, 40, float(i % 40), 420 + 0.5f * f, 250});
        }
        items.reserve(1024);
        draw();  // warm: the glyphs, the kept lists
        count = items.size();
        if (title_menu_items(*ui).size() != 5) throw std::runtime_error("no continue item");
    }
    void draw() {
        items.clear();
        ui->title_screen->draw_title_screen(*ui, *b.game, *b.renderer, items);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t count = 0;
};

TitleDrawBench& title_draw() {
    static TitleDrawBench t;
    return t;
}

void BM_TitleScreenDraw(benchmark::State& state) {
    TitleDrawBench& t = title_draw();
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        t.draw();
        benchmark::DoNotOptimize(t.items.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["items"] = double(t.count);
}
BENCHMARK(BM_TitleScreenDraw)->Unit(benchmark::kMicrosecond);

// `count` white items appended to a reserved list, once per iteration: the reference
// of the screens' draw benchmarks.
void append_plain_quads(benchmark::State& state, const ostrel::render::SharedTexture& white, size_t count) {
    std::vector<DrawItem> items;
    items.reserve(count);
    for (auto _ : state) {
        items.clear();
        for (size_t i = 0; i < count; ++i) {
            DrawItem& item = items.emplace_back();
            item.texture = white;
            const float x = float(i % 64) * 30;
            item.corners = {{{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}}};
            item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = double(count);
}

// As many white items as the title's frame appends.
void BM_PlainQuadsReference(benchmark::State& state) {
    TitleDrawBench& t = title_draw();
    append_plain_quads(state, t.b.renderer->white(), t.count);
}
BENCHMARK(BM_PlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The in-game menu's page over its background as a frame draws them: the eight drifting
// layers, 100 embers, the header with its chapter title and subtitle, the five buttons
// and the tab light; against appending as many white items to a reserved list.
namespace {

struct MenuPageBench {
    MenuPageBench() : b(0) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        ostrel::ui::PartSet set;
        for (const char* name :
             {"menuBG01_upscale", "menuBG04_0_upscale", "menuBG04_1_upscale", "menuBG04_2_upscale",
              "menuBG04_3_upscale", "menuBG05_0_upscale", "menuBG05_1_upscale", "menuBG05_2_upscale",
              "menuBG05_3_upscale", "kirakira", "system_titlebg", "system_scenebg", "underline",
              "system_phasetitle_ja", "menu_window", "menu_btn_ja", "systemcursor_line", "systemcursor_light"}) {
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 1024, t->height = 512;
            set.emplace_back(name, std::move(t));
        }
        ui->part_table.clear();
        ui->part_table.merge(std::move(set));
        auto font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!font) throw std::runtime_error(font.error().chain());
        ui->ui_font_set = std::move(*font);
        ui->ui_font_tried = true;
        ui->notice.system_messages.assign(400, "");
        ui->notice.system_messages[396] = "The night before the festival";
        b.game->assets->title_tables.chapter_title_rects = ostrel::testing::fixture_chapter_title_rects();
        b.game->set_var("F023", 1);
        b.game->set_var("F022", 1);
        ui->embers.strength = 1;
        ui->embers.second = 1;
        for (size_t i = 0; i < 100; ++i)
            ui->embers.particles.push_back({0.2f, 200, float(i * 2), 0.1f, 0.3f, 0.4f, float(i * 9), float(i * 5)});
        ui->focus_highlight = {ostrel::ui::PressFlash::kGameMenu, 2, 0.5f};
        ui->menu_screen->menu_tab_fade = {2, 1, 0.75f, 1.0f / 120.0f};
        ui->menu_screen->menu_tab_light = {1, 1, 0.75f, 1.0f / 120.0f, 2};
        items.reserve(1024);
        draw();
        drawn = items.size();
    }
    void draw() {
        items.clear();
        draw_menu_background(*ui, *b.game, *b.renderer, items);
        ui->menu_screen->draw_menu_page(*ui, *b.game, *b.renderer, items, false, 0, true, 2);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t drawn = 0;
};

MenuPageBench& menu_page_bench() {
    static MenuPageBench m;
    return m;
}

void BM_MenuPageDraw(benchmark::State& state) {
    MenuPageBench& m = menu_page_bench();
    for (int i = 0; i < 10; ++i) m.draw();  // warm: the glyphs cached, the lists grown
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        m.draw();
        benchmark::DoNotOptimize(m.items.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["items"] = double(m.drawn);
}
BENCHMARK(BM_MenuPageDraw)->Unit(benchmark::kMicrosecond);

void BM_MenuPlainQuadsReference(benchmark::State& state) {
    MenuPageBench& m = menu_page_bench();
    std::vector<DrawItem> items;
    items.reserve(m.drawn);
    const auto white = m.b.renderer->white();
    for (auto _ : state) {
        items.clear();
        for (size_t i = 0; i < m.drawn; ++i) {
            DrawItem item;
            item.texture = white;
            item.corners = {{{0, 0}, {64, 0}, {64, 64}, {0, 64}}};
            item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
            items.push_back(std::move(item));
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = double(m.drawn);
}
BENCHMARK(BM_MenuPlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The extras screens' per-frame steps (the lists' step, then the extras' own): the music
// room with a track playing and nothing moving (budget 10 us, 0 allocations), and a
// 458-group gallery easing toward a far row while scroll-into-view moves the focus each
// frame (budget 80 us); beside each, one `Ui::hit_targets` call on the same screen, the
// rebuild each focus decision costs.
namespace {

struct ExtrasBench {
    static constexpr float kFrameMs = 16.666666f;
    ExtrasBench() {
        ui = ostrel::ui::Ui::create(*g.b.game, *g.b.renderer);
        ui->screen = ostrel::ui::Screen::Title{};
    }
    void on_music() {
        ostrel::MusicLoopWindows windows(ostrel::kMusicLoopWindowRows, ostrel::MusicLoopWindow{0, 480'000'000});
        g.b.game->assets->title_tables.music_loop_windows = std::move(windows);
        ui->run_action(*g.b.game, *g.b.renderer, ostrel::ui::UiAction::of(ostrel::ui::UiAction::OpenMusic));
        ui->screen_fade = 1;
        ui->extras_screen->play_music_track(*ui, *g.b.game, 0);
        ui->extras_screen->music.loop = true;
        ui->extras_tab_mode = false;
    }
    void on_gallery() {
        // Every picture open (the all-open ending bit), so each of the 458 groups shows.
        g.b.game->ending_bits.resize(std::max<size_t>(g.b.game->ending_bits.size(), 9));
        ostrel::game::bitset_test_and_set(g.b.game->ending_bits, 557);
        ui->run_action(*g.b.game, *g.b.renderer, ostrel::ui::UiAction::of(ostrel::ui::UiAction::OpenGallery));
        ui->screen_fade = 1;
        ui->extras_tab_mode = false;
        ui->focus = ostrel::ui::SavedFocus::at(0);
    }
    // The gallery's scroll is put back at the top and eases again toward a far row, as
    // the wheel or the scroll bar starts it (the focus then follows the visible rows).
    void start_ease() {
        start_extras_scroll(*ui, 0, false);
        start_extras_scroll(*ui, std::min(60.0f * 139.0f, extras_scroll_maximum(*ui)), true);
        ui->extras_ease.easing = true;
    }
    void frame() {
        step_list_frame(*ui, *g.b.game, kFrameMs);
        step_extras_frame(*ui, *g.b.game, *g.b.renderer, kFrameMs);
    }
    ostrel::testing::ScopedSaveFolder folder;
    GalleryBench g;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<ostrel::ui::HitTarget> targets;
};

// Read before the row sets any other counter: a counter's entry is itself an allocation.
void report_allocs(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
}

void BM_ExtrasFrame(benchmark::State& state) {
    ExtrasBench e;
    const bool gallery = state.range(0) == 1;
    if (gallery) e.on_gallery(); else e.on_music();
    const bool shown = gallery ? e.ui->screen.is<ostrel::ui::Screen::Gallery>() && !e.ui->extras_screen->gallery.groups.empty()
                               : e.ui->screen.is<ostrel::ui::Screen::Music>() && e.ui->extras_screen->music.playing.has_value();
    if (!shown) {
        state.SkipWithError("the screen did not open");
        return;
    }
    for (int i = 0; i < 10; ++i) {  // warm, as measured: the kept lists reach their size
        if (gallery) e.start_ease();
        e.frame();
    }
    const uint64_t before = ostrel::bench::allocation_count();
    int64_t moved = 0;
    for (auto _ : state) {
        if (gallery) e.start_ease();
        e.frame();
        moved += e.ui->extras_screen->gallery.scroll > 0;
    }
    report_allocs(state, before);
    if (gallery && moved != int64_t(state.iterations())) {
        const std::string why = fmt::format("the gallery's scroll moved on {} of {} frames (maximum {}, {} cells)", moved,
                                            state.iterations(), extras_scroll_maximum(*e.ui),
                                            gallery_index_list(*e.ui).size());
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["groups"] = double(e.ui->extras_screen->gallery.groups.size());
    state.SetLabel(gallery ? "gallery, 458 groups, easing" : "music room, a track playing");
}
BENCHMARK(BM_ExtrasFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One rebuild of the same screen's targets into a kept list.
void BM_ExtrasFrameHitTargets(benchmark::State& state) {
    ExtrasBench e;
    const bool gallery = state.range(0) == 1;
    if (gallery) e.on_gallery(); else e.on_music();
    hit_targets(*e.ui, *e.g.b.game, e.targets);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        hit_targets(*e.ui, *e.g.b.game, e.targets);
        benchmark::DoNotOptimize(e.targets.data());
    }
    report_allocs(state, before);
    state.counters["targets"] = double(e.targets.size());
    state.SetLabel(gallery ? "gallery, 458 groups" : "music room");
}
BENCHMARK(BM_ExtrasFrameHitTargets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// The second title's object group of a page as a frame draws it: 40 objects in the
// middle of a cross-fade (two items each) over the registry's bound parts, then the
// dialog and pop-up layers; against appending as many white items to a reserved list.
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/part_registry.hpp"

namespace {

struct OrvainObjectsBench {
    static constexpr size_t kObjects = 40;
    static constexpr uint8_t kGroup = 1;

    OrvainObjectsBench() : b(2) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        auto& orvain = *ui->orvain;
        orvain.registry.register_parts(*b.game, *b.renderer, ostrel::ui::dialog_part_refs());
        if (!orvain.registry.texture_by_id(485) || !orvain.registry.texture_by_id(486))
            throw std::runtime_error("the dialog parts are not bound");
        sprites.states = {normal, focused, normal, focused, normal};
        // Objects 0 and 1 are the dialog's buttons: the group starts after them.
        for (size_t i = 0; i < kObjects; ++i) {
            auto& o = orvain.objects.objects[i + 2];
            o.sprites = &sprites;
            o.pos = {float(i % 8) * 70, float(i / 8) * 80};
            o.hit_rect = {0, 0, 60, 40};
            o.flags = ostrel::ui::kObjActive | ostrel::ui::kObjCrossfade;
            o.alpha = 1;
            o.group = kGroup;
            o.state = ostrel::ui::Focused;
            o.shown_state = ostrel::ui::Focused;
            o.prev_state = ostrel::ui::Normal;
            o.fade_weight = 0.6f;
            o.fade_speed = 0.2f;
        }
        ostrel::ui::OrvainDialog::ensure_parts(*ui, *b.game, *b.renderer);
        ostrel::ui::OrvainDialog::open(*ui, *b.game, *b.renderer, ostrel::ui::OrvainDialog::kQuickLoad,
                                       ostrel::ui::OrvainDialog::kDecline, false);
        ostrel::ui::OrvainPopup::show(*ui, *b.game, 1, 100000);
        for (int i = 0; i < 30; ++i) {  // both fully faded in
            ostrel::ui::OrvainDialog::tick(*ui, *b.game);
            ostrel::ui::OrvainPopup::tick(*ui);
        }
        items.reserve(1024);
        draw();  // warm: the kept list
        object_items = count_object_items();
        count = items.size();
    }
    void draw() {
        items.clear();
        ostrel::ui::orvain_objects_draw_matching(ui->orvain->objects, ostrel::ui::OrvainDrawContext{}, kGroup, items,
                                                 ui->orvain->registry);
        ostrel::ui::OrvainDialog::draw(*ui, *b.game, *b.renderer, items);
        ostrel::ui::OrvainPopup::draw(*ui, *b.game, *b.renderer, items);
    }
    size_t count_object_items() {
        std::vector<DrawItem> only;
        ostrel::ui::orvain_objects_draw_matching(ui->orvain->objects, ostrel::ui::OrvainDrawContext{}, kGroup, only,
                                                 ui->orvain->registry);
        return only.size();
    }

    const ostrel::ui::OrvainSprite normal[1] = {{{0, 0}, {0, 0, 4, 4}, 485, 0x10, 0, 0xFFFFFFFF}};
    const ostrel::ui::OrvainSprite focused[1] = {{{0, 0}, {0, 0, 4, 4}, 486, 0x10, 0, 0xFFFFFFFF}};
    ostrel::ui::OrvainStateSprites sprites;
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t object_items = 0;
    size_t count = 0;
};

OrvainObjectsBench& orvain_objects() {
    static OrvainObjectsBench o;
    return o;
}

void BM_OrvainObjectsDraw(benchmark::State& state) {
    OrvainObjectsBench& o = orvain_objects();
    if (o.object_items != 2 * OrvainObjectsBench::kObjects) {
        state.SkipWithError("the objects did not draw both states");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        o.draw();
        benchmark::DoNotOptimize(o.items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(o.count);
}
BENCHMARK(BM_OrvainObjectsDraw)->Unit(benchmark::kMicrosecond);

// As many white items as the objects, dialog and pop-up append.
void BM_OrvainObjectsDrawReference(benchmark::State& state) {
    OrvainObjectsBench& o = orvain_objects();
    append_plain_quads(state, o.b.renderer->white(), o.count);
}
BENCHMARK(BM_OrvainObjectsDrawReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The save/load screen's frame over the menu: one `Ui::update` and one `Ui::draw_screen`
// with twelve used slots, their previews ready, chapter titles and subtitles, and the
// focused slot's information panel; against appending as many white items to a
// reserved list.
#include "testing/save_titles_fixture.hpp"

namespace {

struct SaveLoadFrameBench {
    static constexpr float kFrameMs = 16.666666f;
    SaveLoadFrameBench() : b(0) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        ostrel::ui::PartSet set;
        for (const char* name :
             {"config_innerbg", "save_win", "save_scene_plus", "savedate_number", "savetime_number", "saveauto",
              "savetitle", "saveinfobg_vae", "saveinfobg_qirel", "saveinfobg_unknown", "scroll_bar",
              "scroll_slider", "menuBG01_upscale", "system_titlebg", "menu_window", "menu_btn_ja"}) {
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 1024, t->height = 1024;
            set.emplace_back(name, std::move(t));
        }
        ui->part_table.clear();
        ui->part_table.merge(std::move(set));
        auto font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        auto message_font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!font || !message_font) throw std::runtime_error("no DejaVu Sans");
        ui->ui_font_set = std::move(*font);
        ui->ui_font_tried = true;
        *b.game->fonts = std::move(*message_font);
        ui->notice.system_messages.assign(400, "");
        ui->notice.system_messages[396] = "The night before the festival";
        b.game->assets->title_tables.save_title_rects = ostrel::testing::fixture_save_title_rects();
        ui->save_data.slots.assign(ui->save_data.image.layout().slot_count, std::nullopt);
        for (uint64_t n = 0; n < 12; ++n) {
            ostrel::game::GameSnapshot s;
            s.timestamp = 1'700'000'000 + int64_t(n) * 86'461;
            s.vars = {{"F022", 1}, {"F023", int32_t(11 + n)}};
            s.message_text = "A message long enough to fill the panel's three and a half lines and then some more, "
                             "so that the cut at the panel's foot has glyphs to leave out of the frame.";
            ui->save_data.slots[n] = std::move(s);
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 248, t->height = 140;
            b.game->previews.pictures[n] = std::move(t);
        }
        ui->screen = ostrel::ui::Screen::Menu{};
        ui->push_screen(ostrel::ui::Screen::SaveLoad{4, false});
        ui->screen_fade = 1;
        ui->focus = ostrel::ui::SavedFocus::at(1);
        items.reserve(4096);
        frame();
        drawn = items.size();
    }
    void frame() {
        ui->update(*b.game, *b.renderer, kFrameMs);
        items.clear();
        draw_screen(*ui, *b.game, *b.renderer, items);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t drawn = 0;
};

SaveLoadFrameBench& save_load_frame_bench() {
    static SaveLoadFrameBench s;
    return s;
}

void BM_SaveLoadScreenFrame(benchmark::State& state) {
    SaveLoadFrameBench& s = save_load_frame_bench();
    // Warm: the glyphs cached, the lists grown. The screens step at 60 Hz on their own
    // clock, so the focused slot's preview is taken only from the second frame on.
    for (int i = 0; i < 10; ++i) s.frame();
    if (!s.ui->screen.is<ostrel::ui::Screen::SaveLoad>() || !s.ui->save_load_screen->slot_preview) {
        state.SkipWithError("the screen shows no focused slot");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        s.frame();
        benchmark::DoNotOptimize(s.items.data());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["items"] = double(s.drawn);
}
BENCHMARK(BM_SaveLoadScreenFrame)->Unit(benchmark::kMicrosecond);

void BM_SaveLoadPlainQuadsReference(benchmark::State& state) {
    SaveLoadFrameBench& s = save_load_frame_bench();
    std::vector<DrawItem> items;
    items.reserve(s.drawn);
    const auto white = s.b.renderer->white();
    for (auto _ : state) {
        items.clear();
        for (size_t i = 0; i < s.drawn; ++i) {
            DrawItem& item = items.emplace_back();
            item.texture = white;
            const float x = float(i % 64) * 30;
            item.corners = {{{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}}};
            item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = double(s.drawn);
}
BENCHMARK(BM_SaveLoadPlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The flowchart screen's frame, update and draw, scrolled half way down the title-sized
// chart with every node reached, the cursor on a node and its information panel shown;
// against as many plain white items appended to a reserved list. And the backlog
// screen's frame on a page of three lines.
namespace {

struct FlowchartFrameBench {
    FlowchartFrameBench() : b(0) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        ostrel::ui::PartSet set;
        std::vector<std::string_view> names(ostrel::flow::kFlowAtlasNames.begin(), ostrel::flow::kFlowAtlasNames.end());
        for (std::string_view name : {"flow_bg", "flow_infobase", "flow_cur", "flow_info", "scroll_bar", "scroll_slider"})
            names.push_back(name);
        for (std::string_view name : names) {
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 2048, t->height = 2048;
            set.emplace_back(std::string(name), std::move(t));
        }
        ui->part_table.clear();
        ui->part_table.merge(std::move(set));
        auto font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!font) throw std::runtime_error(font.error().chain());
        ui->ui_font_set = std::move(*font);
        ui->ui_font_tried = true;
        ui->notice.system_messages.assign(1200, "A night at the festival^The lanterns are lit along the river, and the "
                                         "crowd moves slowly towards the bridge.");

        FlowchartBench& chart = flowchart_bench();
        ui->flowchart_screen->flow_grid = ostrel::flow::build_flowchart_layout(chart.table, chart.progress, true, false);
        for (size_t k = 0; k < ui->flowchart_screen->flow_grid->nodes.size(); ++k)
            ui->flowchart_screen->flow_grid->nodes[k].refs = {-1, int32_t(397 + k % 400), int32_t(800 + k % 400)};
        ui->screen = ostrel::ui::Screen::Title{};
        ui->push_screen(ostrel::ui::Screen::Flowchart{true});
        ui->screen_fade = 1;
        ui->flow_scroll.current = ui->flow_scroll.target = ui->flowchart_screen->flow_grid->max_scroll / 2;
        // The cursor on the first node in view.
        for (size_t r = 0; r < ui->flowchart_screen->flow_grid->rows.size() && !on_node; ++r)
            for (size_t c = 0; c < ui->flowchart_screen->flow_grid->rows[r].cells.size(); ++c) {
                const auto& cell = ui->flowchart_screen->flow_grid->rows[r].cells[c];
                if (cell.kind == 1 && ui->flowchart_screen->flow_grid->nodes[size_t(cell.id)].y >= ui->flow_scroll.current) {
                    ui->flowchart_screen->flow_cursor = {int32_t(c), int32_t(r)};
                    on_node = true;
                    break;
                }
            }
        ui->flowchart_screen->flow_cursor_record.node = size_t(ui->flowchart_screen->flow_grid->rows[size_t(ui->flowchart_screen->flow_cursor[1])]
                                                 .cells[size_t(ui->flowchart_screen->flow_cursor[0])]
                                                 .id);
        items.reserve(4096);
        for (int i = 0; i < 10; ++i) frame();  // warm: the glyphs, the kept panel and lists
        count = items.size();
    }
    void frame() {
        ui->update(*b.game, *b.renderer, 16.666666f);
        items.clear();
        ui->draw_overlay(*b.game, *b.renderer, items);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t count = 0;
    bool on_node = false;
};

FlowchartFrameBench& flowchart_frame_bench() {
    static FlowchartFrameBench f;
    return f;
}

void BM_FlowchartScreenFrame(benchmark::State& state) {
    FlowchartFrameBench& f = flowchart_frame_bench();
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        f.frame();
        benchmark::DoNotOptimize(f.items.data());
    }
    if (!f.on_node || !f.ui->screen.is<ostrel::ui::Screen::Flowchart>()) state.SkipWithError("not on a node");
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["items"] = double(f.count);
    size_t cells = 0;
    for (const auto& row : flowchart_bench().table) cells += row.cells.size();
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_FlowchartScreenFrame)->Unit(benchmark::kMicrosecond);

// As many white items as the flowchart's frame appends, into a reserved list.
void BM_FlowchartPlainQuadsReference(benchmark::State& state) {
    FlowchartFrameBench& f = flowchart_frame_bench();
    const ostrel::render::SharedTexture& white = f.b.renderer->white();
    std::vector<DrawItem> items;
    items.reserve(f.count);
    for (auto _ : state) {
        items.clear();
        for (size_t i = 0; i < f.count; ++i) {
            DrawItem& item = items.emplace_back();
            item.texture = white;
            const float x = float(i % 64) * 30;
            item.corners = {{{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}}};
            item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = double(f.count);
}
BENCHMARK(BM_FlowchartPlainQuadsReference)->Unit(benchmark::kMicrosecond);

// The backlog over the game screen: the darkened page of three lines and its slider.
struct BacklogFrameBench {
    BacklogFrameBench() : b(0, true) {
        ui = ostrel::ui::Ui::create(*b.game, *b.renderer);
        auto& pages = b.game->message.backlog_pages;
        pages.assign(3, {});
        for (auto& page : pages)
            page.lines = {"The lanterns are lit along the river,", "and the crowd moves slowly", "towards the bridge."};
        ui->enter_game_screen();
        ui->push_screen(ostrel::ui::Screen::Backlog{1});
        ui->screen_fade = 1;
        items.reserve(1024);
        for (int i = 0; i < 10; ++i) frame();
    }
    void frame() {
        ui->update(*b.game, *b.renderer, 16.666666f);
        items.clear();
        ui->draw_overlay(*b.game, *b.renderer, items);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
};

void BM_BacklogScreenFrame(benchmark::State& state) {
    BacklogFrameBench f;
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        f.frame();
        benchmark::DoNotOptimize(f.items.data());
    }
    if (!f.ui->screen.is<ostrel::ui::Screen::Backlog>()) state.SkipWithError("not on the backlog");
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.counters["items"] = double(f.items.size());
}
BENCHMARK(BM_BacklogScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// The gallery in the middle of a page change, one frame of the lists' and extras' steps
// and the screen's drawing: the group list fading out over a 458-group table while a
// group's page staggers in, both with their scroll bars, cursor and tab column; against
// appending as many white items to a reserved list.
namespace {

struct GalleryChangeBench {
    GalleryChangeBench() {
        ostrel::ui::Ui& ui = *e.ui;
        ostrel::ui::PartSet set;
        for (const char* name : {"cg_thumb_all", "cg_cursor", "cg_title", "scroll_bar", "scroll_slider",
                                 "config_innerbg", "underline", "gallerymenu_window", "gallerymenu_btn"}) {
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 2048, t->height = 2048;
            set.emplace_back(name, std::move(t));
        }
        ui.part_table.merge(std::move(set));
        e.on_gallery();
        // Every layer of the table shown, whatever the bench game has seen.
        ui.extras_screen->gallery.shown_groups.clear();
        for (uint64_t g = 0; g < ui.extras_screen->gallery.groups.size(); ++g) {
            const size_t layers = ostrel::gallery::gallery_row_layers(*e.g.b.game, g).size();
            ui.extras_screen->gallery.groups[g].resize(layers);
            for (size_t k = 0; k < layers; ++k) ui.extras_screen->gallery.groups[g][k] = k;
            if (layers > 0) ui.extras_screen->gallery.shown_groups.push_back(g);
        }
        // The largest group, so the new page fills its rows.
        for (uint64_t g = 0; g < ui.extras_screen->gallery.groups.size(); ++g)
            if (ui.extras_screen->gallery.groups[g].size() > ui.extras_screen->gallery.groups[group].size()) group = g;
        ui.extras_screen->gallery.page = ostrel::ui::GalleryState::ChosenGroup{group, 0};
        items.reserve(1024);
        for (int i = 0; i < 10; ++i) frame();  // warm: the kept lists reach their size
        count = items.size();
    }
    // Each frame lands at the same point of the change: the page left half faded.
    void frame() {
        ostrel::ui::Ui& ui = *e.ui;
        ui.extras_screen->gallery.page_clock = 0.125f;
        ui.extras_screen->gallery_draw.previous = ostrel::ui::GalleryPageView{std::nullopt, 139, ostrel::ui::SavedFocus::at(7)};
        e.frame();
        items.clear();
        draw_screen(ui, *e.g.b.game, *e.g.b.renderer, items);
    }
    ExtrasBench e;
    uint64_t group = 0;
    std::vector<DrawItem> items;
    size_t count = 0;
};

void BM_GalleryPageChangeFrame(benchmark::State& state) {
    GalleryChangeBench g;
    if (!g.e.ui->screen.is<ostrel::ui::Screen::Gallery>() || g.count == 0) {
        state.SkipWithError("the gallery did not open");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        g.frame();
        benchmark::DoNotOptimize(g.items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(g.count);
    state.counters["cells"] =
        double(gallery_index_list(*g.e.ui).size() + g.e.ui->extras_screen->gallery.shown_groups.size());
}
BENCHMARK(BM_GalleryPageChangeFrame)->Unit(benchmark::kMicrosecond);

// As many white items as the gallery's frame appends, into a reserved list.
void BM_GalleryPlainQuadsReference(benchmark::State& state) {
    GalleryChangeBench g;
    std::vector<DrawItem> items;
    items.reserve(g.count);
    const ostrel::render::SharedTexture& white = g.e.g.b.renderer->white();
    for (auto _ : state) {
        items.clear();
        for (size_t i = 0; i < g.count; ++i) {
            DrawItem& item = items.emplace_back();
            item.texture = white;
            const float x = float(i % 64) * 30;
            item.corners = {{{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}}};
            item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = double(g.count);
}
BENCHMARK(BM_GalleryPlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The music room's whole frame, its update steps and its drawing: a track playing with
// four credit lines, the list mid-scroll with its titles, the buttons, the clock, the
// volume and the bars (budget 400 us, 0 allocations once warm); against appending as
// many white items to a reserved list.
namespace {

struct MusicRoomBench {
    MusicRoomBench() {
        e.on_music();
        ostrel::ui::Ui& ui = *e.ui;
        ostrel::ui::PartSet set;
        for (const char* name :
             {"config_innerbg", "underline", "gallerymenu_window", "gallerymenu_btn", "music_title", "music_soundbg",
              "music_bgline", "music_btnbg", "music_controlbtn", "music_slider", "music_soundbtn", "scroll_bar",
              "scroll_slider"}) {
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 1024, t->height = 512;
            set.emplace_back(name, std::move(t));
        }
        ui.part_table.merge(std::move(set));
        auto font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!font) throw std::runtime_error(font.error().chain());
        ui.ui_font_set = std::move(*font);
        ui.ui_font_tried = true;
        ui.notice.system_messages.assign(400, "");
        for (size_t m = 240; m < 400; ++m) ui.notice.system_messages[m] = fmt::format("Track title {}^second line", m);
        ostrel::TitleTables& tables = e.g.b.game->assets->title_tables;
        tables.music_credits = ostrel::MusicCredits(ostrel::kMusicLoopWindowRows, {-1, -1, -1, -1});
        (*tables.music_credits)[0] = {300, 301, 302, 303};
        tables.music_lengths = ostrel::MusicLengths(ostrel::kMusicLoopWindowRows, 48'000u * 180u);
        ui.extras_screen->extras_list.scroll = ui.extras_screen->extras_list.scroll_target = 1200;
        ui.focus = ostrel::ui::SavedFocus::at(25);
        items.reserve(4096);
        for (int i = 0; i < 10; ++i) frame();  // warm: the glyphs cached, the lists grown
        drawn = items.size();
    }
    void frame() {
        e.frame();
        items.clear();
        e.ui->draw_overlay(*e.g.b.game, *e.g.b.renderer, items);
    }
    ExtrasBench e;
    std::vector<DrawItem> items;
    size_t drawn = 0;
};

MusicRoomBench& music_room_bench() {
    static MusicRoomBench m;
    return m;
}

void BM_MusicRoomFrame(benchmark::State& state) {
    MusicRoomBench& m = music_room_bench();
    if (!m.e.ui->extras_screen->music.playing) {
        state.SkipWithError("no track plays");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        m.frame();
        benchmark::DoNotOptimize(m.items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(m.drawn);
}
BENCHMARK(BM_MusicRoomFrame)->Unit(benchmark::kMicrosecond);

void BM_MusicRoomPlainQuadsReference(benchmark::State& state) {
    MusicRoomBench& m = music_room_bench();
    std::vector<DrawItem> items;
    items.reserve(m.drawn);
    const auto white = m.e.g.b.renderer->white();
    for (auto _ : state) {
        items.clear();
        for (size_t i = 0; i < m.drawn; ++i) {
            DrawItem& item = items.emplace_back();
            item.texture = white;
            item.corners = {{{0, 0}, {64, 0}, {64, 64}, {0, 64}}};
            item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = double(m.drawn);
}
BENCHMARK(BM_MusicRoomPlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The second title's page loop: one 16.7 ms frame of `OrvainUi::update` over 374 filled,
// active objects under a held pointer, with a dialog shown and a pop-up up (arg 0; the
// pop-up closes the pointer range, so the focus step tests no rectangle), and with
// nothing up and the pointer on the last object only (arg 1: all 374 rectangle tests);
// beside them the same 374 rectangle tests as a plain loop over an array.
namespace {

const ostrel::ui::OrvainSprite kLoopSprite{};
const ostrel::ui::OrvainStateSprites kLoopSprites{{std::span(&kLoopSprite, 1), std::span(&kLoopSprite, 1),
                                                   std::span(&kLoopSprite, 1), std::span(&kLoopSprite, 1),
                                                   std::span(&kLoopSprite, 1)}};

struct OrvainLoopBench {
    explicit OrvainLoopBench(bool boxes_up) : b(2) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        ui->screen = Screen::Game{};
        if (boxes_up) {
            ConfirmAction load;
            load.kind = ConfirmAction::QuickLoad;
            OrvainDialog::open_for_action(*ui, *b.game, *b.renderer, load);
            OrvainPopup::show(*ui, *b.game, 159, OrvainPopupRecord::kUntimed);
        } else {
            ui->push_screen(Screen::OrvainUi{});
            ui->orvain->page = kOrvainMenuPage;
        }
        // Every object filled and active; with nothing up only the last one is under the
        // pointer, so each step tests them all.
        const size_t first = boxes_up ? 2 : 0;
        for (size_t i = first; i < ui->orvain->objects.objects.size(); ++i) {
            OrvainUiObject& o = ui->orvain->objects.objects[i];
            o.sprites = &kLoopSprites;
            o.flags = kObjActive;
            o.alpha = 1;
            const bool last = i + 1 == ui->orvain->objects.objects.size();
            o.pos = {boxes_up || last ? 300.0f : 10.0f, boxes_up || last ? 200.0f : 10.0f};
            o.hit_rect = {0, 0, 40, 40};
        }
        ui->touch.press({320, 220});
    }
    void frame() { ostrel::ui::OrvainUi::update(*ui, *b.game, *b.renderer, 16.7f); }

    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
};

void BM_OrvainUpdateFrame(benchmark::State& state) {
    const bool boxes_up = state.range(0) == 0;
    OrvainLoopBench e(boxes_up);
    for (int i = 0; i < 30; ++i) e.frame();  // warm: the boxes have faded in
    if (!e.ui->screen.is<ostrel::ui::Screen::OrvainUi>()) state.SkipWithError("the page closed while warming");
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) e.frame();
    report_allocs(state, before);
    state.counters["pointed"] = double(e.ui->orvain->objects.pointed);
    state.SetLabel(boxes_up ? "374 objects, a dialog and a pop-up up" : "374 objects, nothing up");
}
BENCHMARK(BM_OrvainUpdateFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OrvainRectanglesReference(benchmark::State& state) {
    struct Rect {
        int64_t left, top, right, bottom;
    };
    std::vector<Rect> rects(374, Rect{10, 10, 50, 50});
    rects.back() = {300, 200, 340, 240};
    int64_t px = 320, py = 220;
    for (auto _ : state) {
        benchmark::DoNotOptimize(px);
        int32_t hit = -1;
        for (size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i];
            if (r.top <= py && py <= r.bottom && r.left <= px && px <= r.right) {
                hit = int32_t(i);
                break;
            }
        }
        benchmark::DoNotOptimize(hit);
    }
    state.counters["rectangles"] = double(rects.size());
}
BENCHMARK(BM_OrvainRectanglesReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The second title's in-game menu shown (state 3): one frame of `OrvainUi::draw` with its
// two surface batches, handed back undrawn after each frame (the composition is not
// part of the row); against as many white items appended to a reserved list.
#include "game/frame/compose.hpp"
#include "ui/orvain/menu/menu.hpp"

namespace {

// The menu frame's items: backdrop, panel, heading, five items and cursor on the UI
// list; two decorations, and panel, decorations and outline in the batches.
constexpr int64_t kOrvainMenuFrameItems = 14;

const ostrel::ui::OrvainSprite kMenuLabel{{0, 0}, {0, 0, 8, 8}, 395, ostrel::ui::kSpritePartScale, 0, 0xFFFFFFFF};
const ostrel::ui::OrvainStateSprites kMenuLabels{{std::span(&kMenuLabel, 1), std::span(&kMenuLabel, 1),
                                                  std::span(&kMenuLabel, 1), std::span(&kMenuLabel, 1),
                                                  std::span(&kMenuLabel, 1)}};

struct OrvainMenuBench {
    OrvainMenuBench() : b(2) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        ui->screen = Screen::OrvainUi{};
        OrvainUi& o = *ui->orvain;
        o.page = kOrvainMenuPage;
        o.registry.register_parts(*b.game, *b.renderer, menu_part_refs());
        for (size_t i = 170; i < 175; ++i) {
            OrvainUiObject& item = o.objects.objects[i];
            item.sprites = &kMenuLabels;
            item.group = 1;
            item.flags = kObjActive;
        }
        o.menu_state = 3;
        o.menu_alpha = 1;
        o.menu_cursor = 2;
        items.reserve(64);
        for (int i = 0; i < 10; ++i) frame(), compose();  // warm: surfaces made, lists grown
        frame();
        drawn = int64_t(items.size());
        for (const auto& batch : b.game->surface_draws) drawn += int64_t(batch.items.size());
        compose();
    }
    void frame() {
        items.clear();
        ostrel::ui::OrvainUi::draw(*ui, *b.game, *b.renderer, items);
    }
    void compose() { ostrel::game::compose_game_frame(*b.game, *b.renderer, {}); }
    // The frame's queued surface draws handed back undrawn: the timed loop measures the
    // screen's step and drawing, not the GPU work of composing them.
    void release_queued() { ostrel::game::recycle_surface_draws(*b.game); }

    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    int64_t drawn = 0;
};

void BM_OrvainMenuFrame(benchmark::State& state) {
    OrvainMenuBench m;
    if (m.drawn != kOrvainMenuFrameItems) {
        const std::string why = fmt::format("the menu frame drew {} items, not {}", m.drawn, kOrvainMenuFrameItems);
        state.SkipWithError(why.c_str());
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        m.frame();
        benchmark::DoNotOptimize(m.items.data());
        m.release_queued();
    }
    report_allocs(state, before);
    state.counters["items"] = double(m.drawn);
}
BENCHMARK(BM_OrvainMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_OrvainMenuPlainQuadsReference(benchmark::State& state) {
    append_plain_quads(state, std::make_shared<ostrel::render::GpuTexture>(), size_t(kOrvainMenuFrameItems));
}
BENCHMARK(BM_OrvainMenuPlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// BM_ModePanelFrame: the mode panel's controller and drawing of one first-title frame,
// hidden or open and still, with the drag bar and the skip latch's indicator shown
// (budget 25 us); beside it as many white items appended to a reserved list.
namespace {

struct ModePanelBench {
    explicit ModePanelBench(bool open) : b(0) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        ui->screen = Screen::Game{};
        b.game->wait = ostrel::game::WaitState::of(ostrel::game::WaitKind::Click);
        b.game->history.assign(3, ostrel::game::HistoryPoint{});
        b.game->skip_mode = true;  // the latch's indicator
        if (open) {
            ui->mode_panel_state = 1;
            ui->pointing.layout = {300, 20};
        }
        items.reserve(256);
        for (int i = 0; i < 30; ++i) frame();  // warm: the panel slid in
        count = items.size();
    }
    void frame() {
        // The bar of a drag made before the panel opened, still fading.
        ui->mode_panel->drag_origin = {200, 300};
        ui->mode_panel->drag_dx = -120;
        ui->mode_panel->drag_alpha = 1;
        ui->update_mode_panel(*b.game, *b.renderer, 16.666667f);
        items.clear();
        ui->mode_panel->draw(*ui, *b.game, *b.renderer, items);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t count = 0;
};

void BM_ModePanelFrame(benchmark::State& state) {
    const bool open = state.range(0) == 1;
    ModePanelBench m(open);
    if (open != (m.ui->mode_panel_state == 2) || m.ui->mode_panel->indicator_alpha <= 0) {
        state.SkipWithError("the panel or its indicator is not as asked");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        m.frame();
        benchmark::DoNotOptimize(m.items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(m.count);
    state.SetLabel(open ? "open and still, drag bar and indicator" : "hidden, drag bar and indicator");
}
BENCHMARK(BM_ModePanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ModePanelPlainQuadsReference(benchmark::State& state) {
    ModePanelBench m(state.range(0) == 1);
    append_plain_quads(state, m.b.renderer->white(), m.count);
}
BENCHMARK(BM_ModePanelPlainQuadsReference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// The second title's title in its main menu (state 11): one frame of the title's step
// loop and its drawing (picture, logo, sparkle, five rows, footer) into a reserved list;
// against as many white items appended plainly.
#include "ui/orvain/title/title.hpp"

namespace {

struct OrvainTitleMenuBench {
    OrvainTitleMenuBench() : b(2) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        ui->screen = Screen::Title{};
        b.game->set_var("G010", 1);
        OrvainTitleState& t = ui->orvain->title;
        // The title's thirteen textures at their sizes: pictures, sheets, logos, footer, cards.
        const uint32_t sizes[13][2] = {{1920, 1080}, {1920, 1080}, {1216, 1104}, {952, 300}, {952, 300},
                                       {1200, 160},  {1200, 160},  {600, 40},    {1216, 1104}, {1920, 1080},
                                       {1920, 1080}, {1920, 1080}, {1920, 1080}};
        for (const auto& size : sizes) {
            auto texture = std::make_shared<ostrel::render::GpuTexture>();
            texture->width = size[0], texture->height = size[1];
            t.textures.push_back(std::move(texture));
        }
        t.state = 11;
        t.overlay_flag = true;
        t.fade_level = 0;
        t.menu_visible = 1;
        t.menu_shown = true;
        t.main_cursor = 1;
        t.main_enabled = {1, 1, 1, 1, 0, 1, 0};
        t.main_rows = {0, 1, 2, 3, -1, 4, -1};
        t.main_row_count = 5;
        t.extras_enabled = {1, 1, 1, 0, 1};
        t.extras_rows = {0, 1, 2, -1, 3};
        t.extras_row_count = 4;
        items.reserve(256);
        for (int i = 0; i < 10; ++i) frame();  // warm
        drawn = items.size();
    }
    void frame() {
        ostrel::ui::OrvainTitle::update(*ui, *b.game, *b.renderer, 16.7f);
        items.clear();
        ostrel::ui::OrvainTitle::draw_screen(*ui, *b.game, *b.renderer, items);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t drawn = 0;
};

OrvainTitleMenuBench& orvain_title_menu() {
    static OrvainTitleMenuBench t;
    return t;
}

void BM_OrvainTitleMenuFrame(benchmark::State& state) {
    OrvainTitleMenuBench& t = orvain_title_menu();
    if (t.ui->orvain->title.state != 11) {
        state.SkipWithError("the title left its main menu while warming");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        t.frame();
        benchmark::DoNotOptimize(t.items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(t.drawn);
}
BENCHMARK(BM_OrvainTitleMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_OrvainTitleMenuPlainQuadsReference(benchmark::State& state) {
    OrvainTitleMenuBench& t = orvain_title_menu();
    append_plain_quads(state, t.b.renderer->white(), t.drawn);
}
BENCHMARK(BM_OrvainTitleMenuPlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace


// The second title's save page (state Selecting, page 0 shown whole): one frame of its
// step and its drawing, twenty used cells with ready previews, chapter icons and the
// info panel's texts and message, the two surface batches handed back undrawn after each
// frame; against as many white items appended to a reserved list.
#include "ui/orvain/part_registry.hpp"
#include "ui/orvain/save/save.hpp"

namespace {

struct OrvainSavePageBench {
    OrvainSavePageBench() : b(2, true) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        ui->screen = Screen::OrvainUi{};
        OrvainUi& o = *ui->orvain;
        o.page = kOrvainSaveLoadPage;
        OrvainSave::open(*ui, *b.game, *b.renderer, true);
        o.registry.register_parts(*b.game, *b.renderer, save_part_refs());
        auto font = ostrel::text::FontSet::from_font_file(
            ostrel::testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!font) throw std::runtime_error("no DejaVu Sans");
        ui->ui_font_set = std::move(*font);
        ui->ui_font_tried = true;
        o.tip_messages.assign(240, "");
        o.tip_messages[213 + 4] = "The fourth chapter";
        for (int64_t n = 0; n < 20; ++n) {
            ostrel::game::GameSnapshot s;
            s.scene_index = b.sample.facts.control_flow_scene;
            s.timestamp = 1'700'000'000 + n * 86'461;
            auto record = ostrel::game::encode_save_slot(*b.game, s);
            if (!record || !ui->save_data.image.write_slot(n, *record)) throw std::runtime_error("no save record");
        }
        ui->save_data.image.update_latest_slot();
        ui->save_data.slots.assign(ui->save_data.image.layout().slot_count, std::nullopt);
        for (uint64_t n = 0; n < 20; ++n) {
            ostrel::game::GameSnapshot s;
            s.scene_index = 1 + n * 12;
            s.vars = {{"F023", 4}, {"F024", 1}, {"F1105", int32_t(n % 4)}};
            s.message_text = "A saved message long enough to take the info panel's lines, with words to break.";
            ui->save_data.slots[n] = std::move(s);
            auto t = std::make_shared<ostrel::render::GpuTexture>();
            t->width = 248, t->height = 140;
            b.game->previews.pictures[n] = std::move(t);
        }
        OrvainSave& p = o.save;
        p.state = OrvainSaveState::Selecting;
        p.save_mode = true;
        p.fade = 1;
        p.content_alpha = 2;
        p.page = p.shown_page = p.info_page = 0;
        p.row = p.reported_row = p.info_row = 7;
        p.shown_marks.assign(OrvainSave::kManualSlots, 0);
        items.reserve(1024);
        for (int i = 0; i < 10; ++i) frame(), compose();  // warm: surfaces made, glyphs cached, lists grown
        frame();
        drawn = int64_t(items.size());
        for (const auto& batch : b.game->surface_draws) drawn += int64_t(batch.items.size());
        compose();
    }
    void frame() {
        ostrel::ui::OrvainSave::update(*ui, *b.game, *b.renderer);
        items.clear();
        ostrel::ui::OrvainUi::draw(*ui, *b.game, *b.renderer, items);
    }
    void compose() { ostrel::game::compose_game_frame(*b.game, *b.renderer, {}); }
    // The frame's queued surface draws handed back undrawn: the timed loop measures the
    // screen's step and drawing, not the GPU work of composing them.
    void release_queued() { ostrel::game::recycle_surface_draws(*b.game); }

    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    int64_t drawn = 0;
};

OrvainSavePageBench& orvain_save_page() {
    static OrvainSavePageBench s;
    return s;
}

void BM_OrvainSavePageFrame(benchmark::State& state) {
    OrvainSavePageBench& s = orvain_save_page();
    const ostrel::ui::OrvainSave& p = s.ui->orvain->save;
    // 20 previews, frames and icons, the newest marker, the panel's icon: the cells and
    // the info panel are there.
    if (p.state != ostrel::ui::OrvainSaveState::Selecting || s.drawn < 62 + 4) {
        const std::string why = fmt::format("the page drew {} items in state {}", s.drawn, uint32_t(p.state));
        state.SkipWithError(why.c_str());
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        s.frame();
        benchmark::DoNotOptimize(s.items.data());
        s.release_queued();
    }
    report_allocs(state, before);
    state.counters["items"] = double(s.drawn);
}
BENCHMARK(BM_OrvainSavePageFrame)->Unit(benchmark::kMicrosecond);

void BM_OrvainSavePagePlainQuadsReference(benchmark::State& state) {
    OrvainSavePageBench& s = orvain_save_page();
    append_plain_quads(state, s.b.renderer->white(), size_t(s.drawn));
}
BENCHMARK(BM_OrvainSavePagePlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// BM_OrvainConfPageFrame: the second title's configuration page on its sound tab (fifteen
// channels, knobs, toggles and tracks), shown and still: one page step and its drawing
// into a reserved list; against as many white items appended plainly.
#include "ui/orvain/conf/conf.hpp"

namespace {

struct OrvainConfBench {
    OrvainConfBench() : b(2) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        OrvainConf::open(*ui, *b.game, *b.renderer);
        steps_until_active();
        OrvainConf::focus_row(*ui, *b.game, 1, -1);
        steps_until_active();
        items.reserve(256);
        for (int i = 0; i < 10; ++i) frame();  // warm: the content list grown
        drawn = items.size();
    }
    void steps_until_active() {
        for (int i = 0; i < 200 && ui->orvain->conf.state != 3; ++i)
            ostrel::ui::OrvainConf::update(*ui, *b.game, *b.renderer);
    }
    void frame() {
        ostrel::ui::OrvainConf::update(*ui, *b.game, *b.renderer);
        items.clear();
        ostrel::ui::OrvainConf::draw(*ui, *b.game, *b.renderer, items);
    }
    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    size_t drawn = 0;
};

OrvainConfBench& orvain_conf_page() {
    static OrvainConfBench c;
    return c;
}

void BM_OrvainConfPageFrame(benchmark::State& state) {
    OrvainConfBench& c = orvain_conf_page();
    if (c.ui->orvain->conf.state != 3 || c.ui->orvain->conf.tab != 1) {
        state.SkipWithError("the page did not settle on its sound tab");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        c.frame();
        benchmark::DoNotOptimize(c.items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(c.drawn);
}
BENCHMARK(BM_OrvainConfPageFrame)->Unit(benchmark::kMicrosecond);

void BM_OrvainConfPagePlainQuadsReference(benchmark::State& state) {
    OrvainConfBench& c = orvain_conf_page();
    append_plain_quads(state, c.b.renderer->white(), c.drawn);
}
BENCHMARK(BM_OrvainConfPagePlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---------------------------------------------------------------------------------------
// BM_OrvainBacklogFrame: the second title's backlog page browsing the newest rows of a
// 200-row backlog, steady: one step of the page loop and one drawing (its eight cached
// rows, of which the band shows four, with their texts, the bar, the frame and the
// controller help). Beside it BM_OrvainBacklogRowsAlone, the same rows laid out through
// `Game::backlog_row_draw_items` alone: the frame minus it is the page's own share.
#include <iterator>

#include "game/model/backlog.hpp"
#include "ui/orvain/backlog/backlog.hpp"

namespace {

constexpr size_t kBacklogBenchRows = 200;
constexpr const char* kBacklogBenchFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct OrvainBacklogBench {
    OrvainBacklogBench() : b(2) {
        using namespace ostrel::ui;
        auto set = ostrel::text::FontSet::from_font_file(ostrel::testing::read_file(kBacklogBenchFont));
        if (set) *b.game->fonts = std::move(*set);
        ui = Ui::create(*b.game, *b.renderer);
        ui->screen = Screen::Game{};
        for (size_t i = 0; i < kBacklogBenchRows; ++i) {
            ostrel::game::GameSnapshot s;
            s.message_text = fmt::format("Line {} of the story, long enough to fill a good part of its row.", i);
            s.vars = {{"F823", int32_t(i % 2)}};
            if (i % 3 == 0) s.voice_name = "voice01";
            b.game->push_backlog_entry(std::move(s), {0, 0, 1}, false, ostrel::game::kBacklogMessage);
        }
        OrvainBacklog::open(*ui, *b.game, *b.renderer);
        items.reserve(1024);
        for (int i = 0; i < 120 && ui->orvain->backlog.backlog_state != OrvainBacklogState::Browsing; ++i) frame();
        for (int i = 0; i < 10; ++i) frame();  // warm: glyphs cached, lists grown
        browsing = ui->orvain->backlog.backlog_state == OrvainBacklogState::Browsing;
    }
    void frame() {
        ostrel::ui::OrvainUi::update(*ui, *b.game, *b.renderer, ostrel::ui::OrvainUi::kStepMs);
        items.clear();
        ostrel::ui::OrvainUi::draw(*ui, *b.game, *b.renderer, items);
    }

    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    bool browsing = false;
};

OrvainBacklogBench& orvain_backlog_bench() {
    static OrvainBacklogBench g;
    return g;
}

void BM_OrvainBacklogFrame(benchmark::State& state) {
    OrvainBacklogBench& f = orvain_backlog_bench();
    if (!f.browsing) {
        state.SkipWithError("the backlog page did not reach browsing");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        f.frame();
        benchmark::DoNotOptimize(f.items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(f.items.size());
}
BENCHMARK(BM_OrvainBacklogFrame)->Unit(benchmark::kMicrosecond);

void BM_OrvainBacklogRowsAlone(benchmark::State& state) {
    OrvainBacklogBench& f = orvain_backlog_bench();
    const ostrel::ui::OrvainBacklog& page = f.ui->orvain->backlog;
    std::vector<DrawItem> items;
    items.reserve(1024);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        items.clear();
        for (size_t i = 0; i < ostrel::ui::OrvainBacklog::kSlots; ++i) {
            const int32_t row = page.row_cache[i].row;
            const int32_t y = 440 - (116 * row + page.scroll_offset + 116);
            if (y <= -116 || y >= 448) continue;  // out of the band: the page lays it out neither
            f.b.game->append_backlog_row_draw_items(*f.b.renderer, page.rows[size_t(row)], i, 55, float(y) + 18, 1,
                                                    items);
        }
        benchmark::DoNotOptimize(items.data());
    }
    report_allocs(state, before);
    state.counters["items"] = double(items.size());
}
BENCHMARK(BM_OrvainBacklogRowsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

// BM_OrvainMusicRoomFrame: the second title's music room with every track open, track 2
// playing and its light up: one page-loop step and one draw with the two light batches,
// handed back undrawn after each frame; against as many white items appended to a
// reserved list. The row is timed in real time, the frame as run.
#include "ui/orvain/sound/sound.hpp"

namespace {

struct OrvainMusicRoomBench {
    OrvainMusicRoomBench() : b(2) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        b.game->set_var("G138", 0x7F);
        b.game->set_var("G134", 0x302);
        b.game->set_var("G142", 0x4000);
        OrvainSound::open(*ui, *b.game, *b.renderer);
        OrvainSound& s = ui->orvain->sound;
        for (int i = 0; i < 100 && s.music_state != 11; ++i) step();
        OrvainSound::select_track(*ui, *b.game, 2);
        s.play_all = true;
        s.focused_control = 10;
        items.reserve(256);
        for (int i = 0; i < 60; ++i) hold_track(), step(), frame(), compose();  // warm: the light up, lists grown
        frame();
        drawn = int64_t(items.size());
        for (const auto& batch : b.game->surface_draws) drawn += int64_t(batch.items.size());
        compose();
        hold_track();
    }
    void step() { ostrel::ui::OrvainUi::update(*ui, *b.game, *b.renderer, ostrel::ui::OrvainUi::kStepMs); }
    void frame() {
        items.clear();
        ostrel::ui::OrvainUi::draw(*ui, *b.game, *b.renderer, items);
    }
    void compose() { ostrel::game::compose_game_frame(*b.game, *b.renderer, {}); }
    // The frame's queued surface draws handed back undrawn: the timed loop measures the
    // screen's step and drawing, not the GPU work of composing them.
    void release_queued() { ostrel::game::recycle_surface_draws(*b.game); }
    // The automatic play stays waiting, so the track is never changed under the timing.
    void hold_track() {
        ui->orvain->sound.input_pause = 60;
        ui->orvain->sound.elapsed_steps = 0;
    }

    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    int64_t drawn = 0;
};

OrvainMusicRoomBench& orvain_music_room() {
    static OrvainMusicRoomBench m;
    return m;
}

void BM_OrvainMusicRoomFrame(benchmark::State& state) {
    OrvainMusicRoomBench& m = orvain_music_room();
    if (m.ui->orvain->sound.music_state != 11 || !(m.ui->orvain->sound.light_alpha >= 1)) {
        state.SkipWithError("the room is not shown with its light up");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        m.step();
        m.frame();
        benchmark::DoNotOptimize(m.items.data());
        m.release_queued();
        m.hold_track();
    }
    report_allocs(state, before);
    state.counters["items"] = double(m.drawn);
}
BENCHMARK(BM_OrvainMusicRoomFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OrvainMusicRoomPlainQuadsReference(benchmark::State& state) {
    OrvainMusicRoomBench& m = orvain_music_room();
    append_plain_quads(state, m.b.renderer->white(), size_t(m.drawn));
}
BENCHMARK(BM_OrvainMusicRoomPlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

// The second title's CG gallery: the grid in the middle of a page turn (20 cells with
// frame, thumbnail and one focus, code 2, grid alpha 0.5) and the picture view during a
// variant cross-fade (two pictures, the capture batch and its quad), each one frame of
// `OrvainCg::draw` into a reserved list, the batches kept between frames; against as
// many plain items appended to a reserved list.
#include "testing/orvain_cg_parts_fixture.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/part_registry.hpp"

namespace {

struct OrvainCgBench {
    explicit OrvainCgBench(bool picture) : b(2) {
        using namespace ostrel::ui;
        if (auto parts = ostrel::testing::use_orvain_cg_parts(*b.game, dir.path(), 0); !parts)
            throw std::runtime_error(parts.error().chain());
        ostrel::OrvainCgCells cells(OrvainCg::kPages);
        for (size_t p = 0; p < cells.size(); ++p)
            cells[p].assign(p + 1 < cells.size() ? 20 : 1, {ostrel::OrvainCgVariant{"IMG0003", 1920, 1080, 0}});
        cells[0][0] = {{"IMG0003", 3840, 2160, 0}, {"IMG0002", 2100, 1260, 1}};
        b.game->assets->title_tables.orvain_cg_cells = std::move(cells);
        ui = Ui::create(*b.game, *b.renderer);
        ui->screen = Screen::OrvainUi{};
        OrvainUi& o = *ui->orvain;
        o.page = kOrvainCgPage;
        o.registry.register_parts(*b.game, *b.renderer, extra_part_refs());
        o.registry.register_parts(*b.game, *b.renderer, cg_part_refs());
        OrvainCg& g = o.cg;
        g.cg_visible.assign(OrvainCg::kCells, {0});
        g.cg_visible[0] = {0, 1};
        g.page_fade = 1;
        if (picture) {
            g.viewing = true;
            g.image_alpha = g.image_fade = 1;
            g.crossfade = 0.5f;
            g.cg_variant = 1;
            g.cg_images = {b.renderer->white(), b.renderer->white()};
            g.cg_viewport = {{-100, -50}, {-1920, -1344}, {0, 0}, 1.2f, 0.5f, {}};
            g.cg_zoom_source = OrvainCgZoomSource{b.renderer->white(), g.cg_viewport, 0};
        } else {
            g.grid_alpha = 0.5f;
            g.turn_code = 2;
        }
        items.reserve(128);
        for (int i = 0; i < 10; ++i) frame(), compose();  // warm: the capture made, lists grown
        frame();
        drawn = int64_t(items.size());
        for (const auto& batch : b.game->surface_draws) drawn += int64_t(batch.items.size());
        compose();
    }
    void frame() {
        items.clear();
        ostrel::ui::OrvainCg::draw(*ui, *b.game, *b.renderer, items);
    }
    void compose() { ostrel::game::compose_game_frame(*b.game, *b.renderer, {}); }
    // The frame's queued surface draws handed back undrawn: the timed loop measures the
    // screen's step and drawing, not the GPU work of composing them.
    void release_queued() { ostrel::game::recycle_surface_draws(*b.game); }

    ostrel::testing::ScopedSaveFolder folder;
    ostrel::testing::TempDir dir{"bench-orvain-cg"};
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    int64_t drawn = 0;
};

// Made on first use, one at a time: each holds a game of its own.
OrvainCgBench& orvain_cg_bench(bool picture) {
    if (picture) {
        static OrvainCgBench view(true);
        return view;
    }
    static OrvainCgBench grid(false);
    return grid;
}

void run_orvain_cg_frame(benchmark::State& state, bool picture) {
    OrvainCgBench& m = orvain_cg_bench(picture);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        m.frame();
        benchmark::DoNotOptimize(m.items.data());
        m.release_queued();
    }
    report_allocs(state, before);
    state.counters["items"] = double(m.drawn);
}

void BM_OrvainCgGridTurn(benchmark::State& state) { run_orvain_cg_frame(state, false); }
BENCHMARK(BM_OrvainCgGridTurn)->Unit(benchmark::kMicrosecond);

void BM_OrvainCgCrossFade(benchmark::State& state) { run_orvain_cg_frame(state, true); }
BENCHMARK(BM_OrvainCgCrossFade)->Unit(benchmark::kMicrosecond);

void BM_OrvainCgPlainQuadsReference(benchmark::State& state) {
    OrvainCgBench& m = orvain_cg_bench(state.range(0) != 0);
    append_plain_quads(state, m.b.renderer->white(), size_t(m.drawn));
}
BENCHMARK(BM_OrvainCgPlainQuadsReference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// BM_OrvainArchiveFrame: the archive page with entry 14's list open on four rows and the
// selected figure's glow on: one step and one draw (the glow batch handed back undrawn
// after each frame); beside it the eight list titles alone, and as many white
// items appended to a reserved list. The titles are laid out in DejaVu Sans, the Ui's
// font, so both the frame and the titles draw real glyphs.
#include "ui/orvain/archive/archive.hpp"
#include "ui/orvain/text_item.hpp"

namespace {

constexpr const char* kArchiveBenchFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct OrvainArchiveBench {
    OrvainArchiveBench() : b(2) {
        using namespace ostrel::ui;
        ui = Ui::create(*b.game, *b.renderer);
        auto font = ostrel::text::FontSet::from_font_file(ostrel::testing::read_file(kArchiveBenchFont));
        if (!font) throw std::runtime_error("no DejaVu Sans");
        ui->ui_font_set = std::move(*font);
        ui->ui_font_tried = true;
        // Japanese text: each row has its title and, below it, section 1's line.
        if (!b.game->assets->set_language(0) || b.game->english_text())
            throw std::runtime_error("the archive bench needs the first language");
        // Every unlock flag: entry 14 holds five items, four rows of them shown.
        b.game->set_var("G138", 0x7F);
        b.game->set_var("G134", 0x302);
        b.game->set_var("G142", 0x4000);
        OrvainArchive& a = ui->orvain->archive;
        a.archive_entry = 14;
        OrvainArchive::enter(*ui, *b.game, false, 1);
        // The sample's lines are a few letters; the shown rows get titles of a story's length.
        for (size_t n = 272; n < 276; ++n) {
            if (n < a.messages.size()) a.messages[n] = fmt::format("Chapter {}: The Night the Lanterns Went Out", n);
            if (n < a.messages_section1.size())
                a.messages_section1[n] = fmt::format("Chapter {}: The night the lanterns went out, again", n);
        }
        for (int i = 0; i < 60 && a.archive_state != 8; ++i) step();
        a.shine_phases[0] = 1.0f;  // the glow strong enough to be drawn
        items.reserve(1024);
        for (int i = 0; i < 10; ++i) frame(), compose();  // warm: surface made, glyphs cached, lists grown
        frame();
        drawn = int64_t(items.size());
        for (const auto& batch : b.game->surface_draws) drawn += int64_t(batch.items.size());
        compose();
        // The shown rows' title lines (entry 14's first four items) in the page's two lists.
        const auto line = [](const std::vector<std::string>& list, size_t n) {
            return n < list.size() ? list[n] : std::string();
        };
        for (size_t n = 272; n < 276; ++n) {
            titles.push_back(line(a.messages, n));
            second_titles.push_back(line(a.messages_section1, n));
        }
    }
    void step() { ostrel::ui::OrvainArchive::update(*ui, *b.game, *b.renderer); }
    void frame() {
        step();
        // Held where the glow shows, so every frame draws the same.
        ui->orvain->archive.shine_phases = {1.0f, 1.0f};
        items.clear();
        ostrel::ui::OrvainArchive::draw(*ui, *b.game, *b.renderer, items);
    }
    void compose() { ostrel::game::compose_game_frame(*b.game, *b.renderer, {}); }
    // The frame's queued surface draws handed back undrawn: the timed loop measures the
    // screen's step and drawing, not the GPU work of composing them.
    void release_queued() { ostrel::game::recycle_surface_draws(*b.game); }
    bool ready() const { return ui->orvain->archive.archive_state == 8 && !b.game->surface_draws.empty(); }

    ostrel::testing::ScopedSaveFolder folder;
    ostrel::bench::BenchGame b;
    std::unique_ptr<ostrel::ui::Ui> ui;
    std::vector<DrawItem> items;
    std::vector<std::string> titles, second_titles;
    int64_t drawn = 0;
};

OrvainArchiveBench& orvain_archive() {
    static OrvainArchiveBench a;
    return a;
}

void BM_OrvainArchiveFrame(benchmark::State& state) {
    OrvainArchiveBench& a = orvain_archive();
    a.frame();
    if (!a.ready()) {
        state.SkipWithError("the archive is not in its open list with the glow queued");
        return;
    }
    a.compose();
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        a.frame();
        benchmark::DoNotOptimize(a.items.data());
        a.release_queued();
    }
    report_allocs(state, before);
    state.counters["items"] = double(a.drawn);
}
BENCHMARK(BM_OrvainArchiveFrame)->Unit(benchmark::kMicrosecond);

// The list's eight title lines: two per row, the second from section 1's list.
void draw_archive_titles(OrvainArchiveBench& a) {
    a.items.clear();
    for (size_t r = 0; r < a.titles.size(); ++r) {
        const float y = 282.9f + 24.889f * float(r);
        ostrel::ui::orvain_draw_text_item(*a.ui, *a.b.game, *a.b.renderer, a.items, a.titles[r], 226.33f, y, 0x987040,
                                          0.5f, 0.5f, ostrel::ui::TextAlign::Left, {0, 0, 0, 1});
        ostrel::ui::orvain_draw_text_item(*a.ui, *a.b.game, *a.b.renderer, a.items, a.second_titles[r], 226.33f,
                                          297.01f + 24.889f * float(r), 0x987040, 0.35f, 0.3f,
                                          ostrel::ui::TextAlign::Left, {0, 0, 0, 1});
    }
}

void BM_OrvainArchiveTitlesAlone(benchmark::State& state) {
    OrvainArchiveBench& a = orvain_archive();
    draw_archive_titles(a);
    if (a.items.empty()) {
        state.SkipWithError("the titles laid out no glyphs");
        return;
    }
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        draw_archive_titles(a);
        benchmark::DoNotOptimize(a.items.data());
    }
    report_allocs(state, before);
    state.counters["glyphs"] = double(a.items.size());
}
BENCHMARK(BM_OrvainArchiveTitlesAlone)->Unit(benchmark::kMicrosecond);

void BM_OrvainArchivePlainQuadsReference(benchmark::State& state) {
    append_plain_quads(state, std::make_shared<ostrel::render::GpuTexture>(), size_t(orvain_archive().drawn));
}
BENCHMARK(BM_OrvainArchivePlainQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace
