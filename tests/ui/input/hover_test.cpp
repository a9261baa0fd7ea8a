// Hover focus, the hit tests it uses and the wheel totals of both titles.

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.hpp"
#include "game/model/choice.hpp"
#include "game/model/text_helpers.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace hover_test {
namespace {

using test::UiFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// About 3.4e38, so 3e38 is still finite but twice that overflows to infinity.
constexpr float kMaxFloat = std::numeric_limits<float>::max();

// The point lies inside a target that has an area. For a target of zero size it is the corner,
// which no hit test accepts, so callers need a target that shows.
Point2 centre(const HitTarget& t) { return {t.x + t.width / 2, t.y + t.height / 2}; }

// Sending the same position twice makes the second call a repeated report, which several tests
// rely on, so the order of these calls matters.
void hover(UiFixture& f, Point2 at) { f.ui->on_pointer_moved(*f.env.game, at[0], at[1]); }

// ---- hit tests

TEST(HoverWheel, MenuTabColumnBounds) {
    // Tops: trunc(43.556 + 31.111 i) x 2.4107144, each 72.321434 high.
    struct Case {
        // The left edge belongs to a tab and the right edge does not: 78 hits, 303 misses. Tab 0
        // ends at 103.661 + 72.321 = 175.982, and tab 1 starts at trunc(74.667) x 2.4107144 =
        // 178.393, so 175.99 falls into the gap between them and 178.4 hits tab 1.
        float x, y;
        std::optional<size_t> tab;
    } cases[] = {
        {78.0f, 103.66073f, 0},     {77.99f, 120.0f, std::nullopt}, {302.99f, 120.0f, 0},
        {303.0f, 120.0f, std::nullopt}, {100.0f, 103.6f, std::nullopt}, {100.0f, 175.98f, 0},
        {100.0f, 175.99f, std::nullopt}, {100.0f, 178.4f, 1},     {100.0f, 253.13f, 2},
        {100.0f, 400.17f, 3},       {100.0f, 404.0f, std::nullopt}, {100.0f, 406.0f, 4},
        {100.0f, 477.3f, 4},        {100.0f, 477.33f, std::nullopt}, {kNaN, 120.0f, std::nullopt},
        {100.0f, kNaN, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_tab_at(c.x, c.y), c.tab) << c.x << ", " << c.y;
}

TEST(HoverWheel, ExtrasTabRowOverlapsAndTheUpperTabWins) {
    const auto tabs = extras_tab_targets();
    // The order of the tabs matters as well as their codes, because the tab index is what hover
    // stores.
    const std::vector<uint8_t> codes{13, 15, 7, 19, 21, 25};
    ASSERT_EQ(tabs.size(), codes.size());
    for (size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(tabs[i].action.code, codes[i]) << i;
    struct Case {
        float x, y;
        std::optional<size_t> tab;
    } cases[] = {
        {80, 160, 0},   {79.99f, 200, std::nullopt}, {335.99f, 200, 0}, {336, 200, std::nullopt},
        {200, 159.99f, std::nullopt}, {200, 240, 0},  {200, 255.99f, 0}, {200, 256, 1},
        {200, 570, 4},  {200, 576, 5},               {200, 655.99f, 5}, {200, 656, std::nullopt},
        {kNaN, 200, std::nullopt},
    };
    // Where two tabs cover a point, the one listed first wins: y 570 gives tab 4, and only from y
    // 576 on does tab 5 answer.
    for (const Case& c : cases) EXPECT_EQ(hit_target_index_at(tabs, c.x, c.y), c.tab) << c.x << ", " << c.y;
    // The result points into the list that was passed in, so that list has to outlive it. A miss
    // gives null.
    EXPECT_EQ(hit_target_at(tabs, 200, 570), &tabs[4]);
    EXPECT_EQ(hit_target_at(tabs, 10, 10), nullptr);
    // A target of zero size never hits.
    const HitTarget empty[] = {{100, 100, 0, 0, UiAction::of(UiAction::Back)}};
    // The point is the target's own corner. With the right and bottom edges excluded, 100 <= x <
    // 100 has no solution.
    EXPECT_FALSE(hit_target_index_at(empty, 100, 100));
}

TEST(HoverWheel, ActionPositionComparesTheArgumentsEachCodeCarries) {
    // The arguments are given in field order: code, byte, 16-bit, 32-bit and 64-bit value.
    auto with = [](uint8_t code, uint8_t byte, int16_t v16, int32_t v32, uint64_t v64) {
        return UiAction{code, byte, v16, v32, v64};
    };
    struct Case {
        // The code decides which arguments must agree: the 16-bit value for 8, the byte for 17,
        // both the 32-bit and 64-bit values for 27, the 64-bit value for 3, 14, 16, 20, 22 and 24,
        // and none for 25. Rows that are found differ in the other arguments on purpose: code 8
        // with 5 in both 16-bit fields matches although its byte is 1 in one and 2 in the other.
        UiAction listed, sought;
        bool found;
    } cases[] = {
        {with(8, 1, 5, 1, 1), with(8, 2, 5, 2, 2), true},     {with(8, 0, 5, 0, 0), with(8, 0, 6, 0, 0), false},
        {with(17, 3, 1, 1, 1), with(17, 3, 2, 2, 2), true},   {with(17, 3, 0, 0, 0), with(17, 4, 0, 0, 0), false},
        {with(27, 1, 1, 7, 9), with(27, 2, 2, 7, 9), true},   {with(27, 0, 0, 7, 9), with(27, 0, 0, 8, 9), false},
        {with(27, 0, 0, 7, 9), with(27, 0, 0, 7, 8), false},  {with(3, 1, 1, 1, 4), with(3, 2, 2, 2, 4), true},
        {with(14, 0, 0, 0, 4), with(14, 0, 0, 0, 5), false},  {with(16, 0, 0, 0, 4), with(16, 0, 0, 0, 5), false},
        {with(20, 0, 0, 0, 4), with(20, 0, 0, 0, 5), false},  {with(22, 0, 0, 0, 4), with(22, 0, 0, 0, 5), false},
        {with(24, 0, 0, 0, 4), with(24, 0, 0, 0, 5), false},  {with(25, 1, 2, 3, 4), with(25, 5, 6, 7, 8), true},
        {with(13, 0, 0, 0, 0), with(15, 0, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        // The sought action sits second, behind an action of another code.
        const HitTarget targets[] = {{0, 0, 1, 1, UiAction::of(UiAction::Yes)}, {0, 0, 1, 1, c.listed}};
        // Expecting position 1 rather than 0 shows that the leading action is passed over and that
        // the index counts from the start of the list.
        EXPECT_EQ(action_position(targets, c.sought), c.found ? std::optional<size_t>(1) : std::nullopt)
            << int(c.listed.code);
    }
    EXPECT_EQ(action_position(extras_tab_targets(), UiAction::of(UiAction::Back)), 5u);

    const HitTarget slots[] = {{0, 0, 1, 1, UiAction::with_u64(UiAction::SaveLoadSlot, 3)},
                               {0, 0, 1, 1, UiAction::with_u64(UiAction::LoadSlot, 3)}};
    // Only the first entry qualifies, and only when the flag is true; the load slot at index 1
    // does not, although it carries the same number 3. Index 2 is past the end and gives false.
    EXPECT_TRUE(is_slot_target(true, 0, slots));
    EXPECT_FALSE(is_slot_target(false, 0, slots));
    EXPECT_FALSE(is_slot_target(true, 1, slots));
    EXPECT_FALSE(is_slot_target(true, 2, slots));
}

// ---- hover

TEST(HoverWheel, ARepeatedReportReevaluatesHoverUnlessTheListMoves) {
    enum class On { Title, Config, Gallery, Music };
    struct Case {
        const char* name;
        On on;
        // A wheel total that is still pending holds hover back on the scrolling screens, as the
        // list is about to move under the pointer. The title has no such list and ignores it.
        float wheel;
        float ease_elapsed_ms;  // of the screen's scroll tween
        bool follows;
    } cases[] = {
        {"config at rest", On::Config, 0, 200, true},
        {"config wheel pending", On::Config, 4, 200, false},
        {"config scroll easing", On::Config, 0, 199, false},
        {"title with a wheel total", On::Title, 4, 200, true},
        {"gallery at rest", On::Gallery, 0, ListEase::kEaseMs, true},
        {"gallery wheel pending", On::Gallery, 4, ListEase::kEaseMs, false},
        {"gallery scroll easing", On::Gallery, 0, 100, false},
        {"music room scroll easing", On::Music, 0, 100, false},
        {"music room at rest", On::Music, 0, ListEase::kEaseMs, true},
    };
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        switch (c.on) {
        case On::Title: ui.screen = Screen::Title{}; break;
        case On::Config: ui.screen = Screen::Config{}; break;
        case On::Gallery: ui.screen = Screen::Gallery{}; break;
        case On::Music: ui.screen = Screen::Music{}; break;
        }
        const auto targets = hit_targets(ui, *f.env.game);
        // Targets 1 and 2 are indexed below, so three must exist.
        ASSERT_GE(targets.size(), 3u) << c.name;
        hover(f, centre(targets[2]));
        ASSERT_EQ(ui.focus, SavedFocus::at(2)) << c.name;
        // The configuration screen keeps a second record of the focused item, which has to change
        // together with the general focus.
        if (c.on == On::Config) {
            EXPECT_EQ(ui.config_screen->config_header_focus, 2u) << c.name;
        }

        // Moves the focus away without moving the pointer, as a pad would. If the next report at
        // the same place brings back 2, hover was evaluated again; if 0 stays, it was held back.
        ui.focus = SavedFocus::at(0);
        ui.pointing.wheel_accum = c.wheel;
        // The tween that belongs to another screen is set to its finished time, so that only the
        // one under test can hold hover back. For the configuration list 200 ms counts as finished
        // and 199 ms does not.
        ui.config_screen->config_paging.ease_elapsed_ms = c.on == On::Config ? c.ease_elapsed_ms : 200;
        ui.extras_ease.duration_ms = ListEase::kEaseMs;
        ui.extras_ease.elapsed_ms = c.on == On::Config ? ListEase::kEaseMs : c.ease_elapsed_ms;
        hover(f, centre(targets[2]));
        EXPECT_EQ(ui.focus, SavedFocus::at(c.follows ? 2 : 0)) << c.name;
        // A real move follows the pointer even while the list scrolls.
        hover(f, centre(targets[1]));
        EXPECT_EQ(ui.focus, SavedFocus::at(1)) << c.name;
    }
}

TEST(HoverWheel, TheGameScreenHandsEveryReportToTheChoiceRows) {
    struct Case {
        const char* name;
        // The defaults describe a game screen with nothing in the way, so the idle row gives only
        // its name and each other row changes one state and the expected result.
        uint8_t mode_panel_state = 0;
        uint8_t delayed = DelayedAction::kNone;
        bool movie_wait = false;
        uint32_t toast = Notice::kOff;
        bool follows = true;
    } cases[] = {
        {"idle"},
        {"mode panel shown", 1, DelayedAction::kNone, false, Notice::kOff, false},
        {"delayed action pending", 0, DelayedAction::kRewind, false, Notice::kOff, false},
        {"movie wait", 0, DelayedAction::kNone, true, Notice::kOff, false},
        {"notice shown", 0, DelayedAction::kNone, false, Notice::kNormal, false},
    };
    for (const Case& c : cases) {
        UiFixture f;
        game::Game& g = *f.env.game;
        g.install_choice(game::ChoiceState::create("F100", game::ChoiceKind::List,
                                                   {{"a", 0, false}, {"b", 1, false}}));
        // The phase is set directly, so the test need not run the choice up to the point where it
        // is shown.
        g.choice->phase = game::kChoiceShown;
        std::optional<Point2> second;
        // Searches down the middle of the screen for the first point on the second option, so the
        // test does not depend on the row layout. Steps of 2 are fine as long as a row is at least
        // that tall.
        for (float y = 0; y < 1080 && !second; y += 2)
            if (g.choice_option_at(960, y) == 1u) second = Point2{960, y};
        ASSERT_TRUE(second) << c.name;
        f.ui->enter_game_screen();
        // This first report comes before any blocking state is set, so the cursor must reach
        // option 1 in all rows.
        f.ui->on_pointer_moved(g, (*second)[0], (*second)[1]);
        ASSERT_EQ(g.choice->cursor, 1u) << c.name;

        // The pad moved the cursor; the same position reported again takes it back.
        g.choice->cursor = 0;
        f.ui->mode_panel_state = c.mode_panel_state;
        f.ui->delayed_action.action = c.delayed;
        if (c.movie_wait) g.wait = game::WaitState::of(game::WaitKind::Movie);
        f.ui->notice.state = c.toast;
        f.ui->on_pointer_moved(g, (*second)[0], (*second)[1]);
        // With a blocking state the cursor stays at 0, where the test put it. In the idle row it
        // returns to 1 although the pointer has not moved, unlike the lists, which can ignore a
        // repeated report while they scroll.
        EXPECT_EQ(g.choice->cursor, c.follows ? 1u : 0u) << c.name;
    }
}

TEST(HoverWheel, TheMenuTabColumnStoresThePageFocus) {
    struct Case {
        const char* name;
        Screen page;
        bool over_menu;
        bool tab_mode;       // the pointer entered the tab column
        SavedFocus focus_after;
    } cases[] = {
        {"config over the menu", Screen::Config{}, true, true, {}},
        {"save over the menu", Screen::SaveLoad{0, true}, true, true, SavedFocus::at(5)},
        {"config over the title", Screen::Config{}, false, false, SavedFocus::at(5)},
    };
    // 263.125 lies between the top of tab 2 at 253.125 and its bottom at about 325.4.
    const float tab2_y = 253.125f + 10;  // inside tab 2, beside no page item
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        // The page is pushed on top of this screen, and the column reacts only when that screen is
        // the menu. The same configuration page over the title leaves the tab mode off.
        ui.screen = c.over_menu ? Screen(Screen::Menu{}) : Screen(Screen::Title{});
        ui.push_screen(c.page);
        ui.screen_fade = 1.0f;  // faded in
        // Focus 5 and the moved flag are set beforehand, so that storing the one and clearing the
        // other can be seen.
        ui.focus = SavedFocus::at(5);
        ui.input.cursor_moved = true;
        hover(f, {100, tab2_y});
        EXPECT_EQ(ui.menu_tab_mode, c.tab_mode) << c.name;
        // On entering the column the configuration page loses its focus while the save page keeps
        // it. Over the title nothing is hit, and the focus stays at 5.
        EXPECT_EQ(ui.focus, c.focus_after) << c.name;
        // The remaining checks concern the column, which the title case never enters.
        if (!c.tab_mode) continue;
        EXPECT_EQ(ui.menu_tab_saved_focus, SavedFocus::at(5)) << c.name;
        EXPECT_EQ(ui.menu_tab, 2u) << c.name;
        EXPECT_FALSE(ui.input.cursor_moved) << c.name;
        EXPECT_TRUE(ui.menu_return) << c.name;
        // Moving along the column keeps what was stored when the pointer entered it.
        ui.focus = SavedFocus::at(7);
        // Tab 3 spans about 327.9 to 400.2, so y 340 is a move within the column. Focus 7 must not
        // replace the stored 5, because storing happens only on entry.
        hover(f, {100, 340});
        EXPECT_EQ(ui.menu_tab, 3u) << c.name;
        EXPECT_EQ(ui.menu_tab_saved_focus, SavedFocus::at(5)) << c.name;
    }
}

TEST(HoverWheel, HitsAndMissesByScreen) {
    struct Case {
        const char* name;
        Screen screen;
        // Tells whether moving off all targets leaves the last focus in place. Only the
        // confirmation drops it, so there nothing stays selected once the pointer is off its
        // buttons.
        bool miss_keeps;
    } cases[] = {
        {"title", Screen::Title{}, true},
        {"configuration", Screen::Config{}, true},
        {"endings", Screen::Endings{}, true},
        {"confirmation", ConfirmAction{ConfirmAction::ResetConfig}, false},
        {"menu", Screen::Menu{}, true},
    };
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = c.screen;
        const auto targets = hit_targets(ui, *f.env.game);
        ASSERT_FALSE(targets.empty()) << c.name;
        // The last target that shows (a hidden item's target has no size).
        size_t last = targets.size() - 1;
        while (last > 0 && (targets[last].width == 0 || targets[last].height == 0)) --last;
        hover(f, centre(targets[last]));
        EXPECT_EQ(ui.focus, SavedFocus::at(last)) << c.name;
        // The far corner of the screen, which none of these layouts covers with a target.
        hover(f, {1919, 1079});
        EXPECT_EQ(ui.focus, c.miss_keeps ? SavedFocus::at(last) : SavedFocus{}) << c.name;
        // A position that is not a number reaches no target.
        hover(f, {kNaN, kNaN});
        EXPECT_EQ(ui.focus, c.miss_keeps ? SavedFocus::at(last) : SavedFocus{}) << c.name;
    }
}

TEST(HoverWheel, ExtrasTabsAndItemsOnTheEndingsScreen) {
    UiFixture f;
    Ui& ui = *f.ui;
    // The bit number is not the ending number: bit 14 stands for ending 0, whose item is hovered
    // at the end of the test.
    game::bitset_test_and_set(f.env.game->ending_bits, 14);  // ending 0
    ui.screen = Screen::Endings{};
    hover(f, {200, 610});  // the back tab
    EXPECT_TRUE(ui.extras_tab_mode);
    EXPECT_EQ(ui.extras_tab, 5u);
    hover(f, {200, 570});  // the endings and back tabs overlap; the upper one wins
    EXPECT_EQ(ui.extras_tab, 4u);
    hover(f, {776, 184});  // ending 0
    EXPECT_EQ(ui.focus, SavedFocus::at(0));
    // Reaching an item leaves the tab row but keeps the last tab index, so 4 is still stored
    // afterwards.
    EXPECT_FALSE(ui.extras_tab_mode);
    // This screen also remembers the focused item by its action, not just by its position in the
    // list.
    EXPECT_EQ(ui.endings_focus_action, UiAction::with_u64(UiAction::Ending, 0));
    EXPECT_EQ(ui.extras_tab, 4u);
}

TEST(HoverWheel, APadFocusOnTheSaveScreenStaysUntilThePointerMoves) {
    UiFixture f;
    Ui& ui = *f.ui;
    // The slot list has to be filled before the targets are built from it; otherwise the free slot
    // expected below need not be there.
    refresh_save_slot_list(ui, *f.env.game);
    ui.screen = Screen::SaveLoad{0, true};
    const auto targets = hit_targets(ui, *f.env.game);  // the free slot, then the back strip
    ASSERT_EQ(targets.size(), 2u);
    ASSERT_TRUE(is_slot_target(true, 0, targets));
    const Point2 slot = centre(targets[0]), back = centre(targets[1]);
    hover(f, slot);
    ASSERT_EQ(ui.focus, SavedFocus::at(0));

    // The pad moved the focus: a repeated report leaves it, a move takes it.
    ui.focus = SavedFocus::at(1);
    // The flag shows whether a report took over the focus: it survives the repeated one and is
    // cleared by the move of a single unit.
    ui.input.cursor_moved = true;
    hover(f, slot);
    EXPECT_EQ(ui.focus, SavedFocus::at(1));
    EXPECT_TRUE(ui.input.cursor_moved);
    hover(f, {slot[0] + 1, slot[1]});
    EXPECT_EQ(ui.focus, SavedFocus::at(0));
    EXPECT_FALSE(ui.input.cursor_moved);

    // Resting on the focused slot ends the tab column's hold; another item does not.
    ui.menu_tab_mode = true;
    // The pointer comes back from one unit to the right, but the focus is already on slot 0, so
    // the tab mode is all that changes.
    hover(f, slot);
    EXPECT_FALSE(ui.menu_tab_mode);
    // Here too the hovered target is the focused one, but the back strip is not a slot, so the
    // column keeps its hold.
    ui.focus = SavedFocus::at(1);
    ui.menu_tab_mode = true;
    hover(f, back);
    EXPECT_TRUE(ui.menu_tab_mode);
    EXPECT_EQ(ui.focus, SavedFocus::at(1));
}

// ---- wheel

TEST(HoverWheel, FirstTitleWheelTotals) {
    struct Scroll {
        bool precise;
        // A precise report may carry a fine amount that differs from its steps. Save paging adds
        // the fine one: 1 step with 0 fine leaves the total at -2.
        float steps, fine;
        // List totals count four per step and stop at 32 either way. A turn drops what was
        // collected: after 16, one step back gives -4, not 12. Paging also starts over on a turn,
        // from 3 to -2, but has no such low limit. With the tab column active, the save screen
        // feeds the list total instead, and a shown notice clears both.
        float wheel, page;  // the totals after it
    };
    struct Case {
        const char* name;
        Screen screen;
        bool tab_mode = false;
        uint32_t toast = Notice::kOff;
        float wheel = 8;  // the totals before
        std::vector<Scroll> scrolls;
    } cases[] = {
        {"list steps", Screen::Config{}, false, Notice::kOff, 0,
         {{false, 4, 4, 16, 3}, {false, -1, -1, -4, 3}, {false, 20, 20, 32, 3}, {false, -20, -20, -32, 3}}},
        {"save paging", Screen::SaveLoad{0, true}, false, Notice::kOff, 8,
         {{false, -2, -2, 8, -2}, {true, 1, 0, 8, -2}, {true, 1, 0.5f, 8, 0.5f}}},
        {"save with the tab column", Screen::SaveLoad{0, true}, true, Notice::kOff, 8, {{false, -2, -2, -8, 3}}},
        {"notice shown", Screen::Config{}, false, Notice::kNormal, 8, {{false, 1, 1, 0, 0}}},
        {"not a number", Screen::Config{}, false, Notice::kOff, 8,
         {{false, kNaN, kNaN, 8, 3}, {true, kNaN, 0.1f, 8, 3}, {true, 1, kInf, 8, 3}, {false, -kInf, -1, 8, 3}}},
        // Finite amounts past the float range leave finite totals.
        {"huge list steps", Screen::Config{}, false, Notice::kOff, 8, {{false, 3e38f, 3e38f, 32, 3}}},
        {"huge save paging", Screen::SaveLoad{0, true}, false, Notice::kOff, 8,
         {{false, 3e38f, 3e38f, 8, 3e38f}, {false, 3e38f, 3e38f, 8, kMaxFloat}, {false, -3e38f, -3e38f, 8, -3e38f},
          {false, -3e38f, -3e38f, 8, -kMaxFloat}}},
    };
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = c.screen;
        ui.menu_tab_mode = c.tab_mode;
        ui.notice.state = c.toast;
        ui.pointing.wheel_accum = c.wheel;
        // Starting from 3 makes it visible when paging is left alone, as in the rows that expect 3
        // afterwards.
        ui.save_load_screen->page_wheel_accum = 3;
        for (const Scroll& s : c.scrolls) {
            // The scrolls of a case run one after another on the same Ui, so each expected total
            // builds on the one before. If either amount is not finite the whole report is
            // dropped, even when the other one is usable.
            ui.on_scroll(s.precise, s.steps, s.fine);
            EXPECT_EQ(ui.pointing.wheel_accum, s.wheel) << c.name << " " << s.steps;
            EXPECT_EQ(ui.save_load_screen->page_wheel_accum, s.page) << c.name << " " << s.steps;
        }
    }
}

TEST(HoverWheel, SecondTitleWheelTotals) {
    struct Case {
        const char* name;
        uint8_t page;
        bool precise;
        float steps, fine;
        // Both totals start over on a turn: 0.5 followed by -1 gives -1, not -0.5. On page 14 a
        // plain notch adds 1 to the backlog, while the precise one adds 0.143039 rather than its
        // fine amount of about 0.118. Page 13 leaves the backlog total at 0 but still collects the
        // steps.
        float scroll, fine_total;
    } cases[] = {
        {"backlog, precise notch", 14, true, 1, 40.0f / 338.99948f, 1.5f, 0.143039f},
        {"backlog, a notch", 14, false, 1, 1, 1.5f, 1.0f},
        {"backlog, turned back", 14, false, -1, -1, -1, -1},
        {"another page", 13, true, 1, 40.0f / 338.99948f, 1.5f, 0},
        {"not a number", 14, false, kNaN, kNaN, 0.5f, 0},
    };
    for (const Case& c : cases) {
        UiFixture f(2);
        Ui& ui = *f.ui;
        ui.screen = Screen::OrvainUi{};
        ui.orvain->page = c.page;
        ui.touch.scroll_accum = 0.5f;
        // This total belongs to the first title's lists; the value 8 must come through every
        // scroll here unchanged.
        ui.pointing.wheel_accum = 8;
        ui.on_scroll(c.precise, c.steps, c.fine);
        EXPECT_EQ(ui.touch.scroll_accum, c.scroll) << c.name;
        // The precise amount is a rounded decimal, so it is compared with a tolerance; the other
        // totals are exact in float.
        EXPECT_NEAR(ui.orvain->backlog.backlog_wheel, c.fine_total, 1e-6) << c.name;
        EXPECT_EQ(ui.pointing.wheel_accum, 8) << c.name;
    }
    // Finite amounts past the float range leave finite totals.
    UiFixture f(2);
    Ui& ui = *f.ui;
    ui.screen = Screen::OrvainUi{};
    ui.orvain->page = 14;
    // The second scroll already passes the float range and is held at the maximum; the third shows
    // that a total at the limit stays there and does not become infinite.
    for (int i = 0; i < 3; ++i) ui.on_scroll(false, 3e38f, 3e38f);
    EXPECT_EQ(ui.touch.scroll_accum, kMaxFloat);
    EXPECT_EQ(ui.orvain->backlog.backlog_wheel, kMaxFloat);
}

}  // namespace
}  // namespace hover_test
}  // namespace ostrel::ui
