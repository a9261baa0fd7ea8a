// The screens' frame: its step clock, the game's requests, the badge, the story's end,
// the fades and transitions, the intro, the language change and the completions.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decoded_sound.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/choice.hpp"
#include "game/model/teatime.hpp"
#include "sound/sound_system.hpp"
#include "savedata/layout.hpp"
#include "testing/sample_game.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/save_load/completion_focus.hpp"

namespace ostrel::ui {
namespace core_update_test {
namespace {

using test::UiFixture;

// Slightly less than a true sixtieth of a second, so time turned into frames falls a hair short of
// whole numbers; the frame counts below are therefore compared with a tolerance instead of
// exactly.
constexpr float kFrameMs = 16.666666f;

// Runs 60 Hz frames until `done` holds; the frames it took, or -1 after `limit`.
int frames_until(UiFixture& f, const std::function<bool()>& done, int limit = 2000) {
    // The update runs before the check, so at least one frame passes even when `done` already
    // holds, and the count includes the frame that made it true.
    for (int n = 1; n <= limit; ++n) {
        f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
        if (done()) return n;
    }
    // Callers that only need the condition to come true compare the result with 0, which turns a
    // timeout into a failure.
    return -1;
}

// Sets the screen directly instead of through `push_screen` or `pop_screen`, so no screen is left
// beneath the game for a later pop to return to.
void on_game(UiFixture& f) {
    f.ui->screen = Screen::Game{};
    f.ui->screen_stack.clear();
}

// 100 ms is six 60 Hz frames, yet the cooldown falls only from 20 to 16: four steps run, and the
// two frames beyond them are dropped, since the clock ends at 0 instead of carrying them into the
// next update.
TEST(UiUpdateClock, ALongFrameRunsFourStepsAndCarriesNothingOverTheCap) {
    UiFixture f;
    on_game(f);
    // Starts well above four, so a fifth or sixth step would show as a lower number and not be
    // hidden by a stop at zero.
    f.ui->save_data.cooldown = 20;
    f.ui->update(*f.env.game, *f.env.renderer, 100.0f);
    EXPECT_EQ(f.ui->save_data.cooldown, 16u);
    EXPECT_EQ(f.ui->update_state.step_clock, 0.0f);
    // Off the game and save screens the cooldown holds.
    f.ui->screen = Screen::Title{};
    f.ui->update(*f.env.game, *f.env.renderer, 100.0f);
    EXPECT_EQ(f.ui->save_data.cooldown, 16u);
}

// The choice and the screens work together through `phase`: the request opens the save screen and
// moves the phase to open, and the first update that finds the save screen gone moves it to
// closing. The open phase is what keeps the second update from pushing another screen.
TEST(UiGameRequests, AChoiceAsksForTheSaveScreenOnceAndClosesOnReturn) {
    UiFixture f;
    on_game(f);
    game::Game& g = *f.env.game;
    g.install_choice(game::ChoiceState::create("F100", game::ChoiceKind::SaveImages, std::vector<game::ChoiceOption>(2)));
    g.choice->phase = game::kChoiceSaveRequested;
    f.ui->update(g, *f.env.renderer, kFrameMs);
    ASSERT_TRUE(f.ui->screen.is<Screen::SaveLoad>());
    EXPECT_TRUE(f.ui->screen.get_if<Screen::SaveLoad>()->save);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(0));
    EXPECT_EQ(g.choice->phase, game::kChoiceSaveOpen);
    // The one entry is the game screen, kept beneath the save screen so that closing it leads back
    // to the story.
    EXPECT_EQ(f.ui->screen_stack.size(), 1u);
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(f.ui->screen_stack.size(), 1u) << "the screen opens once";
    // Closes the screen at once, with no fade, so the very next update is the one that must notice
    // the return.
    f.ui->pop_screen();
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(g.choice->phase, game::kChoiceClosing);
}

// The tea time leaves its request in the `outcome` byte and the update answers it. No snapshot or
// choice is set up here, so these cases cover the badge and cooldown without a slot being saved.
TEST(UiGameRequests, TeaTimeRequestsByByte) {
    struct Case {
        const char* name;
        uint8_t outcome;
        uint64_t badge;  // 0: hidden
        uint32_t cooldown;
    };
    const Case cases[] = {
        {"2 writes the file without a badge", 2, 0, 0},
        {"1 saves automatically with badge and cooldown", 1, 1, 180},
        {"an unknown byte counts as 1", 7, 1, 180},
        {"255 asks for nothing", 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        on_game(f);
        game::Game& g = *f.env.game;
        g.teatime = game::TeaTimeState{};
        g.teatime->outcome = c.outcome;
        f.ui->update(g, *f.env.renderer, kFrameMs);
        // 255 is the idle value. Putting it back spends the request; otherwise the next update
        // would answer the same byte again.
        EXPECT_EQ(g.teatime->outcome, 255);
        // The kind counts only while the badge is not hidden, so a kind left in a hidden badge
        // reads as 0 here.
        EXPECT_EQ(f.ui->save_data.status_badge.state == StatusBadge::kHidden ? 0 : f.ui->save_data.status_badge.kind,
                  c.badge);
        EXPECT_EQ(g.save_indicator_active, c.badge != 0);
        EXPECT_EQ(f.ui->save_data.cooldown, c.cooldown);
    }
}

// An automatic save writes a slot only for some choice kinds, and which slot depends on the title:
// 100 for variant 0, 122 for variant 2. The file itself is written in each of these cases, slot or
// not.
TEST(UiGameRequests, TeaTimeAutomaticSaveTakesItsTitlesSlotWhenTheGameCanSave) {
    struct Case {
        const char* name;
        unsigned variant;
        game::ChoiceKind mode;
        uint8_t outcome;
        int64_t slot;  // the slot written; -1: none
        bool badge;
    };
    const Case cases[] = {
        {"1 with mode 3 saves slot 100", 0, game::ChoiceKind::Panels, 1, 100, true},
        {"1 with mode 3 on the second title saves slot 122", 2, game::ChoiceKind::Panels, 1, 122, true},
        {"1 with mode 1 only writes the file", 0, game::ChoiceKind::Images, 1, -1, true},
        {"2 writes the file without slot or badge", 0, game::ChoiceKind::Panels, 2, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f(c.variant);
        on_game(f);
        game::Game& g = *f.env.game;
        // A snapshot of the scene the game is in, a choice on screen and a wait for that choice
        // together make up a state the game can save; the test above leaves all of these out.
        g.snapshot = game::GameSnapshot{};
        g.snapshot->scene_index = f.env.facts.control_flow_scene;
        g.scene_index = f.env.facts.control_flow_scene;
        g.install_choice(game::ChoiceState::create("F100", c.mode, std::vector<game::ChoiceOption>(2)));
        g.wait = game::WaitState::of(game::WaitKind::Choice);
        g.teatime = game::TeaTimeState{};
        g.teatime->outcome = c.outcome;
        // With any earlier file gone, its presence after the update proves that this update wrote
        // it. Removing a file that does not exist is no error.
        std::filesystem::remove(f.save_folder.save_path());
        f.ui->update(g, *f.env.renderer, kFrameMs);
        // Every request writes the file; only the title's own slot is taken.
        EXPECT_TRUE(std::filesystem::exists(f.save_folder.save_path()));
        // Both slots are checked in every case, so a save that lands in the other title's slot
        // fails as well. A `slot` of -1 equals neither number, which means both must stay empty.
        for (const int64_t slot : {int64_t(100), int64_t(122)})
            EXPECT_EQ(f.ui->save_data.image.slot_used(slot), slot == c.slot) << "slot " << slot;
        EXPECT_EQ(f.ui->save_data.status_badge.state != StatusBadge::kHidden, c.badge);
        // The cooldown goes with the badge and not with the slot: the case with mode 1 writes no
        // slot and still gets 180.
        EXPECT_EQ(f.ui->save_data.cooldown, c.badge ? 180u : 0u);
    }
}

// The same kind of exchange as the choice's, kept in `state`: 3 asks for the page, 4 means it is
// open, and the first update after it closes moves on to 5 and sets the outcome back to 255.
TEST(UiGameRequests, TeaTimeSavePageStepsThroughTheSecondTitlesPage) {
    UiFixture f(2);
    on_game(f);
    game::Game& g = *f.env.game;
    g.teatime = game::TeaTimeState{};
    g.teatime->outcome = 0;
    g.teatime->state = 3;
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_TRUE(f.ui->screen.is<Screen::OrvainUi>());
    ASSERT_EQ(f.ui->screen_stack.size(), 1u);
    EXPECT_TRUE(f.ui->screen_stack[0].is<Screen::Game>());
    EXPECT_EQ(f.ui->orvain->page, 15);
    EXPECT_EQ(g.teatime->state, 4);
    f.ui->pop_screen();
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(g.teatime->state, 5);
    EXPECT_EQ(g.teatime->outcome, 255);
}

// The badge moves from rising through its stay to falling and then hidden. `save_indicator_active`
// on the game mirrors it: up while the badge shows, down once it is hidden.
TEST(UiStatusBadge, RisesStaysAndFallsAndASkipCutsTheStay) {
    UiFixture f;
    f.ui->screen = Screen::Title{};
    game::Game& g = *f.env.game;
    f.ui->save_data.status_badge = {1, 0.0f, StatusBadge::kRising};
    const int falling = frames_until(f, [&] { return f.ui->save_data.status_badge.state == StatusBadge::kFalling; });
    EXPECT_NEAR(falling, 75, 1);
    EXPECT_TRUE(g.save_indicator_active);
    const int hidden = frames_until(f, [&] { return f.ui->save_data.status_badge.state == StatusBadge::kHidden; });
    // Counted from the frame in which the fall began, so the whole badge takes about 75 + 26 = 101
    // frames.
    EXPECT_NEAR(hidden, 26, 1);
    EXPECT_FALSE(g.save_indicator_active);

    // A skip while rising below 1 waits; at 1 or more it jumps to the stay's end.
    f.ui->save_data.status_badge = {1, 0.5f, StatusBadge::kRising};
    g.save_indicator_hurry = true;
    f.ui->update(g, *f.env.renderer, kFrameMs);
    // The request flag is taken down even though the badge, at 0.5, does not jump; the state check
    // below shows it still rising.
    EXPECT_FALSE(g.save_indicator_hurry);
    EXPECT_EQ(f.ui->save_data.status_badge.state, StatusBadge::kRising);
    f.ui->save_data.status_badge = {1, 1.0f, StatusBadge::kRising};
    g.save_indicator_hurry = true;
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(f.ui->save_data.status_badge.state, StatusBadge::kFalling);
}

// The end of the story only records what to do next and starts the title's exit fade; the action
// itself runs later, when the fade crosses `exit_threshold`.
TEST(UiStoryEnd, F024ChoosesTheActionAndF026TheSecondTitlesChapter) {
    for (const auto& [f024, code] : {std::pair{0, UiAction::ReturnToTitle}, std::pair{3, UiAction::ReturnAfterReplay}}) {
        UiFixture f;
        on_game(f);
        game::Game& g = *f.env.game;
        g.set_var("F024", f024);
        g.ended = true;
        f.ui->update(g, *f.env.renderer, kFrameMs);
        EXPECT_EQ(f.ui->title_exit_action.code, code);
        EXPECT_EQ(f.ui->title.exit_fade_step, 0.02f);
        EXPECT_EQ(f.ui->update_state.exit_threshold, 1.0f);
    }
    // Parts 1 and 73 are the outermost ones with a record of their own here; 0 and 74, one step
    // outside them, both fall back to the record of part 1.
    const std::pair<int32_t, std::array<uint8_t, 4>> chapters[] = {
        {1, {1, 0, 0, 0}}, {5, {1, 3, 1, 4}}, {31, {7, 3, 5, 8}}, {73, {20, 0, 0, 0}}, {0, {1, 0, 0, 0}}, {74, {1, 0, 0, 0}},
    };
    for (const auto& [part, record] : chapters) EXPECT_EQ(orvain_chapter_record(part), record) << part;
}

TEST(UiStoryEnd, TheExitFadeRunsThePendingActionOnceInTheCrossingFrame) {
    UiFixture f;
    on_game(f);
    game::Game& g = *f.env.game;
    g.ended = true;
    f.ui->update(g, *f.env.renderer, kFrameMs);
    // After the first update the action is merely pending. The count below starts from here, so it
    // measures the fade alone.
    ASSERT_EQ(f.ui->title_exit_action.code, UiAction::ReturnToTitle);
    // 0.02 per frame to 1.0: the title comes in the 50th frame, and the action is spent.
    const int n = frames_until(f, [&] { return f.ui->screen.is<Screen::Title>(); });
    EXPECT_NEAR(n, 50, 1);
    EXPECT_TRUE(f.ui->title_exit_action.is_none());
    EXPECT_FALSE(g.ended) << "the return to the title resets the game";
}

// The answer depends on the current screen, the stack beneath it and the fade, all set by hand
// with no frame run between. A menu counts only once its fade is above 0, and the flowchart leaves
// the window showing even with a menu below it.
TEST(UiMessageWindow, HidesUnderMenusButNotOnTheFlowchart) {
    struct Case {
        const char* name;
        Screen screen;
        std::vector<Screen> stack;
        float fade;
        bool hides;
    };
    const std::vector<Case> cases = {
        {"menu fading in", Screen::Menu{}, {Screen::Game{}}, 0.5f, true},
        {"menu at fade 0", Screen::Menu{}, {Screen::Game{}}, 0.0f, false},
        {"configuration", Screen::Config{}, {}, 1.0f, true},
        {"flowchart over a menu", Screen::Flowchart{}, {Screen::Game{}, Screen::Menu{}}, 1.0f, false},
        {"save over a menu", Screen::SaveLoad{}, {Screen::Game{}, Screen::Menu{}}, 1.0f, true},
        {"game", Screen::Game{}, {}, 1.0f, false},
    };
    for (const Case& c : cases) {
        UiFixture f;
        f.ui->screen = c.screen;
        f.ui->screen_stack = c.stack;
        f.ui->screen_fade = c.fade;
        EXPECT_EQ(f.ui->hides_message_window(), c.hides) << c.name;
    }
}

// Both directions use the same `screen_fade`, but leaving runs twice as fast as entering: about
// 1/42 a frame on the way in and 1/21 on the way out.
TEST(UiFades, SaveScreenFadesInOver42FramesAndOutOver21) {
    UiFixture f;
    on_game(f);
    f.ui->push_screen(Screen::SaveLoad{0, true});
    ASSERT_EQ(f.ui->screen_fade, 0.0f);
    EXPECT_NEAR(frames_until(f, [&] { return f.ui->screen_fade >= 1.0f; }), 42, 1);
    // Unlike `pop_screen`, this only starts the fade out; the screen beneath comes back when the
    // fade has run, which is why frames are counted up to the game screen.
    f.ui->leave_screen();
    EXPECT_NEAR(frames_until(f, [&] { return f.ui->is_on_game_screen(); }), 21, 1);
    // Movie play and screens outside the table take one frame (a 60 Hz frame is
    // 0.99999994 frames in 32-bit floats).
    f.ui->push_screen(Screen::MoviePlay{});
    f.ui->screen_fade = 0.0f;
    f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
    // One frame brings the fade to about 0.99999994, which an exact comparison with 1.0 would
    // reject.
    EXPECT_NEAR(f.ui->screen_fade, 1.0f, 1e-6f);
}

// The tab is recorded as the extras give way to the title, so the title can open its extras on the
// same row again: 0 for the gallery, 4 for the endings.
TEST(UiFades, LeavingTheExtrasForTheTitleRemembersTheirTab) {
    for (const auto& [extras, tab] : {std::pair{Screen{Screen::Gallery{}}, 0}, std::pair{Screen{Screen::Endings{}}, 4}}) {
        UiFixture f;
        f.ui->screen = Screen::Title{};
        f.ui->push_screen(extras);
        f.ui->leave_screen();
        ASSERT_GT(frames_until(f, [&] { return f.ui->screen.is<Screen::Title>(); }), 0);
        EXPECT_EQ(f.ui->replay_return_tab, tab);
        EXPECT_TRUE(f.ui->title.exit_fading);
    }
}

// `cursor_moved` takes the value of `screen_time` in the one frame where the fade reaches full.
// After that `screen_time` runs on and the mark stays behind.
TEST(UiFades, AnExtrasPageNotesWhenItHasComeFullyIntoView) {
    UiFixture f;
    f.ui->screen = Screen::Title{};
    f.ui->push_screen(Screen::Music{});
    // A value `screen_time` does not take here, so the equality below can hold only if the update
    // wrote the mark.
    f.ui->extras_clocks.cursor_moved = -1;
    ASSERT_GT(frames_until(f, [&] { return f.ui->screen_fade >= 1.0f; }), 1);
    EXPECT_GT(f.ui->update_state.screen_time, 0.0f);
    EXPECT_EQ(f.ui->extras_clocks.cursor_moved, f.ui->update_state.screen_time);
    f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
    EXPECT_LT(f.ui->extras_clocks.cursor_moved, f.ui->update_state.screen_time) << "only when it gets there";
}

// Coming back from the chart must rebuild what the gallery works out from its scroll position and
// restart its clocks. The test therefore plants stale values first and expects each to be
// replaced.
TEST(UiFades, AChartLeftForTheGalleryRestartsItsReturnRecordAndRows) {
    UiFixture f;
    f.ui->screen = Screen::Gallery{};
    f.ui->screen_stack = {Screen::Title{}};
    // The stacks are filled by hand here, so the focus stack gets one entry to match the one
    // screen beneath.
    f.ui->focus_stack.assign(1, {});
    f.ui->extras_screen->gallery.scroll = 300;  // rows 2 on
    // Deliberately out of step with the scroll of 300, which belongs to row 2; only a fresh
    // calculation on the return gives 2.
    f.ui->extras_screen->gallery.first_row = 0;
    f.ui->push_screen(Screen::Flowchart{true});
    f.ui->screen_fade = 1;
    // The condition holds at once, so exactly one frame runs with the chart fully shown. The clock
    // and timer are set after it, so that frame cannot be what clears them.
    frames_until(f, [] { return true; });
    f.ui->extras_clocks.cursor_moved = 5;
    f.ui->extras_screen->extras_frame.cg_return_timer = 1.5f;
    f.ui->leave_screen();
    ASSERT_GT(frames_until(f, [&] { return f.ui->screen.is<Screen::Gallery>(); }), 0);
    EXPECT_EQ(f.ui->extras_screen->extras_frame.cg_return_timer, 0.0f);
    EXPECT_EQ(f.ui->extras_screen->gallery.first_row, 2u);
    EXPECT_EQ(f.ui->extras_clocks.cursor_moved, 0.0f);
}

// The replay starts only when the extras have faded out, so a missing scene is discovered at the
// end of the fade. The way out is the title, with the replay state back at 0 so that nothing later
// takes a replay to be running.
TEST(UiFades, AFailedArchiveSceneLogsAndShowsTheTitle) {
    UiFixture f;
    f.ui->screen = Screen::Title{};
    f.ui->push_screen(Screen::Gallery{});
    // A replay asked for, in a game without the archive scene.
    std::ranges::replace(f.env.game->assets->exe_tables.scene_ids, ostrel::testing::kArchiveSceneId, 0);
    // Together with the state of 1 below, this is a replay asked for but not yet started.
    f.ui->replay_request.scene = 999999;
    f.ui->flow_replay_state = 1;
    f.ui->leave_screen();
    // Opened after `leave_screen`, so the warning must come from the frames of the fade and not
    // from the call that began it.
    log::ScopedCapture capture;
    ASSERT_GT(frames_until(f, [&] { return !f.ui->leaving; }), 0);
    EXPECT_TRUE(f.ui->screen.is<Screen::Title>());
    EXPECT_EQ(f.ui->flow_replay_state, 0u) << "no replay runs";
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "528_ARCHIVE missing"));
}

// A replay left by the menu's title item, its question answered Yes, is over once the
// title shows: the screens' replay state (which the engine frame hands the game as its
// replay flag) is down, and the extras open on the row the chart was opened from.
TEST(UiFades, TheMenusTitleItemEndsAFlowchartReplay) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& g = *f.env.game;
    // A chart with a single node, 5. Its bit is set as well, since the test opens the chart on
    // that node and starts the replay from it.
    g.assets->title_tables.flowchart.rows = {{1, {{5, 3, 605, 405, -1, -1, -1, -1, -1}}}};
    game::bitset_test_and_set(g.node_bits, 5);
    ui.screen = Screen::Title{};
    ui.push_screen(Screen::Gallery{});
    // The tab the chart was opened from. It has to survive the replay and the menu, because it
    // becomes `replay_return_tab` at the end.
    ui.extras_origin_tab = 0;
    open_flowchart(ui, g, true, 5);
    ui.select_flowchart_node(g, *f.env.renderer);
    ASSERT_GT(frames_until(f, [&] { return ui.is_on_game_screen(); }), 0) << "the replay started";
    ASSERT_EQ(ui.flow_replay_state, Ui::kFlowReplayRunning);
    g.set_var(game::var_names::kGalleryReplay, 1);  // as the replay's script sets it

    ui.push_screen(Screen::Menu{});
    // The title item only opens the confirmation; nothing about the replay ends until the Yes is
    // run below.
    ui.run_action(g, *f.env.renderer, UiAction::of(UiAction::TitleFromMenu));
    ASSERT_EQ(ui.screen, (Screen{ConfirmAction{ConfirmAction::ReturnToTitle}}));
    ui.pop_screen();  // the dialog closes before its answer runs
    ui.run_confirm_action(g, *f.env.renderer, ConfirmAction{ConfirmAction::ReturnToTitle});
    ASSERT_GT(frames_until(f, [&] { return ui.screen.is<Screen::Title>(); }), 0);
    // If this stayed at running, the game would go on being told that a replay is under way after
    // the player is back on the title.
    EXPECT_EQ(ui.flow_replay_state, 0u);
    EXPECT_EQ(ui.replay_return_tab, 0) << "the gallery, where the chart was opened";
}

// The request is answered after a wait of about 12 frames. With the chart unavailable it is
// dropped and a notice shown, and the menu stays current instead of leading to an empty chart.
TEST(UiFades, WithoutTheChartsBitsTheMenuShowsNotice1496) {
    UiFixture f;
    on_game(f);
    f.ui->push_screen(Screen::Menu{});
    f.ui->menu_flowchart_request = true;
    EXPECT_NEAR(frames_until(f, [&] { return !f.ui->menu_flowchart_request; }), 12, 1);
    EXPECT_TRUE(f.ui->screen.is<Screen::Menu>());
    EXPECT_EQ(f.ui->notice.message, 1496u);
    EXPECT_FALSE(f.ui->flowchart_available(*f.env.game, true));
}

// Yes does not act at once: the dialog stays the current screen while it closes, and its action
// starts as it goes. Skipping ahead is itself a delayed action, so what shows afterwards is that
// one has been started.
TEST(UiFades, ADialogAnsweredYesRunsItsActionWhenItsFifteenFramesEnd) {
    UiFixture f;
    on_game(f);
    f.ui->open_confirm(*f.env.game, ConfirmAction{ConfirmAction::SkipAhead});
    f.ui->run_action(*f.env.game, *f.env.renderer, UiAction::of(UiAction::Yes));
    EXPECT_NEAR(frames_until(f, [&] { return !f.ui->screen.is<Screen::Confirm>(); }), 15, 1);
    EXPECT_NE(f.ui->delayed_action.action, DelayedAction::kNone) << "the skip ahead started";
}

// The load is held back until its notice is fully visible. At 0.07 a frame the notice stands at
// 0.98 after 14 frames and passes 1 in the 15th, and that is the frame in which the load is taken.
TEST(UiDeferredLoad, WaitsUntilTheNoticeIsFullyShownThenClosesIt) {
    UiFixture f;
    on_game(f);
    f.ui->push_screen(Screen::Menu{});
    f.ui->push_screen(Screen::SaveLoad{0, false});
    // An endless duration keeps the notice from running out by itself, so its closing below can
    // only be the work of the load.
    f.ui->show_toast(*f.env.game, 184, std::numeric_limits<float>::infinity());
    f.ui->save_data.pending_load = 3;
    const int taken = frames_until(f, [&] { return !f.ui->save_data.pending_load; });
    EXPECT_NEAR(taken, 15, 1) << "0.07 per frame to full";
    EXPECT_TRUE(f.ui->notice.closing);
    EXPECT_FALSE(f.ui->update_state.loaded) << "the least load refuses; the screens stay";
}

// The page fades in over 40 frames, holds for 480 and fades out over 40, 560 in all; the tolerance
// of 3 allows one extra frame for each stretch.
TEST(UiIntro, CautionPageHoldsThenTheTitle) {
    UiFixture f;
    f.ui->screen = Screen::Intro{};
    f.ui->intro_state = 1;
    const int n = frames_until(f, [&] { return f.ui->screen.is<Screen::Title>(); });
    // Each 60 Hz frame counts 0.99999994 frames: a frame more per stretch.
    EXPECT_NEAR(n, 40 + 480 + 40, 3);
    EXPECT_EQ(f.ui->intro_state, Ui::kNoIntro);
}

// The intro states run in order: 2 leads in, 3 shows both pages, 4 fades into the game.
// `prologue_pending` stays up until the pages are over, so the prologue counts as seen only then.
TEST(UiIntro, ProloguePagesHoldAndTheSecondPageCarriesIntoTheFade) {
    UiFixture f;
    f.ui->screen = Screen::Title{};
    f.ui->prologue_pending = true;
    f.ui->intro_state = 2;
    EXPECT_NEAR(frames_until(f, [&] { return f.ui->intro_state == 3; }), 61, 1);
    // Two pages of 50 + 720 + 50 frames make 1640, which still fits under the default limit of
    // 2000. Much longer holds would need a larger limit, or the result would be -1.
    const int pages = frames_until(f, [&] { return f.ui->intro_state == 4; });
    EXPECT_NEAR(pages, 2 * (50 + 720 + 50), 8);
    EXPECT_FALSE(f.ui->prologue_pending);
    EXPECT_NEAR(f.ui->update_state.intro.alpha, 1.0f, 0.03f) << "w rose while the second page fell";
    EXPECT_NEAR(frames_until(f, [&] { return f.ui->is_on_game_screen(); }), 20, 2);
}

// The title's music starts in the frame the title becomes current: music 72 once the
// title has reached its last stage (G002 5, worked out anew as the title appears: a
// pending prologue starts it over), music 2 before; not while a load waits in the
// title's exit fade, and not again while the title stays.
TEST(UiIntro, TheTitleMusicStartsAsTheTitleAppears) {
    struct Case {
        const char* name;
        int32_t g002;
        bool prologue, load_waits;
        int32_t music;  // 0: none
    };
    const Case cases[] = {
        {"an early stage", 3, false, false, 2},
        {"the last stage", 5, false, false, 72},
        {"the last stage with the prologue pending", 5, true, false, 2},
        {"a load waiting in the exit fade", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        game::Game& g = *f.env.game;
        on_game(f);
        // One frame on the game screen first, so that the update sees the title as newly arrived;
        // the music starts on that change and not merely because the title is current.
        f.ui->update(g, *f.env.renderer, kFrameMs);
        g.set_var("G002", c.g002);
        f.ui->prologue_pending = c.prologue;
        if (c.load_waits) f.ui->title_exit_action = UiAction::with_u64(UiAction::LoadSlot, 3);
        f.ui->title.movie_started = true;
        f.ui->screen = Screen::Title{};
        // The sample has no stream of either number: asking for one is the warning that
        // it cannot play.
        const auto asked = [&](int32_t music) {
            // Runs one frame and returns two answers: whether this number was asked for, and
            // whether any was. The colon in the text keeps one number from matching the beginning
            // of a longer one, as 7 would match 72.
            log::ScopedCapture capture;
            f.ui->update(g, *f.env.renderer, kFrameMs);
            return std::pair(capture.capture().contains(log::Level::Warn, "MPLY " + std::to_string(music) + ": "),
                             capture.capture().contains(log::Level::Warn, "MPLY "));
        };
        // Both halves must agree. A wrong number would give false and true, and with no music
        // expected both must be false.
        EXPECT_EQ(asked(c.music), std::pair(c.music != 0, c.music != 0));
        EXPECT_EQ(asked(c.music).second, false) << "asked once, as the title appeared";
    }
}

// Once every ending has been seen the title shows its notice, once: it slides in over 30
// frames, holds 300 and fades out over 30; G069 records it, in the save file too, and
// a later visit of the title shows it no more. Off the title no notice shows.
TEST(UiIntro, TheAllEndingsNoticeShowsOnce) {
    UiFixture f;
    game::Game& g = *f.env.game;
    // A reference to the live state, so each check below reads what the latest update left,
    // including the notice put in by hand near the end.
    const EndingsNotice& notice = f.ui->update_state.endings_notice;
    f.ui->title.movie_started = true;
    f.ui->screen = Screen::Title{};
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(notice.state, 0) << "not every ending seen";

    // The notice asks for the full set of 576 bits, 0 to 575; a single one missing would keep it
    // away.
    for (uint64_t bit = 0; bit < 576; ++bit) game::bitset_test_and_set(g.ending_bits, bit);
    on_game(f);
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(notice.state, 0) << "off the title";
    f.ui->screen = Screen::Title{};
    f.ui->update(g, *f.env.renderer, kFrameMs);
    ASSERT_EQ(notice.state, 1);
    EXPECT_EQ(g.var("G069"), 1);
    const savedata::SaveImage saved = savedata::SaveImage::load();
    // The global variables are 16-bit values in a row, so G069 lies 2 * 69 = 138 bytes into them.
    // Reading a newly loaded image shows that the value was written out and not just set in
    // memory.
    EXPECT_EQ(saved.i16_at(saved.layout().global_vars_offset + 2 * 69), 1) << "G069 in the save file";

    EXPECT_NEAR(frames_until(f, [&] { return notice.phase == EndingsNotice::kHolding; }), 30, 1);
    EXPECT_EQ(notice.offset, 0.0f);
    EXPECT_NEAR(frames_until(f, [&] { return notice.phase == EndingsNotice::kFadingOut; }), 300, 1);
    EXPECT_NEAR(frames_until(f, [&] { return notice.state == 0; }), 30, 1);
    // Here -1 is the wanted result: 60 frames pass on the title without the notice coming back.
    EXPECT_EQ(frames_until(f, [&] { return notice.state != 0; }, 60), -1) << "shown once";

    // Leaving the title ends a notice that shows; coming back shows none.
    f.ui->update_state.endings_notice = {1, EndingsNotice::kHolding, 1.0f, 0.0f, 10.0f};
    on_game(f);
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(notice.state, 0);
    f.ui->screen = Screen::Title{};
    EXPECT_EQ(frames_until(f, [&] { return notice.state != 0; }, 60), -1);
}

// Asking for the language already in use has nothing to switch, so the change goes straight from
// requested to idle and leaves nothing pending.
TEST(UiLanguage, TheLanguageInUseEndsAtTheFirstStepWithoutACapture) {
    UiFixture f;
    f.ui->screen = Screen::Config{};
    const uint64_t language = f.ui->save_data.image.language_setting();
    f.ui->language_change = {language, 0, language, LanguageChange::kRequested};
    // About 33.5 ms, a little over two frames. An exact double would come out just under two in
    // 32-bit floats and could lose a step.
    f.ui->update(*f.env.game, *f.env.renderer, kFrameMs * 2.01f);
    EXPECT_EQ(f.ui->language_change.state, LanguageChange::kIdle);
    EXPECT_FALSE(f.ui->language_change.pending);
    EXPECT_EQ(f.env.game->capture.state, 2);
}

// For a save, the edge is 100 in the second argument: 99 gives page 1, while 100 gives page 0
// unless the third argument is true. For a delete, the first argument limits the result: with 3,
// tile 3 becomes 2; with 6, page 5 becomes 2; with 0, the page is 0.
TEST(UiCompletions, FocusRules) {
    EXPECT_EQ(save_completion_focus(10, 99, false).page, 1u);
    EXPECT_EQ(save_completion_focus(10, 100, false).page, 0u);
    EXPECT_EQ(save_completion_focus(10, 100, true).page, 1u);
    EXPECT_EQ(save_completion_focus(3, 1, false).tile, 1u);
    EXPECT_EQ(save_completion_focus(1, 1, false).tile, 0u);
    EXPECT_EQ(delete_completion_focus(3, {0, 3}).tile, 2u);
    EXPECT_EQ(delete_completion_focus(6, {5, 2}).page, 2u);
    EXPECT_EQ(delete_completion_focus(6, {1, 5}).tile, 0u);
    EXPECT_EQ(delete_completion_focus(0, {1, 2}).page, 0u);
}

// The first two cases separate two ways of counting. 95 manual slots plus the 12 automatic and
// quick ones make 107, which would look like a full set and give page 0; page 1 shows that only
// the 95 count.
TEST(UiCompletions, TheSaveCompletionsPageRuleCountsTheManualSlotsOfTheOrder) {
    struct Case {
        const char* name;
        int64_t manual;       // slots 0.. used
        bool automatic_used;  // the automatic slots 100..109 and the quick slots too
        uint64_t page, tile;
    };
    const Case cases[] = {
        {"95 manual, the automatic and quick slots beside them", 95, true, 1, 0},
        {"95 manual alone", 95, false, 1, 0},
        {"all 100 manual", 100, true, 0, 0},
        {"three manual", 3, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        for (int64_t n = 0; n < c.manual; ++n) f.put_slot(n, 100 + n);
        if (c.automatic_used)
            for (int64_t n : {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 138, 139}) f.put_slot(n, 50);
        // The slots were put in behind the screen's back, so the ordered list has to be rebuilt
        // before the completion reads it.
        refresh_save_slot_list(*f.ui, *f.env.game);
        f.ui->screen = Screen::Game{};
        f.ui->push_screen(Screen::SaveLoad{0, true});
        // The completion is placed so near its end that the single update below finishes it; its
        // focus rule runs in that same frame.
        f.ui->save_data.completion = {true, 70.5f};
        f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
        ASSERT_FALSE(f.ui->save_data.completion.active);
        EXPECT_EQ(f.ui->screen, Screen(Screen::SaveLoad{c.page, true}));
        EXPECT_EQ(f.ui->focus, SavedFocus::at(c.tile));
    }
}

// The delete's closing work runs for about 17 frames, and only at its end does the notice appear,
// with a duration of 300.
TEST(UiCompletions, TheDeleteCompletionShowsItsNoticeFor300Frames) {
    UiFixture f;
    f.ui->screen = Screen::SaveLoad{0, false};
    f.ui->delete_completion = true;
    EXPECT_NEAR(frames_until(f, [&] { return !f.ui->delete_completion; }), 17, 1);
    EXPECT_EQ(f.ui->notice.message, 1498u);
    EXPECT_EQ(f.ui->notice.duration, 300.0f);
}

// The configuration marks the sounds it started itself. The update stops those once the
// configuration is neither the current screen nor on the stack, and uses the marks to leave other
// sounds alone.
TEST(UiUpdateClock, TheConfigurationsTestSoundsStopOnceItIsNeitherShownNorBelow) {
    UiFixture f;
    sound::SoundSystem& s = *f.env.game->sound;
    const auto sound = [] {
        auto d = std::make_shared<audio::DecodedSound>();
        // 48000 frames at a rate of 48000 make one second, far longer than the few frames this
        // test runs, so a sound that is gone was stopped and did not simply finish.
        d->frames.resize(48000);
        d->rate = 48000;
        return std::shared_ptr<const audio::DecodedSound>(std::move(d));
    };
    const auto start_tests = [&] {
        s.play_se(3, "se_test", sound(), false, 1.0f, 0.0, 0.0f);
        s.play_test_voice(sound(), 1.0f);
        // The 3 is the channel `play_se` was given above, which lets the update find the right
        // effect to stop.
        f.ui->config_screen->se_test_mark = {1, 3};
        f.ui->config_screen->voice_test_mark = 2;
    };
    start_tests();
    f.ui->screen = Screen::Config{};
    f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
    EXPECT_TRUE(s.se_channel_present(3));
    EXPECT_TRUE(s.test_voice.has_value());
    // A confirmation over the configuration keeps them too.
    f.ui->push_screen(Screen::Confirm{ConfirmAction{}});
    f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
    EXPECT_TRUE(s.test_voice.has_value());

    on_game(f);
    f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
    EXPECT_FALSE(s.se_channel_present(3));
    EXPECT_FALSE(s.test_voice.has_value());
    // The marks go with the sounds. If they stayed, the test voice started below would be taken
    // for the configuration's own and stopped too.
    EXPECT_EQ(f.ui->config_screen->se_test_mark, SeTestMark{});
    EXPECT_FALSE(f.ui->config_screen->voice_test_mark);

    // A test voice the configuration did not mark is not its own: it plays on.
    s.play_test_voice(sound(), 1.0f);
    f.ui->update(*f.env.game, *f.env.renderer, kFrameMs);
    EXPECT_TRUE(s.test_voice.has_value());
}

// A page request does not switch pages at once: the old page fades out first, about 20 frames, and
// then the focus goes to the control last used on the new page, or to the page's tab if there is
// none.
TEST(UiConfigPage, APageChangeWaitsOutTheFadeAndReturnsToTheRememberedControl) {
    UiFixture f;
    game::Game& g = *f.env.game;
    f.ui->config_screen->open_config_screen(*f.ui, g);
    ASSERT_EQ(f.ui->config_screen->config_paging.page, 0u);
    EXPECT_NEAR(frames_until(f, [&] { return f.ui->config_screen->config_paging.page_fade[0] >= 1.0f; }), 20, 1);
    // Lets the opening finish, so that the focus set below is noted as a normal one on a settled
    // page.
    frames_until(f, [&] { return !f.ui->is_input_blocked(); });
    const ConfigNavGrid grid = f.ui->config_screen->config_nav_grid(f.ui->config_screen->config_layout(0.0f));
    ASSERT_GE(grid.size(), 2u);
    f.ui->focus = SavedFocus::at(grid[1].back());
    f.ui->update(g, *f.env.renderer, kFrameMs);
    // The focus is remembered as a place in the grid, row 1 and its last column, and not as a
    // control number. It is noted by the update itself, so a frame must run between moving the
    // focus and leaving the page.
    EXPECT_EQ(f.ui->config_screen->config_paging.remembered[0], (ConfigGridSpot{1, grid[1].size() - 1}));

    f.ui->config_screen->config_page_request = 2;
    EXPECT_NEAR(frames_until(f, [&] { return f.ui->config_screen->config_paging.page == 2; }), 20, 1);
    EXPECT_FALSE(f.ui->config_screen->config_page_request);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(2)) << "no control remembered: the page's tab";

    f.ui->config_screen->config_page_request = 0;
    frames_until(f, [&] { return f.ui->config_screen->config_paging.page == 0; });
    EXPECT_EQ(f.ui->focus, SavedFocus::at(grid[1].back()));
}

// Each preview line follows its own speed setting: one below 1 shows the line whole at once,
// otherwise the position grows by the frame's time divided by the speed, here 16.667 / 20 = 0.83.
// A finished line waits, then starts over.
TEST(UiConfigPage, TheSpeedPreviewRevealsByTheSpeedAndRestartsAfterTheWait) {
    UiFixture f;
    game::Game& g = *f.env.game;
    f.ui->config_screen->open_config_screen(*f.ui, g);
    g.settings.time_c = 1000.0f;  // 60 frames' wait
    g.settings.value_a = 0.5f;    // below 1: the whole line at once
    g.settings.value_b = 20.0f;   // 0.83 units a frame
    f.ui->update(g, *f.env.renderer, kFrameMs);
    const auto& lines = f.ui->config_screen->text_speed_preview.lines;
    EXPECT_EQ(lines[0].position, TextSpeedPreview::kLineEnd);
    EXPECT_EQ(lines[0].trailing, TextSpeedPreview::kLineEnd);
    EXPECT_NEAR(lines[1].position, 16.667f / 20.0f, 1e-3f);
    // The first update above already finished the line and began its wait of 1000 ms, so about 60
    // more frames bring it to 0.
    const int restart = frames_until(f, [&] { return lines[0].wait == 0.0f; });
    EXPECT_NEAR(restart, 60, 1);
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(lines[0].position, TextSpeedPreview::kLineEnd) << "it shows whole again at once";
    // Off the message-speed page nothing moves.
    f.ui->config_screen->config_paging.page = 1;
    // A copy, whereas `lines` above refers to the live preview; comparing through that reference
    // would compare the preview with itself.
    const TextSpeedPreview before = f.ui->config_screen->text_speed_preview;
    f.ui->update(g, *f.env.renderer, kFrameMs);
    EXPECT_EQ(f.ui->config_screen->text_speed_preview.lines, before.lines);
}

// A queued voice is merely pending in its slot until it starts. The empty sound is enough, because
// it is dropped before anything would play.
TEST(GameSound, CancelPendingSoundDropsQueuedVoicesOnly) {
    UiFixture f;
    sound::SoundSystem& s = *f.env.game->sound;
    s.queue_voice(std::make_shared<const audio::DecodedSound>(), false, 1.0f);
    ASSERT_TRUE(s.voice_slots[s.current_voice_slot].pending);
    f.env.game->cancel_pending_sound();
    EXPECT_FALSE(s.voice_slots[s.current_voice_slot].pending);
    EXPECT_FALSE(s.voice_slots[s.current_voice_slot].active);
}

}  // namespace
}  // namespace core_update_test
}  // namespace ostrel::ui

namespace ostrel::ui {
namespace {

// The same jump, already due, is set up twice. On the game screen it fires within the frames
// allowed; under the menu it must still be pending after all 200 of them.
TEST(UiEngineFrame, TheTimedJumpFiresWhileTheStoryShowsAndWaitsUnderAMenu) {
    for (const bool menu : {false, true}) {
        SCOPED_TRACE(menu ? "under the menu" : "on the game screen");
        test::EngineStart start;
        start.variant = 2;
        start.start_scene = "TEA";
        test::EngineHarness e(start);
        ASSERT_TRUE(e.start());
        ASSERT_TRUE(e.frame());
        game::Game& g = e.game();
        e.ui().screen = Screen::Game{};
        e.ui().screen_stack.clear();
        if (menu) e.ui().push_screen(Screen::Menu{});
        g.clicked_since_jump = true;  // an earlier click, forgotten only off the story
        // The jump leads to where the script already stands, so firing it needs no other valid
        // place in the scene.
        const uint64_t target = g.pc;
        g.pending_jump = target;
        g.pending_jump_arg = 1;
        g.pending_jump_frames = 0;
        // A wait far longer than the test keeps the script where it is, so the pending jump is the
        // one thing that can move it.
        g.wait = game::WaitState::time(1.0e9f, false);
        // On the story the frames do not forget the click, so the test clears it itself. Under the
        // menu it stays set, and the last check shows that the frames there cleared it.
        if (!menu) g.clicked_since_jump = false;
        // Stops as soon as the jump fires, so the case on the game screen usually needs far fewer
        // frames than the menu case, which runs them all.
        for (int i = 0; i < 200 && g.pending_jump; ++i) ASSERT_TRUE(e.frame());
        EXPECT_EQ(g.pending_jump.has_value(), menu);
        if (menu) {
            EXPECT_FALSE(g.clicked_since_jump);
        }
    }
}

}  // namespace
}  // namespace ostrel::ui
