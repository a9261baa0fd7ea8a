// The second title's pages, shown and still, allocate nothing in a frame once warm: each
// page's step and drawing are run with the heap counted on this thread. So do the draws
// the game makes again from their texts into a list it keeps: the first title's glow
// sheet and a page of backlog rows; and so does a line added to a warm message page. The
// program replaces the global operator new with a counting one; it is the only test
// program that does, so the others keep the sanitizers' own.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "game/choice/choice_draw.hpp"
#include "game/game.hpp"
#include "game/model/backlog.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "text/font_set.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/backlog/backlog.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/conf/conf.hpp"
#include "ui/orvain/sound/sound.hpp"

namespace {

std::atomic<uint64_t> g_allocations{0};
thread_local bool t_counting = false;

}  // namespace

// Kept out of line: inlined, GCC pairs the malloc() in one with the operator in the
// caller's matching call and reports a mismatched allocation and release.
[[gnu::noinline]] void* operator new(size_t n) {
    if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t n) { return operator new(n); }
// The forms that return null on failure (a sort's buffer takes one) share the count.
[[gnu::noinline]] void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace ostrel::ui {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kCountedFrames = 150;
// The in-game menu's states at its list, with the save page open and with the
// configuration page open, and the list's save and configuration items.
constexpr uint8_t kMenuList = 3, kMenuInSaveLoad = 5, kMenuInConfig = 8;
constexpr int32_t kMenuSaveItem = 0, kMenuConfigItem = 2;
constexpr uint32_t kCgBrowsing = 2;

// Allocations of this thread while `frame` runs `n` times.
uint64_t allocations_of(const std::function<void()>& frame, int n) {
    const uint64_t before = g_allocations.load();
    t_counting = true;
    for (int i = 0; i < n; ++i) frame();
    t_counting = false;
    return g_allocations.load() - before;
}

// The count sees the allocations of this thread, so a frame that allocates fails below.
TEST(AllocationCount, SeesEachAllocationOfThisThread) {
    std::vector<std::unique_ptr<int>> kept;
    kept.reserve(4);
    EXPECT_EQ(allocations_of([&] { kept.push_back(std::make_unique<int>(1)); }, 3), 3u);
}

// A draw made again from its texts each frame into a list kept from frame to frame: once
// warm it allocates nothing, and the kept storage changes none of its items.
TEST(KeptDrawLists, DrawsMadeAgainFromTheirTextsAllocateNothingOnceWarm) {
    using Draw = void (*)(game::Game&, render::Renderer&, std::vector<render::DrawItem>&);
    struct Case {
        const char* name;
        unsigned variant;
        void (*prepare)(game::Game&);
        Draw draw;
    };
    static const std::vector<game::BacklogRow> kRows = [] {
        const char* const texts[] = {
            "The wind in the old house sang a quiet song.",
            "@zWait!",
            "She counted the steps down to the cellar: @c2twelve@c0, and then one more.",
            "\"Is anyone there?\"",
            "The clock struck nine. Then ten. Then, impossibly, thirteen, and the hands began to turn "
            "backwards across the face while the pendulum hung perfectly still in the dark case.",
            "Short.",
            "Nobody answered her call, and the lamps went out one by one.",
            "Morning came at last, grey and cold over the hills.",
        };
        std::vector<game::BacklogRow> rows;
        for (size_t i = 0; i < std::size(texts); ++i) {
            game::BacklogRow row;
            row.message_text = texts[i];
            row.id = i;
            row.window_style = i == 2 ? 22 : 0;
            rows.push_back(std::move(row));
        }
        return rows;
    }();
    const Case cases[] = {
        {"the glow sheet of a list of four",
         0,
         [](game::Game& g) {
             std::vector<game::ChoiceOption> options;
             for (int32_t i = 0; i < 4; ++i)
                 options.push_back({fmt::format("Go down to the harbour and wait for the ship {}", i), i, false});
             g.install_choice(game::ChoiceState::create("F100", game::ChoiceKind::List, std::move(options)));
             g.choice->appear = 1;
             g.choice->phase = game::kChoiceShown;
         },
         [](game::Game& g, render::Renderer& r, std::vector<render::DrawItem>& items) {
             g.choice->sheet_dirty = true;
             game::choice_sheet_items(g, r, items);
         }},
        {"eight backlog rows",
         2,
         [](game::Game&) {},
         [](game::Game& g, render::Renderer& r, std::vector<render::DrawItem>& items) {
             items.clear();
             for (size_t i = 0; i < kRows.size(); ++i)
                 g.append_backlog_row_draw_items(r, kRows[i], i, 40, 60 + 45 * float(i), 1.0f, items);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiFixture f{c.variant};
        game::Game& g = *f.env.game;
        auto set = text::FontSet::from_font_file(testing::read_file(kFont));
        ASSERT_TRUE(set);
        *g.fonts = std::move(*set);
        c.prepare(g);
        std::vector<render::DrawItem> items;
        for (int i = 0; i < 3; ++i) c.draw(g, *f.env.renderer, items);
        ASSERT_FALSE(items.empty());
        const std::vector<render::DrawItem> warm = items;
        EXPECT_EQ(allocations_of([&] { c.draw(g, *f.env.renderer, items); }, kCountedFrames), 0u);
        ASSERT_EQ(items.size(), warm.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].corners, warm[i].corners) << i;
            EXPECT_EQ(items[i].texture, warm[i].texture) << i;
        }
    }
}

// A line added to a page whose storage is warm from earlier pages allocates nothing, and
// the storage carries nothing over: each page comes out as it did the first time, after
// pages of other lines, filed or dropped.
TEST(MessagePageLines, AddingALineToAWarmPageAllocatesNothing) {
    const std::vector<std::vector<std::string>> pages{
        {"The wind in the old house sang a quiet song, and nobody answered her call.", "\"Is anyone there?\"@k",
         "She counted the steps: @c2twelve@c0, and then one more."},
        {"Short.", "Morning came at last, grey and cold over the hills, and the lamps went out one by one."},
        {"The clock struck nine. Then ten.", "Then, impossibly, thirteen.", "The hands turned back.", "Silence."},
    };
    test::UiFixture f{0};
    game::Game& g = *f.env.game;
    auto set = text::FontSet::from_font_file(testing::read_file(kFont));
    ASSERT_TRUE(set);
    *g.fonts = std::move(*set);
    using Seen = std::vector<std::tuple<uint32_t, float, float, uint64_t, uint8_t>>;
    const auto fill = [&](const std::vector<std::string>& lines, bool keep) {
        g.clear_message_page(keep);
        for (const std::string& line : lines) {
            g.add_message_line(line, false);
            g.message.release_glyph_warmups();
        }
        Seen seen;
        for (const text::LaidGlyph& glyph : g.message.page_glyphs)
            seen.emplace_back(glyph.code, glyph.x, glyph.y, glyph.sequence, glyph.list_flag);
        return seen;
    };
    std::vector<Seen> first;
    for (size_t p = 0; p < pages.size(); ++p) {
        first.push_back(fill(pages[p], false));
        ASSERT_FALSE(first[p].empty()) << "page " << p;
        EXPECT_EQ(g.message.page_lines, pages[p]) << "page " << p;
    }
    for (size_t round = 0; round < 2; ++round)
        for (size_t p = pages.size(); p-- > 0;) {
            EXPECT_EQ(fill(pages[p], round == 1), first[p]) << "page " << p << ", round " << round;
            EXPECT_EQ(g.message.page_lines, pages[p]) << "page " << p << ", round " << round;
        }

    for (size_t p = 0; p < pages.size(); ++p) {
        g.clear_message_page(false);
        for (const std::string& line : pages[p]) {
            EXPECT_EQ(allocations_of(
                          [&] {
                              g.add_message_line(line, false);
                              g.message.release_glyph_warmups();
                          },
                          1),
                      0u)
                << line;
        }
    }
}

// The second title's game with the system's font, its screens, and the list each frame
// draws into (kept, as the engine keeps its own).
struct SecondTitlePage : ::testing::Test {
    SecondTitlePage() {
        auto set = text::FontSet::from_font_file(testing::read_file(kFont));
        if (set) *game().fonts = std::move(*set);
        f.ui = Ui::create(game(), renderer());
        items.reserve(1024);
    }
    void frame() {
        ui().update(game(), renderer(), OrvainUi::kStepMs);
        items.clear();
        OrvainUi::draw(ui(), game(), renderer(), items);
        // The frame's composition draws the queued surface lists, then keeps them (with
        // their storage) for the next frame.
        for (game::SurfaceDraw& d : game().surface_draws) {
            d.target = {};
            d.items.clear();
            game().spare_surface_draws.push_back(std::move(d));
        }
        game().surface_draws.clear();
    }
    // The in-game menu at its list, opened over a click wait of the story.
    bool open_menu() {
        ui().screen = Screen::Game{};
        game().snapshot = game::GameSnapshot{};
        game().snapshot->scene_index = f.env.facts.control_flow_scene;
        game().scene_index = f.env.facts.control_flow_scene;
        game().wait = game::WaitState::of(game::WaitKind::Click);
        game().ended = false;
        ui().on_cancel(game(), renderer());
        return settle([&] { return ui().orvain->menu_state == kMenuList; });
    }
    // The menu's item `n` chosen with the pad.
    void choose(int32_t n) {
        ui().orvain->menu_cursor = n;
        f.pad(kPadConfirm, true);
        f.pad(kPadConfirm, false);
    }
    // Runs frames until `ready` holds (at most `limit`), then `warm` more.
    bool settle(const std::function<bool()>& ready, int limit = 300, int warm = 20) {
        for (int i = 0; i < limit && !ready(); ++i) frame();
        for (int i = 0; i < warm; ++i) frame();
        return ready();
    }

    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
    std::vector<render::DrawItem> items;
};

TEST_F(SecondTitlePage, TheBacklogBrowsingItsNewestRowsAllocatesNothing) {
    ui().screen = Screen::Game{};
    for (int i = 0; i < 200; ++i) {
        game::GameSnapshot s;
        s.message_text = fmt::format("Line {} of the story, long enough to fill a good part of its row.", i);
        s.vars = {{"F823", int32_t(i % 2)}};
        if (i % 3 == 0) s.voice_name = "voice01";
        game().push_backlog_entry(std::move(s), {0, 0, 1}, false, game::kBacklogMessage);
    }
    OrvainBacklog::open(ui(), game(), renderer());
    ASSERT_TRUE(settle([&] { return ui().orvain->backlog.backlog_state == OrvainBacklogState::Browsing; }));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(allocations_of([&] { frame(); }, kCountedFrames), 0u);
    EXPECT_EQ(ui().orvain->backlog.backlog_state, OrvainBacklogState::Browsing);
}

TEST_F(SecondTitlePage, TheConfigurationPageAllocatesNothing) {
    ASSERT_TRUE(open_menu());
    choose(kMenuConfigItem);
    ASSERT_TRUE(settle([&] { return ui().orvain->menu_state == kMenuInConfig && ui().orvain->conf.state == 3; }));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(allocations_of([&] { frame(); }, kCountedFrames), 0u);
}

TEST_F(SecondTitlePage, TheInGameMenuAllocatesNothing) {
    ASSERT_TRUE(open_menu());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(allocations_of([&] { frame(); }, kCountedFrames), 0u);
    EXPECT_EQ(ui().orvain->menu_state, kMenuList);
}

TEST_F(SecondTitlePage, TheSavePageAllocatesNothing) {
    ASSERT_TRUE(open_menu());
    choose(kMenuSaveItem);
    ASSERT_TRUE(settle([&] {
        return ui().orvain->menu_state == kMenuInSaveLoad && ui().orvain->save.state == OrvainSaveState::Selecting;
    }));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(allocations_of([&] { frame(); }, kCountedFrames), 0u);
    EXPECT_EQ(ui().orvain->save.state, OrvainSaveState::Selecting);
}

TEST_F(SecondTitlePage, TheCgGalleryAllocatesNothing) {
    // Every cell holds one picture of the sample, and every unlock flag is set.
    OrvainCgCells cells(OrvainCg::kPages);
    for (size_t p = 0; p < cells.size(); ++p)
        cells[p].assign(p + 1 < cells.size() ? 20 : 1, {OrvainCgVariant{"IMG0003", 640, 360, 0}});
    game().assets->title_tables.orvain_cg_cells = std::move(cells);
    game().set_var("G134", 0x302);
    game().set_var("G138", 0x7F);
    game().set_var("G142", 0x4000);
    OrvainCg::open(ui(), game(), renderer());
    ASSERT_TRUE(settle([&] { return ui().orvain->cg.cg_state == kCgBrowsing; }));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(allocations_of([&] { frame(); }, kCountedFrames), 0u);
    EXPECT_EQ(ui().orvain->cg.cg_state, kCgBrowsing);
}

TEST_F(SecondTitlePage, TheMusicRoomAllocatesNothing) {
    game().set_var("G138", 0x7F);
    game().set_var("G134", 0x302);
    OrvainSound::open(ui(), game(), renderer());
    ASSERT_TRUE(settle([&] { return ui().orvain->sound.music_state == 11; }));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(allocations_of([&] { frame(); }, kCountedFrames), 0u);
    EXPECT_EQ(ui().orvain->sound.music_state, 11);
}

}  // namespace
}  // namespace ostrel::ui
