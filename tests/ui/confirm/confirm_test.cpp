/*
 * Checks what happens after the player answers yes to a confirmation, and the endings list that
 * replays start from and return to. The answer is run directly on a prepared Ui, and the tests
 * compare the requests, panel state and replay fields it leaves. Several answers only record work
 * for later updates, such as a pending load, a delayed rewind or a fade before quitting, so the
 * tests check the request and not its outcome.
 */
#include <gtest/gtest.h>

#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings.hpp"

namespace ostrel::ui {
namespace {

using test::UiFixture;

void run_yes(UiFixture& f, ConfirmAction question) {
    // No dialog is opened or closed here, so a test that did open one has to pop it first.
    f.ui->run_confirm_action(*f.env.game, *f.env.renderer, question);
}

TEST(UiConfirm, QuickLoadWithAnEmptySlotStillClosesThePanel) {
    UiFixture f;
    f.ui->screen = Screen::Game{};
    f.ui->mode_panel_state = 1;
    f.ui->input.pointer = {900, 40};
    f.ui->pointing.layout = {300, 17};
    f.ui->panel_hover = 2;
    f.ui->panel_cursor = 5;
    ASSERT_FALSE(f.ui->save_data.image.slot_used(139));
    run_yes(f, ConfirmAction{ConfirmAction::QuickLoad});
    EXPECT_TRUE(f.ui->is_on_game_screen());
    EXPECT_EQ(f.ui->mode_panel_state, 3u);
    EXPECT_FALSE(f.ui->panel_hover);
    EXPECT_FALSE(f.ui->panel_cursor);
    // The layout pointer moves to the centre of the 640x448 layout; the canvas pointer stays.
    EXPECT_EQ(f.ui->pointing.layout, (Point2{320.0f, 224.0f}));
    EXPECT_EQ(f.ui->input.pointer, (std::array<float, 2>{900.0f, 40.0f}));
}

TEST(UiConfirm, RewindNeedsMoreThanOnePointWhileAChoiceIsPending) {
    struct Case {
        size_t points;
        bool choice;
        bool delayed;
    };
    // A pending choice raises the minimum from one history point to two. A refused rewind leaves
    // the panel in state 2 and schedules nothing; an accepted one sets a countdown of 20 and moves
    // the panel to state 3.
    for (const Case c : {Case{1, true, false}, Case{1, false, true}, Case{2, true, true}, Case{0, false, false}}) {
        UiFixture f;
        f.ui->screen = Screen::Game{};
        f.ui->mode_panel_state = 2;
        f.env.game->history.assign(c.points, game::HistoryPoint{});
        if (c.choice) f.env.game->choice.emplace();
        run_yes(f, ConfirmAction{ConfirmAction::Rewind});
        SCOPED_TRACE(::testing::Message() << c.points << " points, choice " << c.choice);
        if (c.delayed) {
            EXPECT_EQ(f.ui->delayed_action.action, DelayedAction::kRewind);
            EXPECT_EQ(f.ui->delayed_action.countdown, 20);
            EXPECT_EQ(f.ui->mode_panel_state, 3u);
        } else {
            EXPECT_EQ(f.ui->delayed_action.action, DelayedAction::kNone);
            EXPECT_EQ(f.ui->mode_panel_state, 2u);
        }
    }
}

TEST(UiConfirm, AnEndingReplayReturnsToTheEndingsWithItFocused) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    game::bitset_test_and_set(game.ending_bits, 316);  // ending 5
    ui.screen = Screen::Endings{};
    ui.screen_stack = {Screen::Title{}};

    ui.run_action(game, *f.env.renderer, UiAction::with_u64(UiAction::Ending, 5));
    ASSERT_EQ(ui.screen, (Screen{ConfirmAction{ConfirmAction::ReplayEnding, 5}}));
    EXPECT_EQ(ui.endings_focus_action, UiAction::with_u64(UiAction::Ending, 5));
    // The update closes the dialog before it runs the answer.
    ui.pop_screen();
    run_yes(f, ConfirmAction{ConfirmAction::ReplayEnding, 5});
    EXPECT_EQ(ui.replay_return_tab, 4);
    EXPECT_EQ(ui.replay_return_id, 1002);
    EXPECT_EQ(ui.replay_request.scene, 1002);
    EXPECT_EQ(ui.flow_replay_state, 1u);
    EXPECT_TRUE(ui.leaving);
    EXPECT_FALSE(ui.embers.rising);

    // The replay ends: back on the endings list, row 5 focused.
    ui.run_action(game, *f.env.renderer, UiAction::of(UiAction::ReturnAfterReplay));
    EXPECT_TRUE(ui.screen.is<Screen::Endings>());
    EXPECT_EQ(ui.focus, SavedFocus::at(5));
    EXPECT_FALSE(ui.extras_tab_mode);
    EXPECT_EQ(ui.extras_tab, 4u);
    EXPECT_EQ(ui.replay_return_tab, -1);
    EXPECT_EQ(ui.replay_return_id, 1002);
}

TEST(UiConfirm, ReturningToTheTitleDuringAFlowchartReplayKeepsTheSavedRow) {
    UiFixture f;
    Ui& ui = *f.ui;
    f.env.game->set_var(game::var_names::kGalleryReplay, 1);
    ui.screen = Screen::Game{};
    // The saved tab must replace the return tab and then be emptied, so 2 and 1 become 1 and -1.
    ui.replay_return_tab = 2;
    ui.replay_saved_tab = 1;
    run_yes(f, ConfirmAction{ConfirmAction::ReturnToTitle});
    EXPECT_EQ(f.env.game->var(game::var_names::kGalleryReplay), 0);
    EXPECT_EQ(ui.replay_return_tab, 1);
    EXPECT_EQ(ui.replay_saved_tab, -1);
    // The way out to the title starts: the screen fades, then the game quits.
    EXPECT_TRUE(ui.update_state.quit_after_fade);
    EXPECT_TRUE(ui.leaving);
}

TEST(UiConfirm, LoadingASlotWaitsForTheUpdate) {
    UiFixture f;
    f.ui->screen = Screen::Title{};
    run_yes(f, ConfirmAction{ConfirmAction::LoadSlot, 12});
    // The answer only notes the slot and shows a notice.
    EXPECT_EQ(f.ui->save_data.pending_load, 12u);
    EXPECT_EQ(f.ui->notice.message, 184u);
}

TEST(UiConfirm, EndingsTableAndSeenEndings) {
    EXPECT_EQ(ending_row(0).scene, 1011);
    EXPECT_EQ(ending_row(0).message, 1482u);
    EXPECT_EQ(ending_row(24).scene, 1024);
    EXPECT_EQ(ending_row(24).message, 1495u);
    EXPECT_EQ(ending_row_of_scene(1000), 3u);
    EXPECT_EQ(ending_row_of_scene(999), std::nullopt);

    UiFixture f;
    game::Game& game = *f.env.game;
    game.ending_bits.clear();
    // Ending 16 counts with either of its bits.
    for (uint64_t bit : {257u, 250u}) {
        // Cleared on each pass so that either bit is tested alone.
        game.ending_bits.clear();
        game::bitset_test_and_set(game.ending_bits, bit);
        EXPECT_TRUE(ending_seen(game, 16)) << bit;
        EXPECT_FALSE(ending_seen(game, 15));
    }
    // One bit for each of endings 0 to 23, in order. Ending 24 has none here: it counts as seen
    // once the others all are.
    const uint64_t bits[] = {14,  300, 309, 187, 31,  316, 317, 92,  94,  138, 151, 319,
                             170, 171, 190, 321, 257, 328, 283, 285, 288, 291, 304, 308};
    game.ending_bits.clear();
    for (uint64_t b : bits) game::bitset_test_and_set(game.ending_bits, b);
    EXPECT_TRUE(all_endings_seen(game));
    EXPECT_TRUE(ending_seen(game, 24));

    // The endings list: 24 rows whatever was seen, the all-endings row once all were,
    // then the tab column.
    f.ui->screen = Screen::Endings{};
    // 24 rows, the all-endings row and 6 tabs make 31. Without that row there are 30, and index 24
    // becomes the first tab.
    auto targets = hit_targets(*f.ui, game);
    ASSERT_EQ(targets.size(), 31u);
    EXPECT_EQ(targets[24].action, UiAction::with_u64(UiAction::Ending, 24));
    EXPECT_EQ(targets[3].x, 384.0f);
    EXPECT_EQ(targets[23].y, 680.0f + 96.0f * 2);
    game.ending_bits.clear();
    game::bitset_test_and_set(game.ending_bits, 300);  // ending 1 only
    targets = hit_targets(*f.ui, game);
    ASSERT_EQ(targets.size(), 30u);
    // An unseen ending keeps its target with a width of 0, so index and ending number stay equal.
    EXPECT_EQ(targets[0].width, 0.0f);
    EXPECT_EQ(targets[1].x, 1200.0f);
    EXPECT_EQ(targets[1].width, 112.0f);
    EXPECT_EQ(targets[24].action, UiAction::of(UiAction::OpenGallery));
}

}  // namespace
}  // namespace ostrel::ui
