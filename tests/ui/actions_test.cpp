/*
 * Drives the user interface through its actions and its cancel input, then compares what is left
 * with the expected state. A UiFixture supplies the Ui, the game and the renderer; a test puts a
 * screen and the screens under it in place, runs an action and reads screen, stack, notice and
 * extras state back. The largest test is a table whose cases each run on a fixture of their own.
 * Played sounds and warnings are read from the log, so the ScopedCapture has to exist before the
 * action runs and after any preparation that should not count.
 */
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/music_room/music_table.hpp"

namespace ostrel::ui {
namespace actions_test {
namespace {

using test::UiFixture;

// Filters on level and target together, so a warning from another module cannot satisfy or upset a
// test. The messages are copied out in the order they were recorded.
std::vector<std::string> ui_warnings(log::ScopedCapture& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.capture().records())
        if (r.level == log::Level::Warn && r.target == "ostrel::ui") out.push_back(r.message);
    return out;
}

// One action on a prepared screen, and what it must leave.
struct ActionCase {
    std::string name;
    std::function<void(UiFixture&)> prepare;
    UiAction action;
    // A predicate and not a value, because some cases care only for the kind of screen while
    // others compare its contents too, as with SaveLoad{0, true}.
    std::function<bool(const Screen&)> screen;
    // Counts the screens under the current one and not the current one itself: a menu over the
    // game gives 1.
    size_t stack;
    // The exact sequence of sounds, compared as a whole; an empty list demands silence.
    std::vector<uint64_t> sounds;
    std::optional<uint64_t> notice;  // the notice line's message, none when off
    // Runs last, on the same fixture, for state that the common fields do not cover. The default
    // does nothing, so a case can leave it out.
    std::function<void(UiFixture&)> check = [](UiFixture&) {};
};

// Writes the screen and the stack directly, so none of the effects an opening action would have
// take place. The whole stack is replaced: without the second argument nothing lies under the
// screen.
void on(UiFixture& f, Screen s, std::vector<Screen> under = {}) {
    f.ui->screen = std::move(s);
    f.ui->screen_stack = std::move(under);
}

// Tests the kind of screen and ignores its contents. T appears in no parameter, so the caller has
// to name it.
template <class T>
std::function<bool(const Screen&)> is() {
    return [](const Screen& s) { return s.is<T>(); };
}

TEST(UiActions, EachActionLeavesItsScreenSoundsAndNotice) {
    const std::vector<ActionCase> cases = {
        {"yes off a confirmation does nothing", [](UiFixture& f) { on(f, Screen::Menu{}, {Screen::Game{}}); },
         UiAction::of(UiAction::Yes), is<Screen::Menu>(), 1, {}, std::nullopt,
         [](UiFixture& f) { EXPECT_FALSE(f.ui->closing_dialog.screen); }},
        {"yes on a confirmation closes it answered",
         [](UiFixture& f) { on(f, ConfirmAction{ConfirmAction::LoadSlot, 3}, {Screen::Game{}}); },
         UiAction::of(UiAction::Yes), is<Screen::Confirm>(), 1, {1}, std::nullopt,
         [](UiFixture& f) {
             // The confirmation is still the current screen over the game. The action only records
             // the answer in closing_dialog, so slot 3 is not acted on at this point.
             EXPECT_TRUE(f.ui->closing_dialog.answer);
             // The first value is 15 for an answered dialog and 1 for a cancelled one, as the Back
             // case further down shows.
             EXPECT_EQ(f.ui->closing_dialog.anim, (std::array<float, 2>{15.0f, 1.0f}));
             EXPECT_EQ(f.ui->press_flash.list, PressFlash::kDialogButtons);
             EXPECT_EQ(f.ui->press_flash.index, 0u);
         }},
        {"new game without the prologue starts scene 0 at once", [](UiFixture& f) { on(f, Screen::Title{}); },
         UiAction::of(UiAction::NewGame), is<Screen::Game>(), 0, {6}, std::nullopt,
         [](UiFixture& f) { EXPECT_EQ(f.env.game->scene_index, 0u); }},
        {"new game after the prologue fades the title first",
         [](UiFixture& f) {
             on(f, Screen::Title{});
             // This mark is the only difference from the case before, and it decides between
             // starting scene 0 at once and fading the title out.
             f.mark_prologue_seen();
         },
         UiAction::of(UiAction::NewGame), is<Screen::Title>(), 0, {6}, std::nullopt,
         [](UiFixture& f) {
             // The title stays current, and the start of the game is parked as a follow-up action
             // to be run when the fade is done.
             EXPECT_EQ(f.ui->title_exit_action, UiAction::of(UiAction::BeginNewGame));
             EXPECT_EQ(f.ui->title.exit_fade_step, 0.01f);
             EXPECT_EQ(f.ui->title.fade_markers, (std::array<float, 3>{1, 1, 1}));
         }},
        {"continue with the newest slot used asks the update to load it",
         [](UiFixture& f) {
             on(f, Screen::Title{});
             // The slot is written before the list is refreshed. The other way round, the list
             // would date from before slot 7 existed and Continue would be refused, as in the next
             // case.
             f.put_slot(7, 100);
             refresh_save_slot_list(*f.ui, *f.env.game);
         },
         UiAction::of(UiAction::Continue), is<Screen::Title>(), 0, {1}, 184,
         [](UiFixture& f) { EXPECT_EQ(f.ui->save_data.pending_continue, 7u); }},
        {"continue without a slot is refused", [](UiFixture& f) { on(f, Screen::Title{}); },
         UiAction::of(UiAction::Continue), is<Screen::Title>(), 0, {2}, 193,
         [](UiFixture& f) { EXPECT_FALSE(f.ui->save_data.pending_continue); }},
        {"load screen refused while F025 is set",
         [](UiFixture& f) {
             on(f, Screen::Menu{}, {Screen::Game{}});
             // The variable alone is enough for a refusal: sound 2, no notice, and the menu stays
             // where it was.
             f.env.game->set_var(game::var_names::kTeaTimeNoSave, 1);
         },
         UiAction::of(UiAction::OpenLoad), is<Screen::Menu>(), 1, {2}, std::nullopt},
        {"save screen refused while F025 is set",
         [](UiFixture& f) {
             on(f, Screen::Menu{}, {Screen::Game{}});
             // A click wait is a position that can be saved, as the opening case below shows, so
             // the refusal here can come only from the variable.
             f.env.game->wait = game::WaitState::of(game::WaitKind::Click);
             f.env.game->set_var(game::var_names::kTeaTimeNoSave, 1);
         },
         UiAction::of(UiAction::OpenSave), is<Screen::Menu>(), 1, {2}, std::nullopt},
        {"save screen refused away from a saveable position",
         [](UiFixture& f) {
             on(f, Screen::Menu{}, {Screen::Game{}});
             // Here it is the other way round: the variable is left alone, and the missing wait is
             // what refuses the save.
             f.env.game->wait = game::WaitState::none();
         },
         UiAction::of(UiAction::OpenSave), is<Screen::Menu>(), 1, {2}, std::nullopt},
        {"save screen opens at a click wait",
         [](UiFixture& f) {
             on(f, Screen::Menu{}, {Screen::Game{}});
             // With the click wait and without the variable the screen opens. The menu goes onto
             // the stack above the game, which makes the depth 2.
             f.env.game->wait = game::WaitState::of(game::WaitKind::Click);
         },
         UiAction::of(UiAction::OpenSave), [](const Screen& s) { return s == Screen::SaveLoad{0, true}; }, 2, {1},
         std::nullopt,
         [](UiFixture& f) {
             EXPECT_EQ(f.ui->focus, SavedFocus::at(0));
             // The flash belongs to the row pressed on the game menu, although the save screen is
             // already the current one.
             EXPECT_EQ(f.ui->press_flash.list, PressFlash::kGameMenu);
             EXPECT_EQ(f.ui->press_flash.index, 0u);
         }},
        {"load from a save screen over the title asks first",
         [](UiFixture& f) {
             f.put_slot(4, 100);
             refresh_save_slot_list(*f.ui, *f.env.game);
             // The second field is false for loading, where the save screen above has true.
             // Choosing slot 4 does not load it: the confirmation carries the slot number, and the
             // load screen joins the title on the stack.
             on(f, Screen::SaveLoad{0, false}, {Screen::Title{}});
         },
         UiAction::with_u64(UiAction::SaveLoadSlot, 4),
         [](const Screen& s) { return s == Screen{ConfirmAction{ConfirmAction::LoadSlot, 4}}; }, 2, {3},
         std::nullopt, [](UiFixture& f) { EXPECT_EQ(f.ui->focus, SavedFocus::at(0)); }},
        {"slot actions wait out the cooldown",
         [](UiFixture& f) {
             f.put_slot(4, 100);
             refresh_save_slot_list(*f.ui, *f.env.game);
             on(f, Screen::SaveLoad{0, false}, {Screen::Title{}});
             // Everything else matches the case before, so the missing confirmation and the
             // silence come from the cooldown alone.
             f.ui->save_data.cooldown = 3;
         },
         UiAction::with_u64(UiAction::SaveLoadSlot, 4), is<Screen::SaveLoad>(), 1, {}, std::nullopt},
        {"title from the menu with F024 set asks first",
         [](UiFixture& f) {
             on(f, Screen::Menu{}, {Screen::Game{}});
             // The title is not entered directly: the confirmation lies over the menu and the
             // game, hence a depth of 2 and sound 3, the sound of the other questions in this
             // table.
             f.env.game->set_var(game::var_names::kGalleryReplay, 1);
         },
         UiAction::of(UiAction::TitleFromMenu),
         [](const Screen& s) { return s == Screen{ConfirmAction{ConfirmAction::ReturnToTitle}}; }, 2, {3},
         std::nullopt},
        {"the flowchart from the extras is not available yet", [](UiFixture& f) { on(f, Screen::Movies{}); },
         UiAction::of(UiAction::OpenFlowchart), is<Screen::Movies>(), 0, {2}, 1496},
        {"the flowchart from the menu of a flowchart replay asks to return",
         [](UiFixture& f) {
             on(f, Screen::Menu{}, {Screen::Game{}});
             // Having a tab to return to turns the flowchart action into a question. From the
             // extras, in the case before, the same action is refused with sound 2 and a notice.
             f.ui->replay_return_tab = 2;
         },
         UiAction::of(UiAction::OpenFlowchart),
         [](const Screen& s) { return s == Screen{ConfirmAction{ConfirmAction::ReplayReturnToTitle}}; }, 2, {3},
         std::nullopt},
        {"back on a confirmation closes it cancelled",
         [](UiFixture& f) { on(f, ConfirmAction{ConfirmAction::Rewind}, {Screen::Game{}}); },
         UiAction::of(UiAction::Back), is<Screen::Confirm>(), 1, {2}, std::nullopt,
         [](UiFixture& f) {
             // As with Yes, the dialog stays current while it closes; the recorded answer, the
             // sound and the first animation value tell the two apart.
             EXPECT_FALSE(f.ui->closing_dialog.answer);
             EXPECT_EQ(f.ui->closing_dialog.anim, (std::array<float, 2>{1.0f, 1.0f}));
         }},
        {"an unseen ending asks nothing", [](UiFixture& f) { on(f, Screen::Endings{}, {Screen::Title{}}); },
         UiAction::with_u64(UiAction::Ending, 5), is<Screen::Endings>(), 1, {}, std::nullopt},
        {"a locked movie row does nothing", [](UiFixture& f) { on(f, Screen::Movies{}, {Screen::Title{}}); },
         UiAction::with_u64(UiAction::PlayMovie, 2), is<Screen::Movies>(), 1, {}, std::nullopt},
        {"the first movie row plays", [](UiFixture& f) { on(f, Screen::Movies{}, {Screen::Title{}}); },
         UiAction::with_u64(UiAction::PlayMovie, 0), is<Screen::MoviePlay>(), 2, {1}, std::nullopt,
         [](UiFixture& f) {
             // Stops this check before the lines below dereference movie_play. Within a lambda
             // ASSERT leaves only the lambda, so the loop goes on to the next case.
             ASSERT_TRUE(f.ui->extras_screen->movie_play);
             EXPECT_TRUE(f.ui->extras_screen->movie_play->cancel_allowed);
             EXPECT_FALSE(f.ui->extras_screen->movie_play->white);
         }},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps screens, variables and slots of one case from reaching
        // the next.
        UiFixture f;
        c.prepare(f);
        // Created after the preparation, so the recorded sounds are those of the action.
        log::ScopedCapture capture;
        f.ui->run_action(*f.env.game, *f.env.renderer, c.action);
        EXPECT_TRUE(c.screen(f.ui->screen)) << f.ui->screen.name();
        EXPECT_EQ(f.ui->screen_stack.size(), c.stack);
        EXPECT_EQ(game::test::played_system_sounds(capture), c.sounds);
        // A case without a notice is checked as well: the notice must then be off, so an
        // unexpected message fails.
        if (c.notice) {
            EXPECT_EQ(f.ui->notice.state, Notice::kNormal);
            EXPECT_EQ(f.ui->notice.message, *c.notice);
        } else {
            EXPECT_EQ(f.ui->notice.state, Notice::kOff);
        }
        c.check(f);
    }
}

TEST(UiActions, MusicRoomTracksToggleAndWrap) {
    UiFixture f;
    on(f, Screen::Music{}, {Screen::Title{}});
    Ui& ui = *f.ui;
    MusicRoom& music = ui.extras_screen->music;
    music.available.assign(kMusicTracks, 0);
    // With only rows 0, 40 and 94 available, every step between them has to skip a run of closed
    // rows, and both ends of the list are reached.
    music.available[0] = music.available[40] = music.available[94] = 1;

    ui.run_action(*f.env.game, *f.env.renderer, UiAction::with_u64(UiAction::MusicTrack, 40));
    EXPECT_EQ(ui.extras_screen->music.playing, 40u);
    // The playing track again stops it, and previous and next go from the last played.
    ui.run_action(*f.env.game, *f.env.renderer, UiAction::with_u64(UiAction::MusicTrack, 40));
    EXPECT_FALSE(ui.extras_screen->music.playing);
    EXPECT_EQ(ui.extras_screen->music.last_played, 40u);
    // Control 4 is previous and 5 is next. Nothing plays now, so the step starts from last_played,
    // 40, and passes rows 39 to 1 before it finds row 0.
    ui.run_action(*f.env.game, *f.env.renderer, UiAction::music_control(4));
    EXPECT_EQ(ui.extras_screen->music.playing, 0u);
    // Previous from the first track wraps to the last available one.
    ui.run_action(*f.env.game, *f.env.renderer, UiAction::music_control(4));
    EXPECT_EQ(ui.extras_screen->music.playing, 94u);
    // Next from 94 meets no further available row and comes round to 0.
    ui.run_action(*f.env.game, *f.env.renderer, UiAction::music_control(5));
    EXPECT_EQ(ui.extras_screen->music.playing, 0u);
    // The press is recorded with the number of the control, apart from the track it led to.
    EXPECT_TRUE(ui.extras_screen->music.press.flag);
    EXPECT_EQ(ui.extras_screen->music.press.button, 5u);
    // A track that is not available stops the room.
    ui.run_action(*f.env.game, *f.env.renderer, UiAction::with_u64(UiAction::MusicTrack, 3));
    EXPECT_FALSE(ui.extras_screen->music.playing);
}

TEST(UiActions, NextAvailableItemStepsAndWraps) {
    // Rows 0 and 3 are available; the start row itself is never the answer in the cases below.
    const std::vector<uint8_t> flags = {1, 0, 0, 1, 0};
    struct Case {
        // Given apart from the flags, so it can be smaller or larger than their five entries.
        int32_t count;
        uint64_t start;
        int32_t step;
        std::optional<uint64_t> found;
    };
    // From 0 with step -1 the search wraps to 4, which is closed, and finds 3. A count of 1 leaves
    // no row but the start, so nothing is found. With a count of 7, rows 5 and 6 have no flag and
    // are passed over: from 3 the search goes 4, 5, 6 and finds 0.
    for (const Case c : {Case{5, 0, 1, 3}, Case{5, 0, -1, 3}, Case{5, 3, 1, 0}, Case{5, 3, -1, 0},
                         Case{1, 0, 1, std::nullopt}, Case{7, 3, 1, 0}}) {
        EXPECT_EQ(next_available_item(c.count, flags, c.start, c.step), c.found)
            << c.count << " " << c.start << " " << c.step;
    }
    // Only the current track available: nothing new.
    EXPECT_EQ(next_available_item(5, std::vector<uint8_t>{0, 0, 1, 0, 0}, 2, -1), std::nullopt);
}

TEST(UiActions, MusicAvailabilityByHearingAndByBits) {
    UiFixture f;
    game::Game& game = *f.env.game;
    const auto& tracks = music_tracks();
    // The cases below use fixed row numbers. If the table were reordered they would point at other
    // tracks, so the test stops here at once.
    ASSERT_EQ(tracks[0].music, 1);
    ASSERT_EQ(tracks[94].message, 356);
    // Looks a row up by its music number, for cases that are not tied to a position in the table.
    const auto row_of = [&](int32_t music) {
        for (size_t i = 0; i < kMusicTracks; ++i)
            if (tracks[i].music == music) return i;
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // row 0 is returned to let the test go on.
        ADD_FAILURE() << "no row plays " << music;
        return size_t(0);
    };
    // The baseline: with heard bits, node bits and the extras word all empty, no row may be open.
    // Otherwise the single rows expected below would prove nothing.
    game.heard_bits.clear();
    game.node_bits.clear();
    game.extras_flags = 0;
    const auto none = music_availability(game);
    EXPECT_EQ(std::count(none.begin(), none.end(), 1), 0);

    struct Case {
        std::string what;
        std::function<void(game::Game&)> set;
        // The one row that may be open after the change.
        size_t row;
    };
    const std::vector<Case> cases = {
        {"its own number heard", [](game::Game& g) { game::bitset_test_and_set(g.heard_bits, 12); }, 1},
        {"row 2's stand-in 14", [](game::Game& g) { game::bitset_test_and_set(g.heard_bits, 14); }, 2},
        {"row 64's second stand-in", [](game::Game& g) { game::bitset_test_and_set(g.heard_bits, 32); }, 64},
        {"row 74's fourth stand-in", [](game::Game& g) { game::bitset_test_and_set(g.heard_bits, 92); }, 74},
        {"row 81's third stand-in", [](game::Game& g) { game::bitset_test_and_set(g.heard_bits, 96); }, 81},
        {"80 by the extras word's bit 0", [](game::Game& g) { g.extras_flags = 1; }, row_of(80)},
        {"124 by the extras word's bit 1", [](game::Game& g) { g.extras_flags = 2; }, row_of(124)},
        {"82 by node bit 560", [](game::Game& g) { game::bitset_test_and_set(g.node_bits, 560); }, row_of(82)},
        {"126 by node bit 562", [](game::Game& g) { game::bitset_test_and_set(g.node_bits, 562); }, row_of(126)},
    };
    for (const Case& c : cases) {
        // The cases share one game, so a source left set would keep the row of an earlier case
        // open and break the exact comparison.
        game.heard_bits.clear();
        game.node_bits.clear();
        game.extras_flags = 0;
        c.set(game);
        const auto flags = music_availability(game);
        std::vector<size_t> open;
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) open.push_back(i);
        // The whole list of open rows is compared, so a bit that opens a second row fails as
        // surely as one that opens none.
        EXPECT_EQ(open, std::vector<size_t>{c.row}) << c.what;
    }
    // 82 needs the flag set nine words long: bit 560 lies in word 8, so a set that
    // short cannot hold it; the third stand-in of a row other than 74 and 81 never counts.
    game.heard_bits.clear();
    game.node_bits.clear();
    game.extras_flags = 0;
    game::bitset_test_and_set(game.heard_bits, 53);  // row 8's stand-in
    // Only row 8 is read here; the other rows are not compared.
    EXPECT_EQ(music_availability(game)[8], 1);
}

TEST(UiActions, OpeningTheMusicRoomMarksTheAvailableTracksHeard) {
    UiFixture f;
    on(f, Screen::Title{});
    game::Game& game = *f.env.game;
    game.heard_bits.clear();
    game::bitset_test_and_set(game.heard_bits, 2);  // row 0 through its stand-in
    f.ui->run_action(game, *f.env.renderer, UiAction::of(UiAction::OpenMusic));
    EXPECT_TRUE(f.ui->screen.is<Screen::Music>());
    // Bit 1 is the number of row 0's own music. Only bit 2 was set before, so opening the room
    // must have added it.
    EXPECT_TRUE(game::bitset_test(game.heard_bits, 1));
    EXPECT_EQ(f.ui->extras_screen->music.available[0], 1);
    EXPECT_EQ(f.ui->extras_tab, 1u);
}

TEST(UiActions, CancelClosesANoticeAndRespectsUnskippableMovies) {
    {
        UiFixture f;
        on(f, Screen::Game{});
        f.ui->show_toast(*f.env.game, 5, 480);
        // The cancel is spent on the notice: it begins to close, and the menu does not open over
        // the game.
        f.ui->on_cancel(*f.env.game, *f.env.renderer);
        EXPECT_TRUE(f.ui->notice.closing);
        EXPECT_TRUE(f.ui->is_on_game_screen());
    }
    // Both kinds wait on a movie. Kind 1 takes the skip request, kind 2 refuses it, and in neither
    // case does cancel fall through to the menu.
    for (uint16_t kind : {uint16_t(1), uint16_t(2)}) {
        UiFixture f;
        on(f, Screen::Game{});
        f.env.game->wait.kind = game::WaitKind::Movie;
        f.env.game->screen_fade.kind = kind;
        f.ui->on_cancel(*f.env.game, *f.env.renderer);
        EXPECT_EQ(f.env.game->screen_fade.skip_request, kind != 2) << kind;
        EXPECT_TRUE(f.ui->is_on_game_screen());
    }
    {
        // Otherwise cancel on the game screen opens the menu, unless the script locked it.
        UiFixture f;
        on(f, Screen::Game{});
        f.env.game->wait = game::WaitState::of(game::WaitKind::Click);
        log::ScopedCapture capture;
        f.ui->on_cancel(*f.env.game, *f.env.renderer);
        EXPECT_TRUE(f.ui->screen.is<Screen::Menu>());
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{3});
        EXPECT_TRUE(f.ui->embers.rising);
        // Goes back to the game screen first; otherwise the second cancel would act on the menu
        // and the lock would not be tested.
        f.ui->pop_screen();
        f.env.game->panel_locked = true;
        f.ui->on_cancel(*f.env.game, *f.env.renderer);
        EXPECT_TRUE(f.ui->is_on_game_screen());
    }
    {
        // On the menu cancel puts the layout pointer on the lowest row and leaves.
        UiFixture f;
        on(f, Screen::Menu{}, {Screen::Game{}});
        // The input pointer and the layout pointer get unrelated values, so the checks below can
        // tell which of them was moved.
        f.ui->input.pointer = {900, 40};
        f.ui->pointing.layout = {300, 17};
        f.ui->on_cancel(*f.env.game, *f.env.renderer);
        // Only the height changes, from 17 to 398; the x of 300 is kept, and the input pointer
        // stays where the player left it.
        EXPECT_EQ(f.ui->pointing.layout, (Point2{300.0f, 398.0f}));
        EXPECT_EQ(f.ui->input.pointer, (std::array<float, 2>{900.0f, 40.0f}));
        // The menu has only begun to leave; the flag marks that.
        EXPECT_TRUE(f.ui->leaving);
    }
}

TEST(UiActions, OpeningTheExtrasLogsAMissingGallerySet) {
    UiFixture f;
    on(f, Screen::Title{});
    // A language of which the sample game has no part sets.
    f.env.game->assets->language = 3;
    log::ScopedCapture capture(log::Level::Warn);
    f.ui->run_action(*f.env.game, *f.env.renderer, UiAction::of(UiAction::OpenExtras));
    const auto warnings = ui_warnings(capture);
    // Compares only the start of a message, so the details that follow the prefix may change
    // freely.
    const auto has = [&](std::string_view prefix) {
        return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.starts_with(prefix); });
    };
    // Parts and thumbnails are reported separately, so both prefixes are required. On failure all
    // the captured warnings are printed.
    EXPECT_TRUE(has("gallery parts: ")) << ::testing::PrintToString(warnings);
    EXPECT_TRUE(has("gallery thumbnails: ")) << ::testing::PrintToString(warnings);
    // The extras open with what exists: the gallery over the title.
    EXPECT_TRUE(f.ui->screen.is<Screen::Gallery>());
    EXPECT_EQ(f.ui->screen_stack.size(), 1u);
}

TEST(UiActions, TheExtrasLoadTheirSetsOnce) {
    UiFixture f;
    on(f, Screen::Title{});
    log::ScopedCapture capture(log::Level::Warn);
    f.ui->run_action(*f.env.game, *f.env.renderer, UiAction::of(UiAction::OpenExtras));
    // The counterpart of the test before: in the fixture's own language both sets are found, and
    // their parts are in the table after the action.
    EXPECT_TRUE(ui_warnings(capture).empty());
    EXPECT_TRUE(f.ui->part_table.contains("gallerymenu_btn"));
    EXPECT_TRUE(f.ui->part_table.contains("cg_thumb_all"));
    EXPECT_TRUE(f.ui->screen.is<Screen::Gallery>());
    // Unlike a new game after the prologue, opening the extras does not start the title's exit
    // fade.
    EXPECT_FALSE(f.ui->title.exit_fading);
}

}  // namespace
}  // namespace actions_test
}  // namespace ostrel::ui
