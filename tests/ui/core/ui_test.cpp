/*
 * Drives a Ui object directly through its screen stack, the choice of the first screen, the title,
 * notices, input, the save file and the language. A test typically builds a UiFixture with its own
 * game, renderer and save folder, plants a state by writing fields, calls a transition and reads
 * the fields back. Inside a test the order of steps matters, since later steps often build on the
 * stack, held buttons, pending wait or saved file that earlier ones left. Values are often planted
 * wrong on purpose, so that a transition which forgets to reset them fails.
 */
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/text_helpers.hpp"
#include "savedata/save_file.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/host_requests.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/menu/menu_screen.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

using test::UiFixture;
using test::kPrologueSeenBit;


// An empty stack is a valid state for pop_screen, which then falls back to the game screen. The
// title and focus 3 are planted so that both have to change.
TEST(UiStack, PopOnAnEmptyStackGivesTheGameScreenWithoutFocus) {
    UiFixture f;
    f.ui->focus = SavedFocus::at(3);
    f.ui->screen = Screen::Title{};
    f.ui->pop_screen();
    EXPECT_TRUE(f.ui->is_on_game_screen());
    EXPECT_FALSE(f.ui->focus.present);
    EXPECT_TRUE(f.ui->screen_stack.empty());
    EXPECT_EQ(f.ui->screen_fade, 1.0f);
}

// The focus stack is not shortened by a pop; the next push cuts it to the depth of the screen
// stack before storing. Here it holds two entries after both pops, and the push at depth 0 leaves
// just {9}.
TEST(UiStack, PushPushPopPopPushStoresTheLastFocusAtPositionZero) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    ui.focus = SavedFocus::at(1);
    ui.push_screen(Screen::Menu{});
    ui.focus = SavedFocus::at(2);
    ui.push_screen(Screen::SaveLoad{0, true});
    ui.focus = SavedFocus::at(7);
    ui.pop_screen();
    // Back on the menu: its focus is the tab, and the focus stack keeps both entries.
    EXPECT_TRUE(ui.screen.is<Screen::Menu>());
    EXPECT_EQ(ui.focus, SavedFocus::at(ui.menu_tab));
    EXPECT_TRUE(ui.menu_return);
    ui.pop_screen();
    EXPECT_TRUE(ui.is_on_game_screen());
    // A pop to the game screen leaves no focus, even though one was present when the menu was
    // pushed.
    EXPECT_FALSE(ui.focus.present);
    EXPECT_EQ(ui.focus_stack.size(), 2u);
    EXPECT_TRUE(ui.screen_stack.empty());

    ui.focus = SavedFocus::at(9);
    ui.push_screen(Screen::Config{});
    EXPECT_EQ(ui.focus_stack, std::vector<SavedFocus>{SavedFocus::at(9)});
    ASSERT_EQ(ui.screen_stack.size(), 1u);
    EXPECT_TRUE(ui.screen_stack[0].is<Screen::Game>());
    EXPECT_TRUE(ui.screen.is<Screen::Config>());
}

TEST(UiStack, ConfirmationsOpenOnTheirDefaultButton) {
    struct Case {
        uint32_t kind;
        uint64_t button;
    };
    // The kind picks the button: loading a slot starts on 0, a quick load on 1. The 4 passed along
    // with the kind has no part in that choice.
    for (const Case c : {Case{ConfirmAction::LoadSlot, 0}, Case{ConfirmAction::QuickLoad, 1}}) {
        UiFixture f;
        f.ui->screen = Screen::Game{};
        // Planted at full size, so the check for 0 fails if the push does not restart the growth.
        f.ui->update_state.confirm_alpha = 1.0f;
        f.ui->push_screen(ConfirmAction{c.kind, 4});
        EXPECT_EQ(f.ui->focus, SavedFocus::at(c.button)) << "kind " << c.kind;
        EXPECT_EQ(f.ui->update_state.confirm_alpha, 0.0f) << "the box grows in anew";
        // A confirmation's tag is the kind of its question, so two different confirmations have
        // different tags.
        EXPECT_EQ(f.ui->screen.tag(), c.kind);
    }
}

TEST(UiStack, PushSetsTheFadeAndTheMenuState) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    ui.menu_tab = 3;
    // These three are leftovers of an earlier screen that the push has to clear. The menu_tab of 3
    // is the exception: it survives and ends up both in the unfocused focus index and in the tab
    // fade.
    ui.leaving = true;
    ui.menu_tab_mode = true;
    ui.pending_change = Screen::Music{};
    ui.push_screen(Screen::Menu{});
    // Reached by a push, the menu has no focus yet; its page and tab fade restart.
    EXPECT_EQ(ui.focus, (SavedFocus{false, 3}));
    EXPECT_EQ(ui.screen_fade, 0.0f);
    EXPECT_FALSE(ui.leaving);
    EXPECT_FALSE(ui.menu_tab_mode);
    EXPECT_FALSE(ui.pending_change);
    EXPECT_EQ(ui.menu_screen->menu_tab_fade.shown_tab, 3u);
    EXPECT_FLOAT_EQ(ui.menu_screen->menu_tab_fade.outgoing_step, 1.0f / 60.0f);

    // Planted by hand: opening the configuration resets the flag instead of keeping what the last
    // screen left.
    ui.english_layout = true;
    ui.push_screen(Screen::Config{});
    EXPECT_FALSE(ui.english_layout);
    // This pop back to the menu is what makes the next push of the menu differ from the first one:
    // the first gave index 3 without a focus, the next gives index 3 with one.
    ui.pop_screen();
    // Pushed again after a pop back to it, the menu keeps its focus on the tab.
    ui.push_screen(Screen::Menu{});
    EXPECT_EQ(ui.focus, SavedFocus::at(3));
    ui.push_screen(Screen::MoviePlay{});
    // A movie starts at full fade where the menu started at 0, and pushing it also takes back the
    // mark of a return to the menu.
    EXPECT_EQ(ui.screen_fade, 1.0f);
    EXPECT_FALSE(ui.menu_return);
}

// Two ways of restoring: the save screen gets its old focus 5 back, while the extras screens leave
// the focus empty and instead set their tab and ask for it to be focused again.
TEST(UiStack, PopRestoresTheSaveScreensFocusAndTheExtrasTab) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::SaveLoad{0, false};
    ui.focus = SavedFocus::at(5);
    ui.push_screen(ConfirmAction{ConfirmAction::LoadSlot, 5});
    ui.pop_screen();
    EXPECT_TRUE(ui.screen.is<Screen::SaveLoad>());
    EXPECT_EQ(ui.focus, SavedFocus::at(5));

    struct Case {
        Screen extras;
        uint64_t tab;
    };
    for (const Case& c : {Case{Screen::Gallery{}, 0}, Case{Screen::Music{}, 1}, Case{Screen::Movies{}, 3},
                          Case{Screen::Endings{}, 4}}) {
        ui.screen = c.extras;
        // One Ui serves all rows, so the flag is lowered each time; otherwise the pop of an
        // earlier row would satisfy the check of a later one.
        ui.extras_tab_refocus = false;
        ui.push_screen(Screen::CgView{});
        ui.pop_screen();
        EXPECT_EQ(ui.extras_tab, c.tab) << c.extras.name();
        EXPECT_TRUE(ui.extras_tab_refocus) << c.extras.name();
        EXPECT_FALSE(ui.focus.present);
    }
}

// leave_screen has two outcomes. On the backlog it raises only `leaving` and the screen stays for
// its fade; on a confirmation it pops at once and raises nothing.
TEST(UiStack, LeavingFadesTheMenuScreensAndPopsTheOthersAtOnce) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    ui.push_screen(Screen::Backlog{});
    ui.leave_screen();
    EXPECT_TRUE(ui.leaving);
    EXPECT_TRUE(ui.screen.is<Screen::Backlog>());

    // This push also lowers the `leaving` flag raised above, so the check after the next leave
    // shows that the confirmation did not raise it again.
    ui.push_screen(ConfirmAction{ConfirmAction::ReturnToBacklog});
    ui.leave_screen();
    EXPECT_TRUE(ui.screen.is<Screen::Backlog>());
    EXPECT_FALSE(ui.leaving);

    // Entering the game screen discards the whole stack, whatever lies on it, where a pop would
    // take one screen.
    ui.enter_game_screen();
    EXPECT_TRUE(ui.is_on_game_screen());
    EXPECT_TRUE(ui.screen_stack.empty());
}

// A pending prologue outranks the skip argument. Entering its scene does not yet count as having
// played it, so the prologue is still pending afterwards.
TEST(UiFirstScreen, AFreshSaveStartsThePrologueSceneEvenWithSkip) {
    UiFixture f;
    f.give_prologue_scene(1);
    EXPECT_TRUE(f.ui->prologue_pending);
    f.ui->enter_first_screen(*f.env.game, *f.env.renderer, true);
    EXPECT_TRUE(f.ui->is_on_game_screen());
    EXPECT_EQ(f.env.game->scene_index, 1u);
    EXPECT_TRUE(f.ui->prologue_pending);
}

TEST(UiFirstScreen, WithoutThePrologueSceneTheTitleStays) {
    UiFixture f;
    // Scene id 260 is the prologue's. With each such entry overwritten the scene cannot be found,
    // and as skip is false, the title must come from the missing scene and not from skipping.
    for (auto& id : f.env.game->assets->exe_tables.scene_ids)
        if (id == 260) id = 0xFFFF;
    f.ui->enter_first_screen(*f.env.game, *f.env.renderer, false);
    EXPECT_TRUE(f.ui->screen.is<Screen::Title>());
    EXPECT_FALSE(f.env.game->intro_movie);
}

TEST(UiFirstScreen, APlayedPrologueShowsTheIntroOrWithSkipTheTitle) {
    {
        UiFixture f;
        f.give_prologue_scene(1);
        f.mark_prologue_seen();
        // The capture has to exist before the call, since the warning is logged while the first
        // screen is entered.
        log::ScopedCapture logs;
        f.ui->enter_first_screen(*f.env.game, *f.env.renderer, false);
        EXPECT_TRUE(f.ui->screen.is<Screen::Intro>());
        EXPECT_EQ(f.ui->intro_state, 0);
        EXPECT_FALSE(f.ui->prologue_pending);
        // The intro flag stays set although its movie could not be opened, so it does not tell
        // whether a movie is playing.
        EXPECT_TRUE(f.env.game->intro_movie);
        // The sample game has no "QL_CI" movie: the failure to open it is logged, nothing plays.
        EXPECT_TRUE(logs.capture().contains(log::Level::Warn, "movie QL_CI: "));
        EXPECT_FALSE(f.env.game->movie);
    }
    {
        UiFixture f;
        f.give_prologue_scene(1);
        f.mark_prologue_seen();
        // Starts from the game screen with a menu still stacked and a return marked, so the title
        // has to clear all of it and not merely replace the current screen.
        f.ui->screen = Screen::Game{};
        f.ui->screen_stack = {Screen::Menu{}};
        f.ui->menu_return = true;
        f.ui->enter_first_screen(*f.env.game, *f.env.renderer, true);
        EXPECT_TRUE(f.ui->screen.is<Screen::Title>());
        EXPECT_TRUE(f.ui->screen_stack.empty());
        EXPECT_FALSE(f.ui->menu_return);
        EXPECT_EQ(f.ui->intro_state, Ui::kNoIntro);
        EXPECT_FALSE(f.env.game->intro_movie);
        EXPECT_EQ(f.env.game->scene_index, 0u);
    }
}

// The second title ignores the prologue scene planted here: no scene is entered. Skip decides
// whether its logo shows, and the second call on the same Ui shows that the logo flag is also
// taken back.
TEST(UiFirstScreen, TheSecondTitleEntersItsOwnScreens) {
    UiFixture f(2);
    f.give_prologue_scene(1);
    f.ui->enter_first_screen(*f.env.game, *f.env.renderer, true);
    EXPECT_TRUE(f.ui->screen.is<Screen::Title>());
    EXPECT_TRUE(f.ui->orvain->logo_shown);
    EXPECT_EQ(f.env.game->scene_index, 0u);
    f.ui->enter_first_screen(*f.env.game, *f.env.renderer, false);
    EXPECT_FALSE(f.ui->orvain->logo_shown);
    EXPECT_EQ(f.ui->orvain->page, OrvainUi::kNoPage);
}

// The title remembers the action in focus, not its index, because load moves when continue comes
// or goes: it is item 2 with continue and item 1 without. When continue appears, the focus leaves
// from 1 and returns to 2.
TEST(UiTitle, LeavingTheTitleOnLoadComesBackToLoad) {
    // Whether continue appears, goes or stays while the title is away.
    struct Case {
        const char* what;
        bool slot_before, slot_after;
    };
    for (const Case& c : {Case{"continue appears", false, true}, Case{"continue goes", true, false},
                          Case{"no continue", false, false}, Case{"continue stays", true, true}}) {
        UiFixture f;
        Ui& ui = *f.ui;
        game::Game& game = *f.env.game;
        const auto set_slot = [&](bool used) {
            if (used)
                f.put_slot(2, 1'700'000'000);
            else
                ASSERT_TRUE(ui.save_data.image.clear_slot(2));
            // The image changes first; the latest slot and then the UI's slot list are brought up
            // to date from there. Left out, the title could offer continue for a slot that is
            // gone.
            ui.save_data.image.update_latest_slot();
            refresh_save_slot_list(ui, game);
        };
        set_slot(c.slot_before);
        ui.screen = Screen::Title{};
        ui.focus = SavedFocus::at(c.slot_before ? 2 : 1);
        // Guards the setup: the index chosen above must really be the load item, or the rest of
        // the case would test something else.
        ASSERT_EQ(title_menu_items(ui)[ui.focus.index].action, UiAction::of(UiAction::OpenLoad)) << c.what;
        ui.push_screen(Screen::SaveLoad{0, false});
        EXPECT_EQ(ui.title_item_memory, UiAction::of(UiAction::OpenLoad)) << c.what;
        set_slot(c.slot_after);
        ui.pop_screen();
        ASSERT_TRUE(ui.screen.is<Screen::Title>());
        ASSERT_TRUE(ui.focus.present) << c.what;
        EXPECT_EQ(ui.focus.index, c.slot_after ? 2u : 1u) << c.what;
    }

    // Without a focus nothing is remembered, and the title comes back unfocused.
    UiFixture f;
    f.ui->screen = Screen::Title{};
    f.ui->focus = {};
    f.ui->push_screen(Screen::Config{});
    EXPECT_TRUE(f.ui->title_item_memory.is_none());
    f.ui->pop_screen();
    EXPECT_FALSE(f.ui->focus.present);
}

// Having saves is not enough for continue to get the focus: the newest one must also load. If it
// does not, the focus goes to load, and without any slot to a new game.
TEST(UiTitle, EnteringTheTitleFocusesItsDefaultItem) {
    struct Case {
        const char* what;
        bool manual, newest_loads;
        UiAction::Code focused;
    };
    for (const Case& c : {Case{"no slot", false, false, UiAction::NewGame},
                          Case{"a manual slot that is not the newest", true, false, UiAction::OpenLoad},
                          Case{"the newest save loads", true, true, UiAction::Continue}}) {
        UiFixture f;
        Ui& ui = *f.ui;
        // The times decide which save is newest: slot 101 at 1'700'000'000 is later than slot 4 at
        // 1'600'000'000.
        if (c.manual) f.put_slot(4, 1'600'000'000);
        // An automatic save is the newest; it resolves or not.
        if (c.manual) f.put_slot(101, 1'700'000'000, c.newest_loads);
        refresh_save_slot_list(ui, *f.env.game);
        ui.screen_stack = {Screen::Game{}};
        // With the prologue pending the title would take its "press start" form and focus nothing,
        // as the end of this test shows.
        ui.prologue_pending = false;
        ui.enter_title_screen(*f.env.game);
        EXPECT_TRUE(ui.screen.is<Screen::Title>());
        EXPECT_TRUE(ui.screen_stack.empty());
        EXPECT_FALSE(ui.title.press_start);
        // The menu's alpha step is 1/120. The exit fade starts at 1 with a step of -0.012, so 84
        // such steps would carry it to 0 or just below.
        EXPECT_EQ(ui.title.menu_alpha_step, 0.008333334f);
        EXPECT_EQ(ui.title.exit_fade, 1.0f);
        EXPECT_EQ(ui.title.exit_fade_step, -0.012f);
        EXPECT_TRUE(ui.title.logo_staggered);
        EXPECT_EQ(ui.intro_state, Ui::kNoIntro);
        ASSERT_TRUE(ui.focus.present) << c.what;
        EXPECT_EQ(title_menu_items(ui)[ui.focus.index].action, UiAction::of(c.focused)) << c.what;
    }

    // While the prologue is pending the title asks for "press start" and focuses nothing.
    UiFixture f;
    f.ui->prologue_pending = true;
    f.ui->enter_title_screen(*f.env.game);
    EXPECT_TRUE(f.ui->title.press_start);
    EXPECT_FALSE(f.ui->focus.present);
}

TEST(UiTitle, EnteringTheGameReseedsAndEmptiesTheEmbers) {
    UiFixture f;
    Ui& ui = *f.ui;
    // The clock hook is shared by the whole process. It is kept here and put back right after the
    // one call that needs it, before the checks, so that later tests get the real clock.
    const auto clock = game::Game::clock_now;
    game::Game::clock_now = [] { return int64_t(1234) * 1'000'000'000; };
    ui.embers.particles.resize(4);
    ui.embers.strength = 0.5f;
    ui.embers.strength_rate = 0.1f;
    ui.embers.rising = true;
    ui.title.movie_started = true;
    ui.screen_stack = {Screen::Title{}};
    ui.enter_game_screen();
    game::Game::clock_now = clock;
    EXPECT_TRUE(ui.is_on_game_screen());
    EXPECT_TRUE(ui.screen_stack.empty());
    EXPECT_FALSE(ui.title.movie_started);
    EXPECT_TRUE(ui.embers.particles.empty());
    EXPECT_EQ(ui.embers.strength, 0);
    EXPECT_EQ(ui.embers.strength_rate, 0);
    EXPECT_FALSE(ui.embers.rising);
    // The seed is the hook's value divided by 1000: 1234 x 10^9 gives 1'234'000'000, which still
    // fits in 32 bits.
    EXPECT_EQ(ui.embers.rng.status, game::tinymt32_init(1234u * 1'000'000u).status);
}

// The screen underneath sets the rate at which the embers fall: -1/30 over the game, -0.024 over
// the title. Over the menu nothing changes, so the planted 0.5 and the rising flag remain.
TEST(UiTitle, LeavingTheMenusLetsTheEmbersFall) {
    struct Case {
        const char* what;
        Screen under;
        Screen current;
        float rate;
    };
    const Case cases[] = {
        {"menu over the game", Screen::Game{}, Screen::Menu{}, -1.0f / 30.0f},
        {"load over the title", Screen::Title{}, Screen::SaveLoad{0, false}, -0.024f},
        {"configuration over the title", Screen::Title{}, Screen::Config{}, -0.024f},
        {"configuration over the menu", Screen::Menu{}, Screen::Config{}, 0.5f},
    };
    for (const Case& c : cases) {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen_stack = {c.under};
        ui.screen = c.current;
        ui.embers.strength_rate = ui.embers.second_rate = 0.5f;
        ui.embers.rising = true;
        ui.leave_screen();
        EXPECT_EQ(ui.embers.strength_rate, c.rate) << c.what;
        EXPECT_EQ(ui.embers.second_rate, c.rate) << c.what;
        // Only the last row has a positive rate, so it is the only one where the embers are still
        // rising.
        EXPECT_EQ(ui.embers.rising, c.rate > 0) << c.what;
        EXPECT_TRUE(ui.leaving) << c.what;
    }
}

TEST(UiToast, TheMessagesAreLoadedOnce) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.show_toast(*f.env.game, 3, 480);
    ASSERT_FALSE(ui.notice.system_messages.empty());
    EXPECT_EQ(ui.notice.system_messages[0], f.env.facts.system_messages[0]);
    EXPECT_EQ(ui.notice.state, Notice::kNormal);
    EXPECT_EQ(ui.notice.message, 3u);
    EXPECT_EQ(ui.notice.duration, 480);
    // A replaced list shows whether the second toast loads again: "kept" survives because the list
    // is not empty. The half-faded, closing notice planted with it must start over.
    ui.notice.system_messages = {"kept"};
    ui.notice.alpha = 0.5f;
    ui.notice.closing = true;
    ui.show_toast(*f.env.game, 4, 1);
    EXPECT_EQ(ui.notice.system_messages, std::vector<std::string>{"kept"});
    EXPECT_EQ(ui.notice.alpha, 0);
    EXPECT_FALSE(ui.notice.closing);
}

// The argument is a row index into a table of 25 endings: 24 is the last one accepted, and 25
// throws instead of opening the question.
TEST(UiStack, AnEndingQuestionNeedsARowOfTheTable) {
    UiFixture f;
    f.ui->screen = Screen::Game{};
    f.ui->push_screen(Screen::Confirm{ConfirmAction::ReplayEnding, 24});
    EXPECT_TRUE(f.ui->screen.is<Screen::Confirm>());
    EXPECT_THROW(f.ui->push_screen(Screen::Confirm{ConfirmAction::ReplayEnding, 25}), InternalError);
}

TEST(UiInput, PadButtonsAreHeldAndConfirmAdvancesOnTheGameScreen) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    // A repeat counts as holding the button even if no first press was seen, but further down it
    // does not advance the text.
    f.pad(4, true, true);  // a repeat
    EXPECT_EQ(ui.input.held_buttons, 1u << 4);
    EXPECT_TRUE(ui.input.confirm_held);

    f.wait_for_click();
    f.pad(4, true, true);
    EXPECT_FALSE(f.advanced()) << "a repeat does not advance";
    f.pad(5, true);
    EXPECT_FALSE(f.advanced()) << "cancel does not advance";
    EXPECT_TRUE(ui.window_hidden) << "cancel hides a window not yet fully shown";
    ui.notice.state = Notice::kNormal;
    // The notice swallows the press completely: the window stays hidden, which is why the next
    // confirm is spent on showing it and only the one after that advances.
    f.pad(4, true);
    EXPECT_FALSE(f.advanced()) << "a notice takes the press";
    ui.notice.state = Notice::kOff;
    f.pad(4, true);
    EXPECT_FALSE(f.advanced()) << "confirm shows the hidden window first";
    EXPECT_FALSE(ui.window_hidden);
    f.pad(4, true);
    EXPECT_TRUE(f.advanced());
    // Button 4 was pressed several times and neither button was released, so both bits are set: 16
    // + 32 = 48.
    EXPECT_EQ(ui.input.held_buttons, (1u << 4) | (1u << 5));

    f.pad(4, false);
    f.pad(5, false);
    EXPECT_EQ(ui.input.held_buttons, 0u);
    EXPECT_FALSE(ui.input.confirm_held);

    ui.screen = Screen::Title{};
    // The earlier wait was used up by the advance, so a new one is needed for the title's press to
    // have something it could wrongly end.
    f.wait_for_click();
    f.pad(4, true);
    EXPECT_FALSE(f.advanced()) << "off the game screen";
    EXPECT_EQ(ui.input.held_buttons, 1u << 4);
}

TEST(UiInput, ATouchReleaseAdvancesOnTheGameScreen) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.on_pointer_moved(*f.env.game, 100.5f, 200.0f);
    EXPECT_EQ(ui.input.pointer, (std::array<float, 2>{100.5f, 200.0f}));

    // One wait serves both halves: the touch on the menu must leave it pending, so that the touch
    // on the game screen can end it.
    f.wait_for_click();
    ui.screen = Screen::Menu{};
    ui.on_touch_down(*f.env.game, *f.env.renderer);
    EXPECT_TRUE(ui.input.pointer_down);
    ui.on_touch_up(*f.env.game, *f.env.renderer);
    EXPECT_FALSE(ui.input.pointer_down);
    EXPECT_FALSE(f.advanced());

    ui.screen = Screen::Game{};
    ui.on_touch_down(*f.env.game, *f.env.renderer);
    ui.on_touch_up(*f.env.game, *f.env.renderer);
    EXPECT_TRUE(f.advanced());
}

TEST(UiInput, HostBackAndBacklogRequestsTapOnlyOnTheQuietGameScreen) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    f.env.game->panel_locked = true;  // button 7 stays held without opening the menu
    f.pad(7, true);
    host_back_request(ui, *f.env.game, *f.env.renderer);
    host_backlog_request(ui, *f.env.game, *f.env.renderer);
    // The tapped buttons do not stay held; the held one does.
    EXPECT_EQ(ui.input.held_buttons, 1u << 7);

    // Elsewhere, or while a notice shows, nothing happens (the held bits stay).
    f.pad(5, true);
    // Buttons 5 and 0 are held as witnesses. A tap ends in a release that clears the button's bit,
    // so bits that are still set show that no tap took place.
    f.pad(0, true);
    ui.screen = Screen::Menu{};
    host_back_request(ui, *f.env.game, *f.env.renderer);
    host_backlog_request(ui, *f.env.game, *f.env.renderer);
    ui.screen = Screen::Game{};
    ui.notice.state = Notice::kTimed;
    host_back_request(ui, *f.env.game, *f.env.renderer);
    host_backlog_request(ui, *f.env.game, *f.env.renderer);
    EXPECT_EQ(ui.input.held_buttons, (1u << 7) | (1u << 5) | 1u);

    // With the mode panel showing, the backlog request taps down.
    ui.notice.state = Notice::kOff;
    ui.mode_panel_state = 1;
    // Button 1 is down, held beforehand so that the tap's release becomes visible: its bit is
    // cleared. Bit 0, for up, stays set, which shows that up was not tapped instead.
    f.pad(1, true);
    host_backlog_request(ui, *f.env.game, *f.env.renderer);
    EXPECT_EQ(ui.input.held_buttons, (1u << 7) | (1u << 5) | 1u);

    // On the quiet game screen its up opens the panel.
    f.env.game->panel_locked = false;
    ui.mode_panel_state = 0;
    host_backlog_request(ui, *f.env.game, *f.env.renderer);
    EXPECT_EQ(ui.mode_panel_state, 1);
}

TEST(UiInput, TheSecondTitlesHeldBitsStayWhileTheGameScreenShows) {
    // The second title's bits of a tapped button are released only when the tap left
    // its own screens showing; on the game screen they stay.
    UiFixture f(2);
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    // The second title keeps its own mask in `touch`, apart from the one in `input`. The taps
    // leave the input mask at 0, while the bits planted here must come through both requests
    // unchanged.
    ui.touch.buttons_held = (1u << 4) | (1u << 14);
    host_back_request(ui, *f.env.game, *f.env.renderer);
    host_backlog_request(ui, *f.env.game, *f.env.renderer);
    EXPECT_EQ(ui.input.held_buttons, 0u);
    EXPECT_EQ(ui.touch.buttons_held, (1u << 4) | (1u << 14));
}

TEST(UiSaveData, TheSaveFileIsReadAtCreationAndWrittenByPersist) {
    UiFixture f;
    // No save file yet: a blank image.
    EXPECT_FALSE(std::filesystem::exists(f.save_folder.save_path()));
    persist_savedata(*f.ui, *f.env.game);
    ASSERT_TRUE(std::filesystem::exists(f.save_folder.save_path()));

    auto image = savedata::SaveImage::read_file(f.save_folder.save_path());
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::ranges::equal(image->bytes(), f.ui->save_data.image.bytes()));

    // A new UI reads the file again.
    const uint64_t last = image->bytes().size() - 2;
    image->set_u16(last, 0xBEEF);
    // The change goes straight to the file and not through the fixture's Ui, so only a Ui that
    // reads the file on creation can show 0xBEEF.
    testing::write_file(f.save_folder.save_path(), std::vector<uint8_t>(image->bytes().begin(), image->bytes().end()));
    auto again = Ui::create(*f.env.game, *f.env.renderer);
    EXPECT_EQ(again->save_data.image.u16_at(last), 0xBEEF);
}

TEST(UiSaveData, AFailedWriteAnswersItsError) {
    UiFixture f;
    // A folder where the image's save file goes: the write's final rename cannot replace it.
    std::filesystem::create_directories(f.save_folder.save_path());
    auto written = persist_savedata(*f.ui, *f.env.game);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().chain().starts_with("saving savedata.bin: ")) << written.error().chain();
    std::filesystem::remove(f.save_folder.save_path());
    // An image made while no save folder was set writes nowhere.
    set_savedata_root(std::nullopt);
    // An image is tied to the save folder in force when it is made, so a new one is needed after
    // the folder setting changes; the old image would go on with its earlier setting.
    f.ui->save_data.image = savedata::SaveImage::new_blank();
    written = persist_savedata(*f.ui, *f.env.game);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().chain(), "saving savedata.bin: no save folder has been set");
    set_savedata_root(f.save_folder.save_path());
    f.ui->save_data.image = savedata::SaveImage::new_blank();
    EXPECT_TRUE(persist_savedata(*f.ui, *f.env.game));
}

// The flag set is the saved one: the UI folds the file's records into the game first.
TEST(UiPrologue, PendingFollowsBit485OfTheSavedFirstFlagSet) {
    UiFixture f;
    EXPECT_TRUE(f.ui->prologue_pending);
    // Bit 485 lies in word 485 / 64 = 7, the eighth, while seven words end at bit 447. Although
    // every stored bit is set, the missing word must read as not played.
    f.env.game->node_bits.assign(7, ~uint64_t{0});  // seven words: bit 485 is beyond them
    persist_savedata(*f.ui, *f.env.game);
    EXPECT_TRUE(Ui::create(*f.env.game, *f.env.renderer)->prologue_pending);
    f.mark_prologue_seen();
    EXPECT_TRUE(Ui::create(*f.env.game, *f.env.renderer)->prologue_pending);  // not in the file yet
    // Creating a Ui folds the file's records into the game, so the mark is made again before it is
    // saved.
    f.mark_prologue_seen();
    persist_savedata(*f.ui, *f.env.game);
    EXPECT_FALSE(Ui::create(*f.env.game, *f.env.renderer)->prologue_pending);
}

// A refused request leaves no trace: the language stays 0 and no save file is written.
TEST(UiLanguage, OneLanguageEditionsIgnoreTheRequest) {
    UiFixture f(0);
    EXPECT_FALSE(f.ui->set_language(*f.env.game, *f.env.renderer, 1));
    EXPECT_EQ(f.env.game->assets->language, 0u);
    EXPECT_FALSE(std::filesystem::exists(f.save_folder.save_path()));
}

// What gets stored is the language that was settled on, not the number requested: with four
// languages, 9 becomes 3 in the game and in the image alike.
TEST(UiLanguage, TheLanguageIsClampedStoredAndSaved) {
    UiFixture f(1);
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    ASSERT_EQ(game.assets->language_count, 4u);

    EXPECT_TRUE(ui.set_language(game, *f.env.renderer, 1));
    EXPECT_EQ(game.assets->language, 1u);
    EXPECT_EQ(ui.save_data.image.language_setting(), 1);
    EXPECT_TRUE(ui.english_layout);
    // Read back from disk without a call to persist_savedata, as set_language writes the file
    // itself.
    auto saved = savedata::SaveImage::read_file(f.save_folder.save_path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->language_setting(), 1);

    EXPECT_TRUE(ui.set_language(game, *f.env.renderer, 9));
    EXPECT_EQ(game.assets->language, 3u);
    EXPECT_EQ(ui.save_data.image.language_setting(), 3);
    EXPECT_FALSE(ui.english_layout);

    // Bit 15 asks for the edition's default, here that of a Chinese (Simplified) locale.
    set_system_locale_override(std::string("zh-cn"));
    EXPECT_TRUE(ui.set_language(game, *f.env.renderer, 0x8000));
    EXPECT_EQ(game.assets->language, 2u);
    // In -1 all bits are set, bit 15 among them, so it asks for the default like 0x8000 and is not
    // clamped to 0.
    EXPECT_TRUE(ui.set_language(game, *f.env.renderer, -1));
    EXPECT_EQ(game.assets->language, 2u);
    EXPECT_EQ(ui.save_data.image.language_setting(), 2);
}

TEST(UiLanguage, ALanguageTheGameCannotReadIsNeitherKeptNorSaved) {
    UiFixture f(1);
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    // This first change has to succeed before the script text is taken away: it puts 2 into the
    // game, the image and the file, the value the failed change must leave in all three.
    ASSERT_TRUE(ui.set_language(game, *f.env.renderer, 2));
    // Without the script text the switch to 3 cannot be completed; the failure is logged and
    // answered with false.
    game.assets->script_text_bytes.clear();
    log::ScopedCapture logs;
    EXPECT_FALSE(ui.set_language(game, *f.env.renderer, 3));
    EXPECT_TRUE(logs.capture().contains(log::Level::Warn, "changing the language to 3: "));
    EXPECT_EQ(game.assets->language, 2u);
    EXPECT_EQ(ui.save_data.image.language_setting(), 2);
    auto saved = savedata::SaveImage::read_file(f.save_folder.save_path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->language_setting(), 2);
}

}  // namespace
}  // namespace ostrel::ui
