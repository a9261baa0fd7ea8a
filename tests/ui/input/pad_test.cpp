// The pad buttons' routing: one press, repeat or release on each screen and game state,
// and the handlers only the pad reaches.

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/input/routes.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace pad_test {
namespace {

using test::UiFixture;

// Passed to the UiFixture constructor to choose the title. Routing, sounds and button masks differ
// between the two, so a table row has to name the one it means.
constexpr unsigned kFirstTitle = 0, kSecondTitle = 2;

std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

// A shown first-title text list of three options with the cursor on the first.
void show_choice(game::Game& game) {
    // Three options make 2 the last index, which the wrap case expects when up is pressed at
    // cursor 0.
    game.choice = game::ChoiceState::create("F100", game::ChoiceKind::List, {{"a", 1}, {"b", 2}, {"c", 3}});
    // Set by hand, so the choice takes the pad without any frames having to run first.
    game.choice->phase = game::kChoiceShown;
    game.choice->cursor = 0;
    game.wait = game::WaitState::of(game::WaitKind::Choice);
}

// A tea-time selection that takes input, with its cursor on row `cursor`.
void show_teatime(game::Game& game, uint64_t cursor) {
    // Replaces the whole state, then opens it for input. The rows run from 0 to 3: up at 0 wraps
    // to 3, and right goes to 3.
    game.teatime = game::TeaTimeState{};
    game.teatime->input_enabled = true;
    game.teatime->state = 2;
    game.teatime->cursor = cursor;
    game.wait = game::WaitState::of(game::WaitKind::TeaTime);
}

// The fade kind decides whether there is a sequence to skip. With kFadeNone, a cancel during the
// wait must not even raise the request.
void movie_wait(game::Game& game, uint16_t fade_kind) {
    game.wait = game::WaitState::of(game::WaitKind::Movie);
    game.screen_fade.kind = fade_kind;
    game.movie_skip_setting = 0;
}

void open_panel(Ui& ui, std::optional<uint64_t> cursor) {
    // State 2 is the open panel that takes buttons. The cases also use 1, still opening, and
    // expect 3 once it closes.
    ui.mode_panel_state = 2;
    // Without a cursor, the panel works from panel_last, the button chosen last.
    ui.panel_cursor = cursor;
    // A hover that differs from the cursors used by the cases, so a move that clears it can be
    // told from a refused one that leaves it at 5.
    ui.panel_hover = 5;
}

bool movie_skip_requested(const game::Game& game) {
    // Both flags are needed: a request on a sequence that may not be skipped does not count.
    return game.screen_fade.skip_request && game.screen_fade.skippable;
}

// One row is one press. The fixture is built for the variant, `prepare` arranges the state, the
// button goes in, the sounds are compared exactly, and `check` looks at the outcome.
struct PadCase {
    std::string name;
    unsigned variant;
    std::function<void(UiFixture&)> prepare;  // the game screen is set before it
    uint32_t button;
    bool repeat;
    std::vector<uint64_t> sounds;
    std::function<void(UiFixture&)> check;
};

// The rows are grouped by the state that gets the button first: a movie wait, the tea-time,
// restricted input, the mode panel, the idle game screen, a choice and the list screens. Many rows
// send a button that means something else on the idle screen and check that this meaning does not
// leak through. Only presses and repeats occur here; releases have tests of their own.
TEST(PadRouting, EachScreenAndGameStateRoutesItsButtons) {
    const auto none = [](UiFixture&) {};
    const std::vector<PadCase> cases = {
        // ---- a movie wait
        {"movie wait: confirm advances (the skip setting is on)", kFirstTitle,
         [](UiFixture& f) {
             movie_wait(*f.env.game, game::kFadeMovie);
             // Must come after movie_wait(), which turns the setting off. With it on, the ordinary
             // confirm leads to a skip.
             f.env.game->movie_skip_setting = 1;
         },
         kPadConfirm, false, {}, [](UiFixture& f) { EXPECT_TRUE(movie_skip_requested(*f.env.game)); }},
        {"movie wait: cancel requests the skip", kFirstTitle,
         [](UiFixture& f) { movie_wait(*f.env.game, game::kFadeMarkedMovie); }, kPadCancel, false, {},
         [](UiFixture& f) {
             // On the idle screen the pad can open screens and hide the window, so the row also
             // checks that cancel went to the movie alone.
             EXPECT_TRUE(movie_skip_requested(*f.env.game));
             EXPECT_TRUE(f.ui->is_on_game_screen()) << "the menu does not open";
         }},
        {"movie wait: start requests the skip", kFirstTitle,
         [](UiFixture& f) { movie_wait(*f.env.game, game::kFadeMovie); }, kPadStart, false, {},
         [](UiFixture& f) { EXPECT_TRUE(movie_skip_requested(*f.env.game)); }},
        {"movie wait: no sequence, no skip", kFirstTitle,
         [](UiFixture& f) { movie_wait(*f.env.game, game::kFadeNone); }, kPadCancel, false, {},
         [](UiFixture& f) { EXPECT_FALSE(f.env.game->screen_fade.skip_request); }},
        {"movie wait: L1 does nothing", kFirstTitle,
         [](UiFixture& f) { movie_wait(*f.env.game, game::kFadeMovie); }, kPadL1, false, {},
         [](UiFixture& f) { EXPECT_FALSE(f.env.game->auto_mode); }},

        // ---- the tea-time
        {"tea-time: up at row 0 wraps to 3", kSecondTitle, [](UiFixture& f) { show_teatime(*f.env.game, 0); },
         kPadUp, false, {2}, [](UiFixture& f) { EXPECT_EQ(f.env.game->teatime->cursor, 3u); }},
        {"tea-time: a repeat of up at row 0 stays", kSecondTitle, [](UiFixture& f) { show_teatime(*f.env.game, 0); },
         kPadUp, true, {}, [](UiFixture& f) { EXPECT_EQ(f.env.game->teatime->cursor, 0u); }},
        {"tea-time: R1 moves down", kSecondTitle, [](UiFixture& f) { show_teatime(*f.env.game, 1); }, kPadR1, false,
         {2}, [](UiFixture& f) {
             // On the idle screen R1 toggles skip. Here it is a direction that takes row 1 to 2,
             // and skip has to stay off.
             EXPECT_EQ(f.env.game->teatime->cursor, 2u);
             EXPECT_FALSE(f.env.game->skip_mode);
         }},
        {"tea-time: L1 goes to the top, not to auto mode", kSecondTitle,
         [](UiFixture& f) { show_teatime(*f.env.game, 2); }, kPadL1, false, {2},
         [](UiFixture& f) {
             // L1 jumps from row 2 straight to row 0, not to row 1, and must not reach its idle
             // meaning.
             EXPECT_EQ(f.env.game->teatime->cursor, 0u);
             EXPECT_FALSE(f.env.game->auto_mode);
         }},
        {"tea-time: right goes to the last row", kSecondTitle, [](UiFixture& f) { show_teatime(*f.env.game, 1); },
         kPadRight, false, {2}, [](UiFixture& f) { EXPECT_EQ(f.env.game->teatime->cursor, 3u); }},
        {"tea-time: cancel does nothing", kSecondTitle, [](UiFixture& f) { show_teatime(*f.env.game, 1); },
         kPadCancel, false, {}, [](UiFixture& f) {
             // Cancel is used up without effect; passed on, it could hide the message window
             // behind the selection.
             EXPECT_EQ(f.env.game->teatime->cursor, 1u);
             EXPECT_FALSE(f.ui->window_hidden);
         }},

        // ---- restricted input
        {"restricted: confirm advances", kFirstTitle,
         [](UiFixture& f) {
             // This flag is what makes the input restricted in these rows.
             f.env.game->panel_locked = true;
             f.wait_for_click();
         },
         kPadConfirm, false, {}, [](UiFixture& f) { EXPECT_TRUE(f.advanced()); }},
        {"restricted: down does not advance", kFirstTitle,
         [](UiFixture& f) {
             // The idle screen advances on down with the same wait, so the refusal comes from the
             // lock alone.
             f.env.game->panel_locked = true;
             f.wait_for_click();
         },
         kPadDown, false, {}, [](UiFixture& f) { EXPECT_FALSE(f.advanced()); }},
        {"restricted: confirm shows the hidden window and moves the pointer up", kFirstTitle,
         [](UiFixture& f) {
             f.env.game->panel_locked = true;
             f.wait_for_click();
             f.ui->window_hidden = true;
             // A pointer at height 409 is pulled up to 398 when the window returns. The idle case
             // that brings the window back starts at 408 and expects the pointer to stay there.
             f.ui->pointing.layout = {100, 409};
         },
         kPadConfirm, false, {}, [](UiFixture& f) {
             // Showing the window uses up the press. It takes a second confirm to advance, so no
             // text goes by unseen.
             EXPECT_FALSE(f.advanced());
             EXPECT_FALSE(f.ui->window_hidden);
             EXPECT_EQ(f.ui->pointing.layout[1], 398.0f);
         }},
        {"restricted: button 7 does not open the menu", kFirstTitle,
         [](UiFixture& f) { f.env.game->panel_locked = true; }, kPadButton7, false, {},
         [](UiFixture& f) { EXPECT_TRUE(f.ui->is_on_game_screen()); }},

        // ---- the mode panel
        {"panel: right at 7 wraps to 0", kFirstTitle, [](UiFixture& f) { open_panel(*f.ui, 7); }, kPadRight, false,
         {0}, [](UiFixture& f) {
             // Buttons run from 0 to 7, so right at 7 gives 0. The move is also stored in
             // panel_last, from where the pad goes on when no cursor is set, and it clears the
             // hover so that only one button is marked.
             EXPECT_EQ(f.ui->panel_cursor, 0u);
             EXPECT_EQ(f.ui->mode_panel->panel_last, 0u);
             EXPECT_FALSE(f.ui->panel_hover);
         }},
        {"panel: a repeat of right at 7 stays", kFirstTitle, [](UiFixture& f) { open_panel(*f.ui, 7); }, kPadRight,
         true, {}, [](UiFixture& f) {
             // A held key stops at the end instead of wrapping, and a refused move leaves the
             // pointer's hover alone.
             EXPECT_EQ(f.ui->panel_cursor, 7u);
             EXPECT_EQ(f.ui->panel_hover, 5u);
         }},
        {"panel: left from the last chosen button, second title's sound", kSecondTitle,
         [](UiFixture& f) {
             open_panel(*f.ui, std::nullopt);
             // With no cursor, left counts from button 0 and wraps to 7. The second title answers
             // with sound 2 where the first plays 0.
             f.ui->mode_panel->panel_last = 0;
         },
         kPadLeft, false, {2}, [](UiFixture& f) { EXPECT_EQ(f.ui->panel_cursor, 7u); }},
        {"panel: confirm on a hold button does nothing", kFirstTitle, [](UiFixture& f) { open_panel(*f.ui, 1); },
         kPadConfirm, false, {}, [](UiFixture& f) { EXPECT_TRUE(f.ui->is_on_game_screen()); }},
        {"panel: confirm presses the last chosen button", kFirstTitle,
         [](UiFixture& f) {
             open_panel(*f.ui, std::nullopt);
             f.ui->mode_panel->panel_last = 6;  // quick load, refused without a quick save
         },
         kPadConfirm, false, {2}, none},
        {"panel: cancel closes it below the buttons", kFirstTitle, [](UiFixture& f) { open_panel(*f.ui, 2); },
         kPadCancel, false, {}, [](UiFixture& f) {
             // State 3 is the closing panel. The pointer is moved to height 120 so that it no
             // longer rests on a button, and the visible window shows that cancel was not handled
             // a second time as the idle screen's.
             EXPECT_EQ(f.ui->mode_panel_state, 3);
             EXPECT_EQ(f.ui->pointing.layout[1], 120.0f);
             EXPECT_FALSE(f.ui->window_hidden);
         }},
        {"panel: L2 closes the second title's", kSecondTitle, [](UiFixture& f) { open_panel(*f.ui, 2); }, kPadL2,
         false, {}, [](UiFixture& f) {
             // L2 closes the panel only for the second title, which records it in a flag of its
             // own and puts the pointer at 224 instead of 120.
             EXPECT_EQ(f.ui->mode_panel_state, 3);
             EXPECT_TRUE(f.ui->mode_panel->orvain_panel_closed);
             EXPECT_EQ(f.ui->pointing.layout[1], 224.0f);
         }},
        {"panel: L2 leaves the first title's open", kFirstTitle, [](UiFixture& f) { open_panel(*f.ui, 2); }, kPadL2,
         false, {}, [](UiFixture& f) { EXPECT_EQ(f.ui->mode_panel_state, 2); }},
        {"panel: opening takes no button", kFirstTitle,
         [](UiFixture& f) {
             // State 1 swallows the button: it neither works a panel that is not ready nor falls
             // through to the waiting story.
             f.ui->mode_panel_state = 1;
             f.wait_for_click();
         },
         kPadConfirm, false, {}, [](UiFixture& f) { EXPECT_FALSE(f.advanced()); }},

        // ---- the idle game screen
        {"idle: cancel with skip on only turns it off", kFirstTitle,
         [](UiFixture& f) { f.env.game->skip_mode = true; }, kPadCancel, false, {},
         [](UiFixture& f) {
             // Cancel does one thing per press. Ending skip comes first, and the window stays
             // until another cancel.
             EXPECT_FALSE(f.env.game->skip_mode);
             EXPECT_FALSE(f.ui->window_hidden);
         }},
        {"idle: cancel hides a window not fully shown", kFirstTitle,
         [](UiFixture& f) { f.env.game->message.window_alpha = 0.5f; }, kPadCancel, false, {},
         [](UiFixture& f) { EXPECT_TRUE(f.ui->window_hidden); }},
        {"idle: cancel keeps a fully shown window", kFirstTitle,
         [](UiFixture& f) { f.env.game->message.window_alpha = 1.0f; }, kPadCancel, false, {},
         [](UiFixture& f) { EXPECT_FALSE(f.ui->window_hidden); }},
        {"idle: cancel keeps a window the script closed", kFirstTitle,
         [](UiFixture& f) { f.env.game->vars.set(game::var_names::kWindowClosed, 1); }, kPadCancel, false, {},
         [](UiFixture& f) { EXPECT_FALSE(f.ui->window_hidden); }},
        {"idle: cancel shows the hidden window", kFirstTitle,
         [](UiFixture& f) {
             // Shown again, the window covers the pointer's height; 408 is left as it is, while
             // the restricted case moves 409.
             f.ui->window_hidden = true;
             f.ui->pointing.layout = {0, 408};
         },
         kPadCancel, false, {}, [](UiFixture& f) {
             EXPECT_FALSE(f.ui->window_hidden);
             EXPECT_EQ(f.ui->pointing.layout[1], 408.0f);
         }},
        {"idle: down advances", kFirstTitle, [](UiFixture& f) { f.wait_for_click(); }, kPadDown, false, {},
         [](UiFixture& f) { EXPECT_TRUE(f.advanced()); }},
        {"idle: a repeat of down does not", kFirstTitle, [](UiFixture& f) { f.wait_for_click(); }, kPadDown, true, {},
         [](UiFixture& f) { EXPECT_FALSE(f.advanced()); }},
        {"idle: confirm shows the hidden window instead of advancing", kFirstTitle,
         [](UiFixture& f) {
             f.wait_for_click();
             f.ui->window_hidden = true;
         },
         kPadConfirm, false, {}, [](UiFixture& f) {
             // As under restricted input, the first confirm only brings the window back, although
             // a click wait is ready to be satisfied.
             EXPECT_FALSE(f.advanced());
             EXPECT_FALSE(f.ui->window_hidden);
         }},
        {"idle: L1 turns auto mode on with its badge", kFirstTitle, none, kPadL1, false, {},
         [](UiFixture& f) {
             // The mode and its badge change together: the badge of kind 3 starts rising here, and
             // switching auto mode off hides it.
             EXPECT_TRUE(f.env.game->auto_mode);
             EXPECT_EQ(f.ui->save_data.status_badge.kind, 3u);
             EXPECT_EQ(f.ui->save_data.status_badge.state, StatusBadge::kRising);
         }},
        {"idle: L1 turns auto mode off", kFirstTitle, [](UiFixture& f) { f.env.game->auto_mode = true; }, kPadL1,
         false, {}, [](UiFixture& f) {
             EXPECT_FALSE(f.env.game->auto_mode);
             EXPECT_EQ(f.ui->save_data.status_badge.state, StatusBadge::kHidden);
         }},
        {"idle: the second title's auto mode has no badge", kSecondTitle, none, kPadL1, false, {},
         [](UiFixture& f) {
             // The mode itself works the same for the second title; only the badge is left out.
             EXPECT_TRUE(f.env.game->auto_mode);
             EXPECT_EQ(f.ui->save_data.status_badge.state, StatusBadge::kHidden);
         }},
        {"idle: R1 toggles skip", kFirstTitle, none, kPadR1, false, {},
         [](UiFixture& f) { EXPECT_TRUE(f.env.game->skip_mode); }},
        {"idle: R1 with the window hidden does not", kFirstTitle, [](UiFixture& f) { f.ui->window_hidden = true; },
         kPadR1, false, {}, [](UiFixture& f) { EXPECT_FALSE(f.env.game->skip_mode); }},
        {"idle: button 7 opens the menu, skip off and the window shown", kFirstTitle,
         [](UiFixture& f) {
             // Both are set so that the case proves they are cleared on the way into the menu.
             // Otherwise skip and the hidden window would still be in force on return.
             f.env.game->skip_mode = true;
             f.ui->window_hidden = true;
         },
         kPadButton7, false, {3}, [](UiFixture& f) {
             EXPECT_TRUE(f.ui->screen.is<Screen::Menu>());
             EXPECT_FALSE(f.env.game->skip_mode);
             EXPECT_FALSE(f.ui->window_hidden);
         }},
        {"idle: button 6 opens the backlog at its newest page", kFirstTitle,
         [](UiFixture& f) {
             f.env.game->backlog.append({});
             // The filed page is what lets the backlog open. The row after this one has the same
             // single entry but no page, and there the button does nothing.
             f.env.game->message.backlog_pages.push_back({});
         },
         kPadButton6, false, {3}, [](UiFixture& f) { EXPECT_EQ(f.ui->screen, Screen(Screen::Backlog{0})); }},
        {"idle: button 6 just after a load, one entry and no page filed, does nothing", kFirstTitle,
         [](UiFixture& f) { f.env.game->backlog.append({}); }, kPadButton6, false, {},
         [](UiFixture& f) { EXPECT_TRUE(f.ui->is_on_game_screen()); }},
        {"idle: button 6 without a backlog does nothing", kFirstTitle, none, kPadButton6, false, {},
         [](UiFixture& f) { EXPECT_TRUE(f.ui->is_on_game_screen()); }},
        {"idle: a pending delayed action takes every button", kFirstTitle,
         [](UiFixture& f) {
             // The click wait is ready, so only the pending action can stop the confirm.
             f.ui->delayed_action.action = DelayedAction::kRewind;
             f.wait_for_click();
         },
         kPadConfirm, false, {}, [](UiFixture& f) { EXPECT_FALSE(f.advanced()); }},

        // ---- a choice
        {"choice: a repeat of down moves the cursor", kFirstTitle, [](UiFixture& f) { show_choice(*f.env.game); },
         kPadDown, true, {0}, [](UiFixture& f) { EXPECT_EQ(f.env.game->choice->cursor, 1u); }},
        {"choice: up wraps to the last option", kFirstTitle, [](UiFixture& f) { show_choice(*f.env.game); }, kPadUp,
         false, {0}, [](UiFixture& f) { EXPECT_EQ(f.env.game->choice->cursor, 2u); }},
        {"choice: R1 does not toggle skip", kFirstTitle, [](UiFixture& f) { show_choice(*f.env.game); }, kPadR1,
         false, {}, [](UiFixture& f) { EXPECT_FALSE(f.env.game->skip_mode); }},
        {"choice: button 7 opens the menu", kFirstTitle, [](UiFixture& f) { show_choice(*f.env.game); },
         kPadButton7, false, {3}, [](UiFixture& f) { EXPECT_TRUE(f.ui->screen.is<Screen::Menu>()); }},

        // ---- the list screens
        {"list: a repeat of confirm is ignored", kFirstTitle,
         [](UiFixture& f) { f.ui->screen = Screen::Menu{}; }, kPadConfirm, true, {},
         [](UiFixture& f) { EXPECT_FALSE(f.ui->input.pad_repeat); }},
        {"list: a repeat of up moves with its flag", kFirstTitle,
         [](UiFixture& f) { f.ui->screen = Screen::Menu{}; }, kPadUp, true, {0},
         [](UiFixture& f) {
             // Directions pass on repeat and carry the flag to navigate(), which decides between
             // wrapping and stopping. The menu wraps even then, from 0 to 4, while a repeated
             // confirm is dropped before the flag is set.
             EXPECT_TRUE(f.ui->input.pad_repeat);
             EXPECT_EQ(f.ui->menu_tab, 4u);
         }},
        {"list: a notice on the game screen takes cancel", kFirstTitle,
         [](UiFixture& f) {
             // A notice makes the game screen route its buttons like a list screen. Cancel closes
             // the notice and must not go on to hide the window or answer the click wait.
             f.ui->notice.state = Notice::kNormal;
             f.wait_for_click();
         },
         kPadCancel, false, {}, [](UiFixture& f) {
             EXPECT_TRUE(f.ui->notice.closing);
             EXPECT_FALSE(f.ui->window_hidden);
         }},
        {"list: button 6 leaves the backlog", kFirstTitle,
         [](UiFixture& f) { f.ui->push_screen(Screen::Backlog{}); }, kPadButton6, false, {2},
         [](UiFixture& f) { EXPECT_TRUE(f.ui->leaving); }},
        {"list: L2 leaves the menu", kFirstTitle, [](UiFixture& f) { f.ui->push_screen(Screen::Menu{}); }, kPadL2,
         false, {2}, [](UiFixture& f) { EXPECT_TRUE(f.ui->leaving); }},
        {"list: R2 on the backlog jumps to the oldest page", kFirstTitle,
         [](UiFixture& f) {
             // Five pages put the oldest at index 4; starting from 1 tells a jump from a single
             // step, which would give 2.
             f.env.game->message.backlog_pages.assign(5, {});
             f.ui->push_screen(Screen::Backlog{1});
         },
         kPadR2, false, {0}, [](UiFixture& f) { EXPECT_EQ(f.ui->screen, Screen(Screen::Backlog{4})); }},
        {"list: R1 on the backlog jumps to the newest page", kFirstTitle,
         [](UiFixture& f) {
             // Starting from 3, a single step would give 2 and only the jump gives 0.
             f.env.game->message.backlog_pages.assign(5, {});
             f.ui->push_screen(Screen::Backlog{3});
         },
         kPadR1, false, {0}, [](UiFixture& f) { EXPECT_EQ(f.ui->screen, Screen(Screen::Backlog{0})); }},
        {"list: R1 at the newest page stays quiet", kFirstTitle,
         [](UiFixture& f) { f.ui->push_screen(Screen::Backlog{0}); }, kPadR1, false, {}, none},
        {"list: R3 resets the CG viewer's zoom and pan", kFirstTitle,
         [](UiFixture& f) {
             f.ui->push_screen(Screen::CgView{});
             // Zoom and pan both start away from zero, so resetting just one of them would fail
             // the row.
             f.ui->extras_screen->gallery.view_zoom = 2;
             f.ui->extras_screen->gallery.view_pan = {5, 6};
         },
         kPadR3, false, {0}, [](UiFixture& f) {
             EXPECT_EQ(f.ui->extras_screen->gallery.view_zoom, 0.0f);
             EXPECT_EQ(f.ui->extras_screen->gallery.view_pan, (std::array<float, 2>{0, 0}));
         }},
        {"list: R3 while input is blocked does nothing", kFirstTitle,
         [](UiFixture& f) {
             f.ui->push_screen(Screen::CgView{});
             f.ui->extras_screen->gallery.view_zoom = 2;
             // A requested language change blocks the list screens' buttons. The zoom stays at 2
             // and no sound is played.
             f.ui->language_change.state = LanguageChange::kRequested;
         },
         kPadR3, false, {}, [](UiFixture& f) { EXPECT_EQ(f.ui->extras_screen->gallery.view_zoom, 2.0f); }},
        {"list: start stops the movie of the movie screen", kFirstTitle,
         [](UiFixture& f) {
             f.ui->push_screen(Screen::MoviePlay{});
             f.ui->extras_screen->movie_play = MoviePlayRecord{};
             f.ui->extras_screen->movie_play->state = MoviePlayRecord::kPlaying;
         },
         kPadStart, false, {}, [](UiFixture& f) { EXPECT_FALSE(f.ui->extras_screen->movie_play->cancel_allowed); }},
        {"list: the stick scrolls the flowchart over a short tween", kFirstTitle,
         [](UiFixture& f) {
             f.ui->push_screen(Screen::Flowchart{});
             f.ui->flow_scroll.current = 30;
         },
         kPadStickDown, false, {}, [](UiFixture& f) {
             // The tween has to begin where the chart stands, at 30, with its elapsed time at 0,
             // or the view would jump. The target is limited to the scroll range, which is empty
             // here, hence 0.
             EXPECT_TRUE(f.ui->flow_manual_scroll);
             EXPECT_EQ(f.ui->flow_scroll.start, 30.0f);
             EXPECT_EQ(f.ui->flow_scroll.target, 0.0f) << "clamped into a chart that does not scroll";
             EXPECT_EQ(f.ui->flow_scroll.elapsed_ms, 0.0f);
         }},
        {"list: the stick sideways leaves the flowchart", kFirstTitle,
         [](UiFixture& f) { f.ui->push_screen(Screen::Flowchart{}); }, kPadStickLeft, false, {},
         [](UiFixture& f) { EXPECT_FALSE(f.ui->flow_manual_scroll); }},

        // ---- codes past the screens' own
        {"code 20 changes nothing", kFirstTitle, [](UiFixture& f) { f.wait_for_click(); }, kPadScrollUp, false, {},
         [](UiFixture& f) {
             // Codes beyond the pad's buttons must not be taken for any of them: the wait stays
             // unanswered and held_buttons gets no bit.
             EXPECT_FALSE(f.advanced());
             EXPECT_EQ(f.ui->input.held_buttons, 0u);
         }},
        {"code 25 changes nothing", kFirstTitle, [](UiFixture& f) { f.wait_for_click(); }, 25, false, {},
         [](UiFixture& f) {
             EXPECT_FALSE(f.advanced());
             EXPECT_EQ(f.ui->input.held_buttons, 0u);
         }},
        {"code 20 sets no bit of the second title", kSecondTitle,
         [](UiFixture& f) { f.ui->screen = Screen::OrvainUi{}; }, kPadScrollUp, false, {},
         [](UiFixture& f) {
             // The same rule for the second title's mask words: an unknown code must not add a bit
             // to either of them.
             EXPECT_EQ(f.ui->touch.buttons_held, 0u);
             EXPECT_EQ(f.ui->touch.buttons_pressed_or_repeated, 0u);
         }},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f(c.variant);
        // Gives each row the same starting screen; `prepare` may push on top of it or replace it.
        f.ui->screen = Screen::Game{};
        c.prepare(f);
        // Opened after `prepare`, so sounds made while setting up, as by push_screen(), are not
        // counted as the button's.
        log::ScopedCapture capture;
        f.pad(c.button, true, c.repeat);
        EXPECT_EQ(played(capture), c.sounds);
        c.check(f);
    }
}

// Covers the state kept between events. A repeat continues a hold without restarting its time, a
// release ends it, and a new press starts again from 0.
TEST(PadRouting, HeldButtonsFollowPressesAndReleases) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Title{};
    f.pad(kPadL2, true);
    // Stands for time passed in the hold. If the repeat were treated as a new press, the 30 would
    // fall back to 0.
    ui.input.l2_time = 30;
    f.pad(kPadL2, true, true);
    EXPECT_EQ(ui.input.l2_time, 30.0f) << "a hold keeps its time";
    EXPECT_EQ(ui.input.l2_held, 1u);
    f.pad(kPadL2, false);
    EXPECT_EQ(ui.input.l2_held, 0u);
    f.pad(kPadR2, true);
    // Again a time set by hand; the release and the second press must bring the 12 back to 0.
    ui.input.r2_time = 12;
    f.pad(kPadR2, false);
    f.pad(kPadR2, true);
    EXPECT_EQ(ui.input.r2_time, 0.0f) << "a new hold starts its time anew";
    // Only R2 is down at this point. The L2 bit went with its release, so it does not pile up
    // beside the new one.
    EXPECT_EQ(ui.input.held_buttons, 1u << kPadR2);
}

TEST(PadRouting, TheSecondTitlesScreensGetTheirMasks) {
    UiFixture f(kSecondTitle);
    Ui& ui = *f.ui;
    TouchState& t = ui.touch;
    ui.screen = Screen::OrvainUi{};
    f.pad(kPadConfirm, true);
    f.pad(kPadUp, true, true);
    // Confirm is 0x2000 and up is 0x10. The fresh confirm enters all three words, while the
    // repeated up enters only the last one: 0x2000 | 0x10 = 0x2010.
    EXPECT_EQ(t.buttons_pressed, 0x2000u);
    EXPECT_EQ(t.buttons_held, 0x2000u);
    EXPECT_EQ(t.buttons_pressed_or_repeated, 0x2010u);
    f.pad(kPadConfirm, false);
    EXPECT_EQ(t.buttons_held, 0u);
    EXPECT_EQ(t.buttons_pressed, 0x2000u) << "a release leaves the step's presses";
    // This word treats a repeat as held, unlike buttons_held above: up arrived only as a repeat
    // and has its bit here, while the released confirm has lost its own.
    EXPECT_EQ(ui.input.held_buttons, 1u << kPadUp);

    // Each code has its own bit of the classic pad's mask.
    uint32_t all = 0;
    // Each mask has exactly one bit, and together they have as many bits as there are codes. That
    // rules out sharing, since two codes on one bit would leave the total one short.
    for (uint32_t b = 0; b < kPadButtonCount; ++b) {
        EXPECT_EQ(std::popcount(kSecondTitleButtonMasks[b]), 1) << b;
        all |= kSecondTitleButtonMasks[b];
    }
    EXPECT_EQ(std::popcount(all), int(kPadButtonCount));
    // The counts above would not notice two masks that have changed places, so three are pinned to
    // their values.
    EXPECT_EQ(kSecondTitleButtonMasks[kPadL3], 0x2u);
    EXPECT_EQ(kSecondTitleButtonMasks[kPadStickLeft], 0x80000u);
    EXPECT_EQ(kSecondTitleButtonMasks[kPadStart], 0x8u);

    // The title of the second title gets the masks too, and its release ends there.
    t = TouchState{};
    ui.screen = Screen::Title{};
    f.pad(kPadStickDown, true);
    f.pad(kPadStickDown, false);
    // The press stays in this step's word after the release, while the held word is already empty.
    // A button tapped between two steps is therefore still seen.
    EXPECT_EQ(t.buttons_pressed, 0x40000u);
    EXPECT_EQ(t.buttons_held, 0u);
}

// L1 and R1 on a save list of 10 slots: the first and the last slot, with the last page
// showing as much of the list as fits.
TEST(PadRouting, JumpsToTheEndsOfTheSaveList) {
    UiFixture f;
    Ui& ui = *f.ui;
    // The second argument grows with the slot number, which makes the higher slots the newer ones.
    for (int64_t n = 0; n < 10; ++n) f.put_slot(n, 100 + n);
    // The list is built from the slots, so it has to be refreshed after they are written; the
    // count that follows confirms that all ten arrived.
    refresh_save_slot_list(ui, *f.env.game);
    ASSERT_EQ(ui.save_load_screen->save_slot_order(ui, false).size(), 10u);
    ui.screen = Screen::Game{};
    ui.push_screen(Screen::SaveLoad{2, false});
    ui.screen_fade = 1.0f;  // faded in
    // First row 2 and tile 1 select entry 3, away from both ends, so each jump has to change
    // something.
    ui.focus = SavedFocus::at(1);

    // The last page starts at 10 - 4 = 6, and its last tile is 3, which is entry 9. Setting the
    // first row to 9 would leave three empty tiles.
    f.pad(kPadR1, true);
    EXPECT_EQ(ui.screen, Screen(Screen::SaveLoad{6, false}));
    EXPECT_EQ(ui.focus, SavedFocus::at(3));
    EXPECT_TRUE(ui.input.cursor_moved);
    f.pad(kPadL1, true);
    EXPECT_EQ(ui.screen, Screen(Screen::SaveLoad{0, false}));
    EXPECT_EQ(ui.focus, SavedFocus::at(0));

    // The tab column keeps its focus; so does a notice.
    ui.menu_tab_mode = true;
    // The list stands at its top, so a jump that slipped through would show as first row 6.
    f.pad(kPadR1, true);
    EXPECT_EQ(ui.screen, Screen(Screen::SaveLoad{0, false}));
    ui.menu_tab_mode = false;
    ui.notice.state = Notice::kTimed;
    // A timed notice holds the shoulder buttons too, although confirm does not close it.
    f.pad(kPadR1, true);
    EXPECT_EQ(ui.screen, Screen(Screen::SaveLoad{0, false}));
}

// L1 and R1 cycle the configuration's three pages, from the page asked for when a change
// is pending, and write the save file.
TEST(PadRouting, ShoulderButtonsCycleTheConfigurationPages) {
    // The pages wrap both ways: R1 on 2 asks for (2 + 1) % 3 = 0, and L1 on 0 asks for (0 + 2) % 3
    // = 2. The press only stores the request; the test does not expect the page itself to have
    // changed yet.
    struct Case {
        uint64_t page;
        std::optional<uint64_t> pending;
        uint32_t button;
        uint64_t asked;
    };
    const Case cases[] = {
        {2, std::nullopt, kPadR1, 0},
        {0, std::nullopt, kPadL1, 2},
        {1, std::nullopt, kPadR1, 2},
        // A change already asked for holds the screen's input until it is carried out.
        {0, 1, kPadR1, 1},
        {0, 1, kPadL1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " button " << c.button);
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::Game{};
        ui.push_screen(Screen::Config{});
        ui.screen_fade = 1.0f;  // faded in
        ui.config_screen->config_paging.page = c.page;
        // With a value here the button must be refused whole: the request keeps its 1, no sound is
        // played, the column mode stays and nothing is saved.
        ui.config_screen->config_page_request = c.pending;
        // Turned on so that its end shows an accepted press, which takes the input from the column
        // back to the page.
        ui.menu_tab_mode = true;
        log::ScopedCapture capture;
        f.pad(c.button, true);
        EXPECT_EQ(ui.config_screen->config_page_request, c.asked);
        const bool blocked = c.pending.has_value();
        EXPECT_EQ(ui.menu_tab_mode, blocked);
        EXPECT_EQ(played(capture), blocked ? std::vector<uint64_t>{} : std::vector<uint64_t>{1});
        // An accepted change creates the save file at once; a blocked one must not touch the disk.
        EXPECT_EQ(std::filesystem::exists(f.save_folder.save_path()), !blocked);
    }
}

// Button 6 on the save/load screen asks to delete the focused tile's slot; an empty
// slot has nothing to delete.
TEST(PadRouting, ButtonSixAsksToDeleteTheFocusedSlot) {
    // The focused entry is first_row plus the tile, looked up in the list as shown. Scrolled by 1
    // with tile 1 gives index 2, which is slot 3. Scrolled by 1 with tile 2 gives index 3, past
    // the three used slots, so nothing is asked.
    struct Case {
        std::string name;
        unsigned variant;
        bool save;
        uint64_t first_row;
        SavedFocus focus;
        // Above 0, the request is dropped without a notice, unlike the one for a free slot.
        uint32_t cooldown;
        std::optional<ConfirmAction> asked;
        std::optional<uint64_t> notice;
    };
    // Used slots 3, 5 and 8 (newest first: 8, 5, 3); saving puts free slot 0 in front.
    const std::vector<Case> cases = {
        {"a used slot", kFirstTitle, false, 0, SavedFocus::at(1), 0, ConfirmAction{ConfirmAction::DeleteSlot, 5}, {}},
        {"scrolled", kFirstTitle, false, 1, SavedFocus::at(1), 0, ConfirmAction{ConfirmAction::DeleteSlot, 3}, {}},
        {"the free slot", kFirstTitle, true, 0, SavedFocus::at(0), 0, std::nullopt, 193},
        {"past the list", kFirstTitle, false, 1, SavedFocus::at(2), 0, std::nullopt, std::nullopt},
        {"no focus", kFirstTitle, false, 0, SavedFocus{}, 0, std::nullopt, std::nullopt},
        {"a focus off the tiles", kFirstTitle, false, 0, SavedFocus::at(4), 0, std::nullopt, std::nullopt},
        {"while a save cools down", kFirstTitle, false, 0, SavedFocus::at(0), 5, std::nullopt, std::nullopt},
        {"the second title", kSecondTitle, false, 0, SavedFocus::at(0), 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f(c.variant);
        Ui& ui = *f.ui;
        for (const int64_t n : {3, 5, 8}) f.put_slot(n, 100 + n);
        // Must follow the writes, as the tiles are resolved through the refreshed order.
        refresh_save_slot_list(ui, *f.env.game);
        ui.screen = Screen::SaveLoad{c.first_row, c.save};
        ui.focus = c.focus;
        ui.save_data.cooldown = c.cooldown;
        // Called directly and not through the pad, so the cases depend only on the list, the
        // focus, the cooldown and the title, and not on whether the screen has faded in.
        delete_focused_slot(ui, *f.env.game);
        const ConfirmAction* asked = ui.screen.get_if<Screen::Confirm>();
        EXPECT_EQ(asked != nullptr, c.asked.has_value());
        // A mismatch in presence has already been reported above; this only keeps the comparison
        // from reading an absent value.
        if (asked && c.asked) {
            EXPECT_EQ(*asked, *c.asked);
        }
        // Folds the notice into an optional, so that one comparison checks both that it is up when
        // expected, with the right message, and that it is not up otherwise.
        EXPECT_EQ(ui.notice.state == Notice::kNormal ? std::optional(ui.notice.message) : std::nullopt, c.notice);
    }
}

// The two scales are 1920 / width and 1080 / height, and the result is the middle value of those
// two and 1. For 1000 by 200 they are 1.92 and 5.4, and the middle of 1, 1.92 and 5.4 is 1.92.
// When 1 lies between the scales, as with 0.5 and 1 or 3 and 1, the image keeps its own size.
TEST(PadRouting, TheFitZoomKeepsOneBetweenTheTwoScales) {
    struct Case {
        Point2 size;
        std::optional<float> zoom;
    };
    // NaN needs its own row because comparisons such as size <= 0 are false for it, so a test for
    // non-positive sizes alone would let it pass into the division.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{960, 540}, 2.0f},     // both scales 2
        {{3840, 1080}, 1.0f},   // scales 0.5 and 1
        {{3840, 2160}, 0.5f},   // both scales 0.5
        {{1000, 200}, 1.92f},   // scales 1.92 and 5.4
        {{640, 1080}, 1.0f},    // scales 3 and 1
        {{0, 540}, std::nullopt},
        {{960, -1}, std::nullopt},
        {{kNaN, 540}, std::nullopt},
    };
    // The optionals are compared exactly, without a tolerance, so a change in how the scale is
    // calculated can fail the 1.92 row by a rounding step.
    for (const Case& c : cases) EXPECT_EQ(cg_fit_zoom_for(c.size), c.zoom) << c.size[0] << "x" << c.size[1];
}

}  // namespace
}  // namespace pad_test
}  // namespace ostrel::ui
