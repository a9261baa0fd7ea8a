/*
 * Drives navigate() with single pad directions and confirms, then compares the screen, focus,
 * tabs, backlog position and sounds with what is expected. The tables run row by row: on()
 * installs a screen and the stack beneath it, further setup fills slots, pages or focus, and
 * press() delivers the input. Setup comes before a ScopedCapture is opened, so that the sounds
 * read back belong to the press alone. Rows get a UiFixture of their own, except in the cursor
 * sound comparison, which calls nav_snapshot() and focus_change_sound() directly on one shared
 * fixture and resets the compared fields between rows.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "base/log.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/input/navigate.hpp"

namespace ostrel::ui {
namespace navigate_test {
namespace {

using test::UiFixture;

// One direction or confirm as the pad gives it.
struct Input {
    // Negative is up and positive is down; for dx, negative is left and positive is right. The
    // sign follows the key and not the list: up on the backlog raises the page index.
    int32_t dy = 0;
    int32_t dx = 0;
    bool confirm = false;
    // True for a key that is being held. It reaches navigate() through the ui's input state and
    // not as an argument.
    bool repeat = false;
};
// These are positional, in the order dy, dx, confirm, repeat, as are inline inputs such as {1, 0,
// false, true}. Reordering the fields would change their meaning and could still compile.
constexpr Input kUp{-1}, kDown{1}, kLeft{0, -1}, kRight{0, 1}, kConfirm{0, 0, true};

// Writes pad_repeat on each call, so a held press cannot leave its flag behind for a later fresh
// one.
void press(UiFixture& f, Input in) {
    f.ui->input.pad_repeat = in.repeat;
    f.ui->navigate(*f.env.game, *f.env.renderer, in.dy, in.dx, in.confirm);
}

// Assigns the screen and the stack directly instead of pushing, so nothing that push_screen() may
// do takes part. The last entry of `under` is the screen directly below. Clearing press_start lets
// the title take directions as item moves; a test that needs the press-start title must set it
// again after this call.
void on(UiFixture& f, Screen s, std::vector<Screen> under = {}) {
    f.ui->screen = std::move(s);
    f.ui->screen_stack = std::move(under);
    f.ui->title.press_start = false;
}

// `used` decoded slots 0..used - 1, the higher slot the newer.
void use_slots(UiFixture& f, size_t used) {
    // Starts from empty slots, so slots left from an earlier call do not stay in the list.
    f.ui->save_data.slots.assign(used, std::nullopt);
    for (size_t n = 0; n < used; ++n) {
        game::GameSnapshot s;
        // Slot 0 gets timestamp 1, slot 1 gets 2 and so on, which makes newest first the reverse
        // of the slot order.
        s.timestamp = int64_t(n) + 1;
        f.ui->save_data.slots[n] = s;
    }
}

// A normal notice spends the confirm on closing itself, while a timed one swallows it and stays.
// Neither may let the input through to the menu below: starting at tab 2, a leaked down would show
// as tab 3 and a leaked confirm as the configuration screen. The two rows without a notice prove
// that those same inputs do work.
TEST(Navigate, ANoticeTakesTheConfirmAndHoldsTheDirections) {
    struct Case {
        std::string name;
        uint32_t toast;
        Input in;
        bool closing;
        uint64_t tab;  // the menu's tab afterwards (from 2, the configuration)
        bool opened;   // the configuration tab ran
    };
    const std::vector<Case> cases = {
        {"confirm closes a notice", Notice::kNormal, kConfirm, true, 2, false},
        {"confirm leaves a timed notice", Notice::kTimed, kConfirm, false, 2, false},
        {"a direction under a notice", Notice::kNormal, kDown, false, 2, false},
        {"a direction under a timed notice", Notice::kTimed, kDown, false, 2, false},
        {"without a notice a direction moves", Notice::kOff, kDown, false, 3, false},
        {"without a notice confirm runs the tab", Notice::kOff, kConfirm, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, Screen::Menu{}, {Screen::Game{}});
        f.ui->menu_tab = 2;
        f.ui->notice.state = c.toast;
        // The badge starts rising at phase 1.0. A confirm is expected to push it to 3.0, and a
        // direction must leave it at 1.0.
        f.ui->save_data.status_badge = {0, 1.0f, StatusBadge::kRising};
        press(f, c.in);
        EXPECT_EQ(f.ui->notice.closing, c.closing);
        EXPECT_EQ(f.ui->menu_tab, c.tab);
        EXPECT_EQ(f.ui->screen.is<Screen::Config>(), c.opened);
        // A confirm ends a risen badge whatever the notice does.
        EXPECT_EQ(f.ui->save_data.status_badge.phase, c.in.confirm ? 3.0f : 1.0f);
    }
}

// Confirm on the game screen normally satisfies the click wait. A pending rewind or a quit after
// the fade must hold the story back, since advancing would move the game on under an action
// already under way. A requested language change is the counterexample that must not block.
TEST(Navigate, TheGameScreenAdvancesUnlessTheModePanelWaits) {
    struct Case {
        std::string name;
        std::function<void(Ui&)> prepare;
        bool advances;
    };
    const std::vector<Case> cases = {
        {"nothing pending", [](Ui&) {}, true},
        {"a language change does not hold the story", [](Ui& u) { u.language_change.state = LanguageChange::kRequested; },
         true},
        {"a pending rewind", [](Ui& u) { u.delayed_action.action = DelayedAction::kRewind; }, false},
        {"a quit after the fade", [](Ui& u) { u.update_state.quit_after_fade = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, Screen::Game{});
        // Puts the click wait in place for each row; without it, a false advanced() would say
        // nothing about the pending state under test.
        f.wait_for_click();
        c.prepare(*f.ui);
        press(f, kConfirm);
        EXPECT_EQ(f.advanced(), c.advances);
    }
}

// The menu has tabs 0 to 4, so up from 0 gives 4 and down from 4 gives 0. Unlike the save lists,
// it wraps for a held key too, which is why both values of repeat expect the same result.
TEST(Navigate, TheMenuWrapsOnFreshAndHeldKeys) {
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        UiFixture f;
        on(f, Screen::Menu{}, {Screen::Game{}});
        press(f, {-1, 0, false, repeat});
        EXPECT_EQ(f.ui->menu_tab, 4u);
        EXPECT_TRUE(f.ui->menu_return);
        // The focus has to move together with menu_tab, as both name the highlighted tab.
        EXPECT_EQ(f.ui->focus, SavedFocus::at(4));
        press(f, {1, 0, false, repeat});
        EXPECT_EQ(f.ui->menu_tab, 0u);
    }
}

// The selected entry is first_row plus the focused tile, with four tiles showing. With 10 entries
// the last page starts at 10 - 4 = 6, so the last entry is 6 + 3 = 9. A step moves the tile while
// it stays on the page, then scrolls by one row, and only at the very end wraps on a fresh press
// or stops on a held one.
TEST(Navigate, SaveListsWrapOnAFreshPressAndStopWhileHeld) {
    struct Case {
        std::string name;
        bool save;
        size_t used;  // the save list adds a free slot in front
        // The position before the press. For example, first 0 and tile 3 followed by down gives
        // first 1 and tile 3: the tile stays put and the list moves under it.
        uint64_t first, tile;
        Input in;
        uint64_t new_first, new_tile;
    };
    const std::vector<Case> cases = {
        {"down past the end wraps to the top", false, 10, 6, 3, kDown, 0, 0},
        {"a held down stops at the end", false, 10, 6, 3, {1, 0, false, true}, 6, 3},
        {"the save list counts its free slot", true, 9, 6, 3, kDown, 0, 0},
        {"up from the top wraps to the last page", false, 10, 0, 0, kUp, 6, 3},
        {"a held up stops at the top", false, 10, 0, 0, {-1, 0, false, true}, 0, 0},
        {"down from the last tile scrolls one row", false, 10, 0, 3, kDown, 1, 3},
        {"up from the first tile scrolls one row", false, 10, 2, 0, kUp, 1, 0},
        {"inside the page only the tile moves", false, 10, 2, 1, kDown, 2, 2},
        {"a focus past the tiles counts as the first", false, 10, 2, 7, kDown, 2, 1},
        {"a plain right does nothing", false, 10, 2, 1, kRight, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, Screen::SaveLoad{c.first, c.save}, {Screen::Title{}});
        use_slots(f, c.used);
        // One row puts the focus on tile 7, past the four that exist. It is taken as tile 0, so
        // down lands on tile 1 and the page does not scroll.
        f.ui->focus = SavedFocus::at(c.tile);
        press(f, c.in);
        const auto* page = f.ui->screen.get_if<Screen::SaveLoad>();
        // Stops here if the press left the list, because the following checks read through the
        // pointer.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->first_row, c.new_first);
        // Moving rewrites the position inside the screen value; the save or load flag stored
        // beside it has to survive.
        EXPECT_EQ(page->save, c.save);
        EXPECT_EQ(f.ui->focus, SavedFocus::at(c.new_tile));
    }
}

// With five pages, a fresh up from 4 wraps to 0 while a held one stays at 4, and down mirrors this
// at 0. Left and right go straight to 4 and 0, but only on a fresh press, so holding them does not
// jump.
TEST(Navigate, TheBacklogStepsWrapsAndJumpsToItsEnds) {
    struct Case {
        std::string name;
        uint64_t from;
        Input in;
        uint64_t to;
    };
    // Five filed pages: 0 the newest, 4 the oldest.
    const std::vector<Case> cases = {
        {"up goes older", 0, kUp, 1},
        {"up from the oldest wraps", 4, kUp, 0},
        {"a held up stays on the oldest", 4, {-1, 0, false, true}, 4},
        {"down goes newer", 3, kDown, 2},
        {"down from the newest wraps", 0, kDown, 4},
        {"a held down stays on the newest", 0, {1, 0, false, true}, 0},
        {"left jumps to the oldest", 2, kLeft, 4},
        {"right jumps to the newest", 2, kRight, 0},
        {"a held left does not jump", 2, {0, -1, false, true}, 2},
        {"a held right does not jump", 2, {0, 1, false, true}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, Screen::Backlog{c.from}, {Screen::Game{}});
        f.env.game->message.backlog_pages.assign(5, {});
        // Opened after the setup, so the comparison covers just the sounds of this one press.
        log::ScopedCapture capture;
        press(f, c.in);
        EXPECT_EQ(f.ui->screen.get_if<Screen::Backlog>()->scroll, c.to);
        // The cursor sound once, and only for a move.
        EXPECT_EQ(game::test::played_system_sounds(capture),
                  c.to != c.from ? std::vector<uint64_t>{0} : std::vector<uint64_t>{});
    }
}

// A load empties the entries and the pages and files the loaded position as one entry, and
// the first stage change after it records another: two entries, no page. The screen steps by
// the pages it draws, so nothing moves and no empty page is reached; with one page filed
// later there are two places, however many entries the ring holds.
TEST(Navigate, TheBacklogStepsByItsFiledPagesNotByItsEntries) {
    struct Case {
        std::string name;
        size_t entries, pages;
        Input in;
        uint64_t to;
    };
    // Counting entries would give wrong answers here. With 2 entries and no page, up and left
    // would reach 1 instead of staying at 0. With 9 entries and 2 pages, left has to end at 2 - 1
    // = 1 and not at 8.
    const std::vector<Case> cases = {
        {"just loaded: up stays", 2, 0, kUp, 0},
        {"just loaded: down stays", 2, 0, kDown, 0},
        {"just loaded: left stays", 2, 0, kLeft, 0},
        {"one page, many entries: up reaches it", 9, 2, kUp, 1},
        {"one page, many entries: left stops at it", 9, 2, kLeft, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, Screen::Backlog{0}, {Screen::Game{}});
        for (size_t i = 0; i < c.entries; ++i) f.env.game->backlog.append({});
        f.env.game->message.backlog_pages.assign(c.pages, {});
        press(f, c.in);
        EXPECT_EQ(f.ui->screen.get_if<Screen::Backlog>()->scroll, c.to);
    }
}

// Both halves run on one fixture. The slider bar must leave the change counter at 0; the on/off
// row then raises it to 20, which shows that confirm does reach the controls and that the first
// result was not an input lost on the way.
TEST(Navigate, ConfirmOnAConfigurationSliderBarDoesNothing) {
    UiFixture f;
    on(f, Screen::Config{}, {Screen::Title{}});
    const std::vector<ConfigControl> controls = f.ui->config_screen->config_layout(0.0f);
    // A control's position in the layout is also its focus index, so looking it up by kind keeps
    // the test independent of the order of the rows. If the kind is absent, the failure is
    // recorded and index 0 is returned; a fatal assertion cannot be used here, because it returns
    // from its function without a value.
    const auto index_of = [&](uint8_t kind) {
        for (size_t i = 0; i < controls.size(); ++i)
            if (controls[i].kind == kind) return i;
        ADD_FAILURE() << "no control of kind " << int(kind);
        return size_t{0};
    };
    f.ui->focus = SavedFocus::at(index_of(ConfigControl::SliderBar));
    press(f, kConfirm);
    EXPECT_EQ(f.ui->config_change_counters[0], 0);
    // Any other row runs its control: the change highlight starts.
    f.ui->focus = SavedFocus::at(index_of(ConfigControl::OnOff));
    press(f, kConfirm);
    EXPECT_EQ(f.ui->config_change_counters[0], 20);
}

// Left and right jump to the ends wherever the focus is, while up and down step and wrap. With no
// focus, up enters from the end and down from the start, as if the focus had been just outside the
// list.
TEST(Navigate, TitleDirectionsFocusTheMenuItems) {
    struct Case {
        std::string name;
        SavedFocus from;
        Input in;
        bool last;  // the last item, else the first
    };
    const std::vector<Case> cases = {
        {"left focuses the first item", SavedFocus::at(2), kLeft, false},
        {"right focuses the last item", SavedFocus::at(1), kRight, true},
        {"up from no focus focuses the last item", {}, kUp, true},
        {"down from no focus focuses the first item", {}, kDown, false},
        {"down from the last item wraps", SavedFocus::at(3), kDown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, Screen::Title{});
        const size_t n = hit_targets(*f.ui, *f.env.game).size();
        // The table uses index 3 as the last item, so the count is pinned before any row relies on
        // it.
        ASSERT_EQ(n, 4u);
        f.ui->focus = c.from;
        // A partly faded logo makes it visible that the input completes the fade at once, to 1.0.
        f.ui->title.logo_alpha = 0.25f;
        press(f, c.in);
        EXPECT_EQ(f.ui->focus, SavedFocus::at(c.last ? n - 1 : 0));
        EXPECT_EQ(f.ui->title.logo_alpha, 1.0f);
    }
}

// A press can be heard for two reasons: the action played its own sound, or the position changed.
// The cursor sound, id 0, belongs to the second case only, so an action that also changes screen
// or focus must not add a 0 to its list.
TEST(Navigate, TheCursorSoundPlaysOncePerMoveAndNeverOverAnActionsSound) {
    struct Case {
        std::string name;
        std::function<void(UiFixture&)> prepare;
        Input in;
        // The ids in the order played. An empty list demands silence, not merely the absence of
        // the cursor sound.
        std::vector<uint64_t> sounds;
        // The message number of the normal notice that the press must raise. Left out, the row
        // demands that no normal notice is up.
        std::optional<uint64_t> notice = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"a menu tab move", [](UiFixture& f) { on(f, Screen::Menu{}, {Screen::Game{}}); }, kDown, {0}},
        {"a title item move",
         [](UiFixture& f) {
             on(f, Screen::Title{});
             f.ui->focus = SavedFocus::at(0);
         },
         kDown, {0}},
        {"the confirmation's buttons swap", [](UiFixture& f) { on(f, ConfirmAction{ConfirmAction::Rewind}); }, kLeft,
         {0}},
        {"the title's load opens with its own sound",
         [](UiFixture& f) {
             on(f, Screen::Title{});
             f.ui->focus = SavedFocus::at(1);
         },
         kConfirm, {1}},
        {"confirm on a page whose start the history holds asks to return to it",
         [](UiFixture& f) {
             on(f, Screen::Backlog{0}, {Screen::Game{}});
             // The page starts at entry 7; the history holds its position.
             game::BacklogEntry entry;
             // The lookup goes from the page's first_backlog_id to the entry with that id, then to
             // the entry's position in the history. Here the entry and the history element both
             // keep their default position, so they match.
             entry.id = 7;
             f.env.game->backlog.append(entry);
             f.env.game->message.backlog_pages.push_back({});
             f.env.game->message.backlog_pages.back().first_backlog_id = 7;
             f.env.game->history.push_back({});
         },
         kConfirm, {3, 1}},
        {"confirm on a page whose start the history no longer holds does nothing",
         [](UiFixture& f) {
             on(f, Screen::Backlog{0}, {Screen::Game{}});
             game::BacklogEntry entry;
             entry.id = 7;
             // Moves the entry off the default position that the only history element has. The id
             // still resolves, so the failed history lookup is what makes confirm do nothing.
             entry.pc = 40;
             f.env.game->backlog.append(entry);
             f.env.game->message.backlog_pages.push_back({});
             f.env.game->message.backlog_pages.back().first_backlog_id = 7;
             f.env.game->history.push_back({});
         },
         kConfirm, {}},
        {"confirm just after a load, with no page filed, does nothing",
         [](UiFixture& f) {
             on(f, Screen::Backlog{0}, {Screen::Game{}});
             // An entry and a history element are both there, which leaves the missing page as the
             // only reason for confirm to do nothing.
             f.env.game->backlog.append({});
             f.env.game->history.push_back({});
         },
         kConfirm, {}},
        {"an empty load list refuses with notice 193",
         [](UiFixture& f) { on(f, Screen::SaveLoad{0, false}, {Screen::Title{}}); }, kConfirm, {2}, 193},
        {"the press-start title starts the prologue",
         [](UiFixture& f) {
             on(f, Screen::Title{});
             // Has to follow on(), which clears the flag.
             f.ui->title.press_start = true;
         },
         kConfirm, {6}},
        {"a direction that moves nothing", [](UiFixture& f) { on(f, Screen::CgView{}, {Screen::Gallery{}}); },
         kUp, {}},
        {"a held down at the end of the list",
         [](UiFixture& f) {
             // First row 6 and tile 3 select entry 9, the last of the 10 slots filled next;
             // holding down there neither moves nor sounds.
             on(f, Screen::SaveLoad{6, false}, {Screen::Title{}});
             use_slots(f, 10);
             f.ui->focus = SavedFocus::at(3);
         },
         {1, 0, false, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        c.prepare(f);
        log::ScopedCapture capture;
        press(f, c.in);
        EXPECT_EQ(game::test::played_system_sounds(capture), c.sounds);
        // The flag must be down again after each input. Left up, it would silence the cursor sound
        // of the next move.
        EXPECT_FALSE(f.ui->sound_played);
        EXPECT_EQ(f.ui->notice.state == Notice::kNormal, c.notice.has_value());
        if (c.notice) {
            EXPECT_EQ(f.ui->notice.message, *c.notice);
        }
    }
}

// Compares a snapshot taken before the input with the state after it. The cursor sound plays when
// the position differs, the screen is still the same and the input made no sound of its own. The
// return value is true for a changed screen or an input that sounded, and false when the function
// played the cursor sound itself.
TEST(Navigate, TheCursorSoundComparesThePositionAndTheScreen) {
    UiFixture f;
    Ui& ui = *f.ui;
    on(f, Screen::CgView{3, 0}, {Screen::Gallery{}});
    struct Case {
        std::string name;
        std::function<void(Ui&)> change;
        bool sound;
        bool answer;  // the screen changed or the input sounded
    };
    // Two rows change raw data without changing the position: the second number of CgView does not
    // count, and an index kept in an absent focus is ignored. The final row moves the focus and
    // sets sound_played, where the flag wins over the move.
    const std::vector<Case> cases = {
        {"nothing", [](Ui&) {}, false, false},
        {"another image of the group", [](Ui& u) { u.screen = Screen::CgView{3, 4}; }, false, false},
        {"another group", [](Ui& u) { u.screen = Screen::CgView{4, 0}; }, true, false},
        {"an absent focus keeping another index", [](Ui& u) { u.focus = {false, 7}; }, false, false},
        {"a focus", [](Ui& u) { u.focus = SavedFocus::at(0); }, true, false},
        {"the extras tab", [](Ui& u) { u.extras_tab = 2; }, true, false},
        {"the flowchart cursor", [](Ui& u) { u.flowchart_screen->flow_cursor = {0, 1}; }, true, false},
        {"the music room's track", [](Ui& u) { u.extras_screen->music.selected_track = 5; }, true, false},
        {"the configuration header", [](Ui& u) { u.config_screen->config_header_focus = 2; }, true, false},
        {"the tab modes", [](Ui& u) { u.extras_tab_mode = true; }, true, false},
        {"another screen", [](Ui& u) { u.screen = Screen::Gallery{}; }, false, true},
        {"a moved focus whose input sounded", [](Ui& u) {
             u.focus = SavedFocus::at(0);
             u.sound_played = true;
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by the rows, so each field that a row changes goes back to its
        // start here. A row that touches another field needs its reset added, or the change leaks
        // into the rows after it. The exception is sound_played, which focus_change_sound() itself
        // must clear.
        ui.screen = Screen::CgView{3, 0};
        ui.focus = {};
        ui.extras_tab = 0;
        ui.flowchart_screen->flow_cursor = {};
        ui.extras_screen->music.selected_track = 0;
        ui.config_screen->config_header_focus = 0;
        ui.extras_tab_mode = false;
        // Taken after the resets and before the change, so that the row's change is the only
        // difference.
        const NavSnapshot before = nav_snapshot(ui);
        c.change(ui);
        log::ScopedCapture capture;
        EXPECT_EQ(focus_change_sound(ui, *f.env.game, before), c.answer);
        EXPECT_EQ(game::test::played_system_sounds(capture),
                  c.sound ? std::vector<uint64_t>{0} : std::vector<uint64_t>{});
        EXPECT_FALSE(ui.sound_played);
    }
}

// Entering the tab column puts the page's focus aside, and leaving it by right, or by confirm on
// the page's own tab, brings it back. The way out must not depend on whether the pad or the
// pointer stored the focus.
TEST(Navigate, TheTabColumnGivesBackThePageFocusWhoeverStoredIt) {
    struct Case {
        std::string name;
        Screen page;
        std::function<void(UiFixture&)> enter;  // into the column, storing the page's focus
        Input leave;
        SavedFocus restored;
    };
    // Goes in through navigate() itself, so this row covers both the storing and the restoring.
    const auto pad_left = [](UiFixture& f) {
        f.ui->focus = SavedFocus::at(2);
        press(f, kLeft);
    };
    // The pointer over the column stores the focus and leaves none.
    const auto pointer = [](UiFixture& f) {
        // Writes the state directly, so the rows using it test the way out alone.
        f.ui->menu_tab_mode = true;
        f.ui->menu_tab_saved_focus = SavedFocus::at(1);
        f.ui->focus = {};
    };
    // Returns a setup function with the tab captured by value, since the outer call's parameter no
    // longer exists when the inner function runs.
    const auto menu_tab = [](uint64_t tab) { return [tab](UiFixture& f) { f.ui->menu_tab = tab; }; };
    const std::vector<Case> cases = {
        {"the pad's left, then right", Screen::SaveLoad{0, true}, pad_left, kRight, SavedFocus::at(2)},
        {"the pointer, then right", Screen::SaveLoad{0, false}, pointer, kRight, SavedFocus::at(1)},
        {"the pointer, then confirm on the page's own tab", Screen::SaveLoad{0, false},
         [&](UiFixture& f) {
             pointer(f);
             // Tab 1 is the load page's own, so confirm returns to the page instead of opening
             // another one.
             menu_tab(1)(f);
         },
         kConfirm, SavedFocus::at(1)},
        {"the configuration's header, then right", Screen::Config{},
         [](UiFixture& f) {
             f.ui->focus = SavedFocus::at(0);
             press(f, kLeft);
         },
         kRight, SavedFocus::at(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, c.page, {Screen::Game{}, Screen::Menu{}});
        // Six slots make tiles 1 and 2 real entries in the save list and in the load list.
        use_slots(f, 6);
        c.enter(f);
        ASSERT_TRUE(f.ui->menu_tab_mode);
        // Up and down in the column pick a tab and keep the page.
        const uint64_t tab = f.ui->menu_tab;
        // Down then up must return to the same tab even across the wrap. The row that leaves by
        // confirm depends on this, because any other tab would replace the page.
        press(f, kDown);
        press(f, kUp);
        EXPECT_EQ(f.ui->menu_tab, tab);
        EXPECT_TRUE(f.ui->menu_tab_mode);
        // Left in the column goes nowhere.
        press(f, kLeft);
        EXPECT_TRUE(f.ui->menu_tab_mode);
        press(f, c.leave);
        EXPECT_FALSE(f.ui->menu_tab_mode);
        EXPECT_EQ(f.ui->focus, c.restored);
        EXPECT_EQ(f.ui->screen, c.page);
    }
}

// The new page takes the place of the old one instead of being stacked on it: the stack keeps its
// two entries with the menu on top, and the column mode ends with the change.
TEST(Navigate, ConfirmOnAnotherTabLeavesThePageForIt) {
    UiFixture f;
    on(f, Screen::SaveLoad{0, true}, {Screen::Game{}, Screen::Menu{}});
    f.ui->menu_tab_mode = true;
    f.ui->menu_tab = 2;
    press(f, kConfirm);
    EXPECT_TRUE(f.ui->screen.is<Screen::Config>());
    ASSERT_EQ(f.ui->screen_stack.size(), 2u);
    EXPECT_TRUE(f.ui->screen_stack.back().is<Screen::Menu>());
    EXPECT_FALSE(f.ui->menu_tab_mode);
}

// A skip press only marks the hold as ended; it does not change intro_state itself. State 1
// accepts it at once and state 3 from 240 frames, so 239 is refused and 240 passes. States 2 and 4
// refuse it here.
TEST(Navigate, SkipInputShortensTheIntroOnlyOnceItMayEnd) {
    struct Case {
        std::string name;
        uint8_t state;
        float alpha, hold;
        bool ended;
    };
    const std::vector<Case> cases = {
        {"the caution page ends at once", 1, 0.5f, 0.0f, true},
        {"a prologue page before 240 frames holds", 3, 1.0f, 239.0f, false},
        {"a prologue page from 240 frames ends", 3, 1.0f, 240.0f, true},
        {"the fade before the prologue", 2, 0.5f, 0.0f, false},
        {"the fade into the game", 4, 0.5f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on(f, Screen::Intro{});
        f.ui->intro_state = c.state;
        f.ui->update_state.intro.alpha = c.alpha;
        f.ui->update_state.intro.hold = c.hold;
        press(f, kConfirm);
        EXPECT_EQ(f.ui->update_state.intro.hold_ended, c.ended);
        EXPECT_EQ(f.ui->intro_state, c.state);
    }
}

// The limit includes 2.0: at 1.9 the movie keeps running, at 2.0 the press releases it.
TEST(Navigate, TheLogoMovieEndsOnceItHasRunLongEnough) {
    for (float alpha : {1.9f, 2.0f}) {
        SCOPED_TRACE(alpha);
        UiFixture f;
        on(f, Screen::Intro{});
        f.ui->intro_state = 0;
        f.env.game->play_movie(*f.env.renderer, "phaseout");
        // Without a running movie, the null check for 2.0 would pass for the wrong reason.
        ASSERT_TRUE(f.env.game->movie);
        f.ui->update_state.intro.alpha = alpha;
        press(f, kConfirm);
        EXPECT_EQ(f.env.game->movie == nullptr, alpha >= 2.0f);
    }
}

// A direction is enough to start the prologue; it does not take a confirm. An exit fade above 0
// means the title is already leaving, so the press must change neither the screen nor the intro
// state.
TEST(Navigate, ThePressStartTitleStartsThePrologueUnlessItFades) {
    for (float exit_fade : {0.0f, 0.5f}) {
        SCOPED_TRACE(exit_fade);
        UiFixture f;
        on(f, Screen::Title{});
        f.ui->title.press_start = true;
        f.ui->title.exit_fade = exit_fade;
        // A value other than 0, so the reset of alpha at the start can be told from an untouched
        // field.
        f.ui->update_state.intro.alpha = 0.7f;
        press(f, kDown);
        const bool starts = exit_fade <= 0.0f;
        EXPECT_EQ(f.ui->screen.is<Screen::Intro>(), starts);
        EXPECT_EQ(f.ui->intro_state, starts ? 2 : Ui::kNoIntro);
        EXPECT_EQ(f.ui->update_state.intro.alpha, starts ? 0.0f : 0.7f);
    }
}

// The title has four items, so index 9 can only come from a broken focus. Confirm must throw
// instead of ignoring it or running some other item.
TEST(Navigate, AFocusOutsideTheItemsIsAnInternalFailureAtConfirm) {
    UiFixture f;
    on(f, Screen::Title{});
    f.ui->focus = SavedFocus::at(9);
    EXPECT_THROW(press(f, kConfirm), InternalError);
}

}  // namespace
}  // namespace navigate_test
}  // namespace ostrel::ui
