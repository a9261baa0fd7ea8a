// The second title's page loop: its fixed steps, the confirmation behind a dialog, the
// back corner, the page frame's fade and the menu blur.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ui_harness.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui::test {
namespace orvain_update_test {
namespace {

constexpr float kStep = OrvainUi::kStepMs;
constexpr uint32_t kQuickSlot = 120;

// The second title on one of its pages over the game screen.
struct OrvainPageFixture : UiFixture {
    explicit OrvainPageFixture(uint8_t page) : UiFixture(2) {
        ui->screen = Screen::Game{};
        ui->push_screen(Screen::OrvainUi{});
        ui->orvain->page = page;
    }
    void frame(float ms) { OrvainUi::update(*ui, *env.game, *env.renderer, ms); }
    // Steps run by the next frame, counted on the back corner's pressed look.
    int32_t steps_of(float ms) {
        ui->orvain->back_press_steps = 1000;
        frame(ms);
        return 1000 - ui->orvain->back_press_steps;
    }
    void show_frame() {
        ui->orvain->ui_fade_up = true;
        for (int i = 0; i < 30; ++i) frame(kStep);
        ASSERT_EQ(ui->orvain->ui_fade_state, 2);
    }
    // A short tap at a layout point: pressed over five steps, released in the sixth.
    void tap(Point2 at) {
        ui->touch.press(at);
        for (int i = 0; i < 5; ++i) frame(kStep);
        ui->touch.release_pending = 1;
        frame(kStep);
    }
};

TEST(OrvainUpdate, FrameTimesRunWholeStepsAndKeepTheRemainder) {
    OrvainPageFixture f(kOrvainMenuPage);
    OrvainUi& o = *f.ui->orvain;

    EXPECT_EQ(f.steps_of(10.0f), 0);
    EXPECT_EQ(f.steps_of(10.0f), 1);
    EXPECT_NEAR(o.step_accumulator, 3.333334f, 1e-4f);

    o.step_accumulator = 0;
    EXPECT_EQ(f.steps_of(100.0f), 6);
    EXPECT_GE(o.step_accumulator, 0.0f);
    EXPECT_LT(o.step_accumulator, 1e-4f);

    // Bad frame times add nothing, and the clock still runs after them.
    o.step_accumulator = 10.0f;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -5.0f, std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(f.steps_of(bad), 0) << bad;
        EXPECT_EQ(o.step_accumulator, 10.0f) << bad;
    }
    EXPECT_EQ(f.steps_of(10.0f), 1);
}

TEST(OrvainUpdate, AConfirmationWaitsForItsDialogThenPopsBeforeItsActionRuns) {
    struct Case {
        const char* name;
        int32_t answer;
        bool loads;
    };
    for (const Case& c : {Case{"accepted", 0, true}, Case{"declined", 1, false}}) {
        SCOPED_TRACE(c.name);
        OrvainPageFixture f(ConfirmAction::QuickLoad);
        Ui& ui = *f.ui;
        game::Game& game = *f.env.game;
        const uint32_t saved_scene = f.env.facts.control_flow_scene;
        const uint32_t other_scene = saved_scene == 0 ? 1 : 0;
        f.put_slot(kQuickSlot, 5);
        refresh_save_slot_list(ui, game);
        game.scene_index = other_scene;
        ui.orvain->pending_action = ConfirmAction{ConfirmAction::QuickLoad};
        ui.orvain->dialogs.dialog_active = 2;
        ui.orvain->dialogs.dialog_focus = c.answer;

        for (int i = 0; i < 10; ++i) f.frame(kStep);
        EXPECT_TRUE(ui.screen.is<Screen::OrvainUi>());
        EXPECT_EQ(ui.orvain->page, ConfirmAction::QuickLoad);
        EXPECT_EQ(game.scene_index, other_scene);

        // The dialog has closed with its answer: one step pops and, when accepted, loads
        // on the game screen it popped to.
        ui.orvain->dialogs.dialog_active = 0;
        EXPECT_EQ(f.steps_of(kStep), 1);
        EXPECT_TRUE(ui.screen.is<Screen::Game>());
        EXPECT_TRUE(ui.screen_stack.empty());
        EXPECT_EQ(ui.orvain->page, kOrvainNoPage);
        EXPECT_EQ(game.scene_index, c.loads ? saved_scene : other_scene);
    }
}

TEST(OrvainUpdate, TheBackCornerTakesAShortTapOnlyOnTheShownFrame) {
    struct Case {
        const char* name;
        Point2 at;
        bool frame_shown, dialog_up, tapped;
    };
    const Case cases[] = {
        {"in the corner", {600, 420}, true, false, true},
        {"left of the corner", {500, 420}, true, false, false},
        {"above the corner", {600, 395}, true, false, false},
        {"while the frame fades in", {600, 420}, false, false, false},
        {"under a dialog", {600, 420}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvainPageFixture f(kOrvainMenuPage);
        OrvainUi& o = *f.ui->orvain;
        if (c.frame_shown)
            f.show_frame();
        else
            o.ui_fade_up = true;
        o.dialogs.dialog_active = c.dialog_up ? 2 : 0;
        f.ui->pointing.layout = {c.at[0], c.at[1]};
        f.tap(c.at);
        EXPECT_EQ(o.back_tapped, c.tapped);
        EXPECT_EQ(o.back_press_steps, c.tapped ? 10 : 0);
        // The tapped pointer leaves the corner's row so that nothing below takes it too.
        EXPECT_EQ(f.ui->touch.position[1], c.tapped ? 398.0f : c.at[1]);
        EXPECT_EQ(f.ui->pointing.layout[1], c.tapped ? 398.0f : c.at[1]);
    }
}

TEST(OrvainUpdate, TheBackTapLastsUntilTheFrameHasFadedOut) {
    OrvainPageFixture f(kOrvainMenuPage);
    OrvainUi& o = *f.ui->orvain;
    f.show_frame();
    f.tap({600, 420});
    ASSERT_TRUE(o.back_tapped);
    o.ui_fade_up = false;
    int steps = 0;
    for (; steps < 40 && o.ui_alpha > 0.0f; ++steps) {
        EXPECT_TRUE(o.back_tapped) << steps;
        f.frame(kStep);
        if (o.ui_alpha > 0.0f) {
            EXPECT_EQ(o.ui_fade_state, 3);
        }
    }
    EXPECT_GE(steps, 25);  // 25 steps of 0.04, one more when f32 leaves a crumb
    EXPECT_LE(steps, 26);
    EXPECT_FALSE(o.back_tapped);
    EXPECT_EQ(o.ui_fade_state, 0);
}

TEST(OrvainUpdate, TheMenuBlurFollowsTheMenuAndTheBacklogAndGoesWithThePages) {
    struct Case {
        const char* name;
        uint8_t page, menu_state;
        float menu_alpha, backlog_alpha;
        uint32_t shown;
        float level;
    };
    const Case cases[] = {
        {"menu in its save sub-page", kOrvainMenuPage, 5, 0.3f, 0.0f, 1, 1.0f},
        {"menu back from a sub-page", kOrvainMenuPage, 9, 0.0f, 0.0f, 1, 1.0f},
        // The step fades the menu in by one before the blur follows it.
        {"menu fading in", kOrvainMenuPage, 2, 0.5f, 0.0f, 1, (0.5f + 0.083333f) * (0.5f + 0.083333f)},
        {"menu list", kOrvainMenuPage, 3, 0.5f, 0.0f, 1, 0.25f},
        {"menu gone", kOrvainMenuPage, 10, 0.0f, 0.0f, 0, 0.0f},
        // The backlog's step, too, raises its level by one before the blur follows it.
        {"backlog", kOrvainBacklogPage, 5, 0.3f, 0.75f, 1, 0.75f + 0.083333f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvainPageFixture f(c.page);
        OrvainUi& o = *f.ui->orvain;
        o.menu_state = c.menu_state;
        o.menu_alpha = c.menu_alpha;
        o.backlog_alpha = c.backlog_alpha;
        f.frame(kStep);
        EXPECT_EQ(f.env.game->menu_backdrop.shown, c.shown);
        EXPECT_FLOAT_EQ(f.env.game->menu_backdrop.alpha, c.level);
    }

    // Once the page is left the screens' update turns the blur off.
    OrvainPageFixture f(kOrvainMenuPage);
    f.ui->orvain->menu_state = 5;
    f.ui->update(*f.env.game, *f.env.renderer, kStep);
    ASSERT_EQ(f.env.game->menu_backdrop.shown, 1u);
    f.ui->orvain->page = kOrvainNoPage;
    f.ui->update(*f.env.game, *f.env.renderer, kStep);
    EXPECT_TRUE(f.ui->screen.is<Screen::Game>());
    EXPECT_EQ(f.env.game->menu_backdrop.shown, 0u);
    EXPECT_EQ(f.env.game->menu_backdrop.alpha, 0.0f);
}

TEST(OrvainUpdate, TheHelpBubblesFollowTheSetting) {
    OrvainPageFixture f(kOrvainMenuPage);
    for (bool on : {false, true, false}) {
        f.env.game->settings.flag13 = on;
        f.frame(1.0f);
        EXPECT_EQ(f.ui->orvain->objects.tips_enabled, on);
    }
}

TEST(OrvainUpdate, ReturningToTheTitleEndsTheUpdateWithAnEmptyStack) {
    OrvainPageFixture f(kOrvainCgPage);
    Ui& ui = *f.ui;
    ui.touch.buttons_pressed = ui.touch.buttons_pressed_or_repeated = kOrvainConfirm;
    OrvainUi::return_to_title(ui, *f.env.game, *f.env.renderer);
    EXPECT_TRUE(ui.screen.is<Screen::Title>());
    EXPECT_TRUE(ui.screen_stack.empty());
    EXPECT_EQ(ui.orvain->page, kOrvainNoPage);
    EXPECT_EQ(ui.touch.buttons_pressed | ui.touch.buttons_pressed_or_repeated, 0u);
    EXPECT_TRUE(ui.orvain->update_ended);
}

TEST(OrvainUpdate, ALanguageChangeDropsTheLoadedLines) {
    UiFixture f(2);
    Ui& ui = *f.ui;
    ui.orvain->tip_messages = {"tip"};
    ui.orvain->dialogs.system_messages = {"message"};
    const uint64_t other = ui.save_data.image.language_setting() == 0 ? 1 : 0;
    ui.language_change = {other, 0, other, LanguageChange::kRequested};
    for (int i = 0; i < 20; ++i) ui.update(*f.env.game, *f.env.renderer, kStep);
    ASSERT_EQ(f.env.game->assets->language, other);
    EXPECT_TRUE(ui.orvain->tip_messages.empty());
    EXPECT_TRUE(ui.orvain->dialogs.system_messages.empty());
}

}  // namespace
}  // namespace orvain_update_test
}  // namespace ostrel::ui::test
