// The skip, rewind and auto controller: the message-area drag, the held panel buttons,
// R2 and L2, the skip latch, the held rewind and its gate, the delayed panel action, the
// bottom band that hides the window, and the tea-time left by a rewind.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.hpp"
#include "sound/sound_system.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace skip_rewind_test {
namespace {

using test::UiFixture;

// A shade over 1/60 s: 16.666666 ms is 0.99999994 frames, and the float clocks would reach
// each whole frame one frame late.
constexpr float kFrameMs = 16.667f;
// Stands in for a pointer coordinate and for a frame length, the two float inputs the tests feed
// with values that are not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The game screen of a script of four message lines, with nothing pressed.
struct ControllerFixture : UiFixture {
    // The Halt wait replaces whatever loading the script left, so a test starts with no click
    // wait, and the screen must be Game because the held rewind is refused elsewhere, as the Menu
    // case below shows.
    explicit ControllerFixture(unsigned variant = 0) : UiFixture(variant) {
        testing::SceneScriptWriter w;
        w.message("001", "first").message("002", "second").message("003", "third").message("004", "fourth");
        env.load_script(w);
        env.game->wait = game::WaitState::of(game::WaitKind::Halt);
        ui->screen = Screen::Game{};
    }
    // Runs the controller alone; the script is not stepped between frames. A test that needs the
    // game back at a click wait, a choice or a queued request has to set that up itself.
    void frame(float ms = kFrameMs) { ui->update_mode_panel(*env.game, *env.renderer, ms); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // A press at `at` held with the pointer at `now` (layout units).
    void hold(Point2 at, Point2 now) {
        // Writes the held state directly, with no press event. The drag length comes from the
        // distance between the press point and the current pointer, so the two may be set
        // independently.
        ui->input.pointer_down = true;
        ui->pointing.press_point = at;
        ui->pointing.layout = now;
    }
    // The pointer stays where the drag left it; the press ends because both the down flag and the
    // press point are cleared.
    void release() {
        ui->input.pointer_down = false;
        ui->pointing.press_point.reset();
    }
    // Three message lines in the backlog: two steps back to take.
    void fill_backlog() {
        // Three entries give two steps because the oldest has nothing before it to go back to. The
        // snapshots differ in the position passed in, and the rest of their state is the game's at
        // the time of the call.
        for (uint64_t pc : {0, 2, 3}) {
            game::GameSnapshot s = env.game->capture_snapshot(pc, {});
            env.game->push_backlog_entry(std::move(s), {env.game->scene_index, pc, 1}, false, game::kBacklogMessage);
        }
    }
    // The panel shown and fully slid in, its pad cursor on `button` with confirm held.
    void hold_panel_button(uint64_t button) {
        // State 2 with progress 1 skips the slide, so a button answers on the first frame. State 2
        // alone also blocks the L2 rewind, which is why the button tests and the L2 tests set up
        // different panels.
        ui->mode_panel_state = 2;
        ui->mode_panel_progress = 1;
        ui->panel_cursor = button;
        ui->input.confirm_held = true;
    }
};

// Runs one frame per case. The skip flag has to be checked beside the step count: a drag of 44 and
// one of 45 both give one step a frame, and the flag alone tells speed 0 from speed 1.
TEST(SkipRewind, AMessageAreaDragForwardsOrRewindsByItsLength) {
    struct Case {
        const char* name;
        Point2 press;
        float dx;
        bool hidden;
        bool active;
        bool skip;
        int32_t steps;
        int32_t rewind;
    };
    // The speeds fit (length - 40) / 5, cut to a whole number: 44 gives 0.8, so 0; 45 gives 1; 260
    // gives 44; and 100 leftward gives 12. Lengths past 260 count as 260, so 400 also ends at 44.
    const Case cases[] = {
        {"+44 is active at speed 0", {200, 200}, 44, false, true, false, 1, 0},
        {"+45 is speed 1", {200, 200}, 45, false, true, true, 1, 0},
        {"+260 is speed 44", {200, 200}, 260, false, true, true, 44, 0},
        {"+400 is clamped to 260", {200, 200}, 400, false, true, true, 44, 0},
        {"-100 rewinds at 12", {200, 200}, -100, false, true, false, 12, 12},
        {"-100 does not rewind while the window is hidden", {200, 200}, -100, true, true, false, 1, 0},
        {"a NaN pointer drags nowhere", {200, 200}, kNaN, false, true, false, 1, 0},
        {"a press left of the message area", {120, 200}, 100, false, false, false, 1, 0},
        {"a press below the message area", {200, 384}, 100, false, false, false, 1, 0},
        {"a huge press point", {1e30f, 200}, 100, false, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.ui->window_hidden = c.hidden;
        // The drag is purely horizontal. For the huge press point the 100 is lost in float
        // rounding and pointer and press coincide; that row is about the press lying outside the
        // message area. The NaN row keeps a valid press, so the drag is active but has no length.
        f.hold(c.press, {c.press[0] + c.dx, c.press[1]});
        f.frame();
        const game::Game& g = *f.env.game;
        // One frame is enough to tell, since an active drag raises the alpha from 0 on its first
        // frame.
        EXPECT_EQ(f.ui->mode_panel->drag_alpha > 0, c.active);
        EXPECT_EQ(g.skip, c.skip);
        EXPECT_EQ(g.steps_per_frame, c.steps);
        EXPECT_EQ(f.ui->mode_panel->rewind_speed, c.rewind);
        EXPECT_EQ(f.ui->mode_panel->indicator_alpha > 0, c.active) << "a drag shows the indicator";
        // The mode names the source of a rewind and has meaning here only when one runs; 2 is the
        // drag, 1 the panel button and 0 L2, as the gate test below uses them.
        if (c.rewind != 0) {
            EXPECT_EQ(f.ui->mode_panel->rewind_mode, 2);
        }
        // A NaN pointer must not be stored as the drag length, because the overlay builds the
        // bar's corners from that field.
        EXPECT_TRUE(std::isfinite(f.ui->mode_panel->drag_dx));
    }
}

TEST(SkipRewind, TheDragBarFadesInAndOutAtThreeHundredthsAFrame) {
    ControllerFixture f;
    f.hold({200, 200}, {300, 200});
    f.frames(10);
    // Ten frames of 0.03 make 0.3, and the four released frames below take 0.12 off again, leaving
    // 0.18. The tolerance covers a frame length slightly above one frame.
    EXPECT_NEAR(f.ui->mode_panel->drag_alpha, 0.3f, 1e-5f);
    EXPECT_EQ(f.ui->mode_panel->drag_origin, (Point2{200, 200}));
    EXPECT_FLOAT_EQ(f.ui->mode_panel->drag_dx, 100);
    f.release();
    f.frames(4);
    EXPECT_NEAR(f.ui->mode_panel->drag_alpha, 0.18f, 1e-5f);
    EXPECT_EQ(f.env.game->steps_per_frame, 1) << "the release ends the fast-forward";
    EXPECT_FALSE(f.env.game->skip);
}

TEST(SkipRewind, HoldingPanelButtonOneRampsTheRewind) {
    struct Case {
        int held;  // frames before the one measured
        int32_t speed;
    };
    // The expected speeds fit 0.64 for each frame past the eighth, cut to a whole number and never
    // below 1: 20 frames give 12 * 0.64 = 7.68, so 7; 60 give 33.28, so 33; 108 give exactly 64.
    // The rows at 7 and 8 pin the flat start.
    for (const Case c : {Case{0, 1}, Case{7, 1}, Case{8, 1}, Case{20, 7}, Case{60, 33}, Case{106, 62}, Case{108, 64}}) {
        SCOPED_TRACE(::testing::Message() << "held " << c.held << " frames");
        ControllerFixture f;
        f.hold_panel_button(1);
        // One more frame than the count, because the measured frame is itself a held one: a count
        // of 0 is the first frame of the press.
        f.frames(c.held + 1);
        EXPECT_EQ(f.ui->mode_panel->rewind_speed, c.speed);
        EXPECT_EQ(f.ui->mode_panel->rewind_mode, 1);
        EXPECT_EQ(f.env.game->steps_per_frame, c.speed);
        // The flash is indexed by button number and still reads 10 after more than a hundred
        // frames, so it is renewed while the button is held and does not decay.
        EXPECT_FLOAT_EQ(f.ui->mode_panel->panel_flash[1], 10);
        EXPECT_EQ(f.ui->mode_panel->indicator_kind, 2u);
    }
    // Let go and held again, the ramp starts over.
    ControllerFixture f;
    // 61 frames reach the row of 60 held frames above, a speed of 33. A single released frame is
    // enough to drop the speed to 0, and the next press begins at 1 again.
    f.hold_panel_button(1);
    f.frames(61);
    f.ui->input.confirm_held = false;
    f.frame();
    EXPECT_EQ(f.ui->mode_panel->rewind_speed, 0);
    EXPECT_EQ(f.env.game->steps_per_frame, 1);
    f.ui->input.confirm_held = true;
    f.frame();
    EXPECT_EQ(f.ui->mode_panel->rewind_speed, 1);
}

// Compares the held forward sources after one frame, then lets all of them go. R2 and panel button
// 3 give 64 steps at once, with no ramp like that of the rewind button.
TEST(SkipRewind, ForwardSourcesAndTheirSpeeds) {
    struct Case {
        const char* name;
        bool r2;
        std::optional<float> drag;
        bool locked;
        bool panel_button;
        int32_t steps;
    };
    // The R2 and drag row tells the winner by the number: a drag of 100 alone would give 12 steps.
    // With the panel locked R2 still skips, at half speed.
    const Case cases[] = {
        {"R2", true, std::nullopt, false, false, 64},
        {"R2 wins over a drag of +100", true, 100.0f, false, false, 64},
        {"R2 with the panel locked and no choice", true, std::nullopt, true, false, 32},
        {"panel button 3 held", false, std::nullopt, false, true, 64},
        {"nothing held", false, std::nullopt, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.ui->input.r2_held = c.r2 ? 1 : 0;
        f.env.game->panel_locked = c.locked;
        if (c.drag) f.hold({200, 200}, {200 + *c.drag, 200});
        if (c.panel_button) f.hold_panel_button(3);
        f.frame();
        EXPECT_EQ(f.env.game->steps_per_frame, c.steps);
        EXPECT_EQ(f.env.game->skip, c.steps > 1);
        // skip is the state of the current frame and skip_mode the latch that outlives the input.
        // If a held source set the latch, the skipping would go on after the release checked
        // below.
        EXPECT_FALSE(f.env.game->skip_mode) << "held sources leave the latch alone";
        if (c.panel_button) {
            EXPECT_FLOAT_EQ(f.ui->mode_panel->panel_flash[3], 10);
        }
        // Kind 3 marks the fast-forward, and a locked panel shows no indicator even though R2 is
        // skipping at 32.
        EXPECT_EQ(f.ui->mode_panel->indicator_kind, c.steps > 1 && !c.locked ? 3u : 0u);

        // Every source released: back to a step a frame.
        f.ui->input.r2_held = 0;
        // Confirm and the pointer are separate sources, so both are let go with R2; one left held
        // would keep the steps above 1.
        f.ui->input.confirm_held = false;
        f.release();
        f.frame();
        EXPECT_FALSE(f.env.game->skip);
        EXPECT_EQ(f.env.game->steps_per_frame, 1);
        EXPECT_FALSE(f.ui->mode_panel->skipping);
    }
}

// No input is held here; the latch alone drives the skip.
TEST(SkipRewind, TheLatchRunsAtFullSpeedUntilTheGameStopsIt) {
    ControllerFixture f;
    game::Game& g = *f.env.game;
    g.skip_mode = true;
    f.frame();
    EXPECT_TRUE(g.skip);
    EXPECT_EQ(g.steps_per_frame, 64);
    EXPECT_EQ(f.ui->mode_panel->indicator_kind, 3u);
    // The flag is a one-shot message to the controller: the next frame clears the latch, the skip
    // and the flag itself. Left set, it would also end the next latch.
    g.skip_stopped = true;
    f.frame();
    EXPECT_FALSE(g.skip_mode);
    EXPECT_FALSE(g.skip);
    EXPECT_FALSE(g.skip_stopped);
    // The step count is read one frame after the stop, when the controller runs with the latch
    // already off.
    f.frame();
    EXPECT_EQ(g.steps_per_frame, 1);

    // The panel's lock turns the latch off.
    g.skip_mode = true;
    g.panel_locked = true;
    f.frame();
    EXPECT_FALSE(g.skip_mode);
}

// L2 asks for the full 64 from its first frame, unlike the panel button's ramp, but a backlog step
// is still taken one message at a time.
TEST(SkipRewind, AHeldRewindStepsOnceAFrameAtAClickWaitOnly) {
    ControllerFixture f;
    game::Game& g = *f.env.game;
    f.fill_backlog();
    f.ui->input.l2_held = 1;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Renewed in each pass because the step ends the wait and frame() does not run the script
        // to the next one. The backlog goes from 3 to 2, then to 1.
        g.start_click_wait();
        const size_t before = g.backlog.size();
        f.frame();
        EXPECT_EQ(g.backlog.size(), before - 1) << "one message back";
        EXPECT_TRUE(f.ui->mode_panel->rewound);
        EXPECT_TRUE(g.wait.is(game::WaitKind::None));
        EXPECT_TRUE(g.rewinding);
        EXPECT_EQ(f.ui->mode_panel->rewind_speed, 64);
        EXPECT_EQ(g.steps_per_frame, 64);
        EXPECT_EQ(f.ui->mode_panel->indicator_kind, 2u);
    }
    // No step while the game has not come back to a click wait.
    const size_t before = g.backlog.size();
    f.frame();
    EXPECT_EQ(g.backlog.size(), before);
    // Released: the rewind ends.
    f.ui->input.l2_held = 0;
    f.frame();
    EXPECT_EQ(f.ui->mode_panel->rewind_speed, 0);
    EXPECT_FALSE(g.rewinding);
    EXPECT_EQ(g.steps_per_frame, 1);
}

// A rewind step is due while the game holds its click-wait cursor, whatever the wait
// shows: a click wait without one does not step, a cursor left after its wait (or let go
// by the mode panel) does; the step takes the cursor, and a click wait ends with it.
TEST(SkipRewind, ARewindStepsOnTheClickWaitCursor) {
    using Cursor = game::Game::ClickWaitCursor;
    struct Case {
        const char* name;
        bool click_wait;
        Cursor cursor;
        bool steps;
    };
    // The first value of the cursor is its state. Comparing rows one and two shows that the wait
    // itself does not decide, and rows three and four that a state of 1 or 2 is enough without a
    // wait.
    const Case cases[] = {
        {"a click wait without its cursor", true, {0, false}, false},
        {"a click wait with its cursor", true, {1, true}, true},
        {"the cursor left after its wait", false, {1, true}, true},
        {"the cursor let go by the panel", false, {2, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        game::Game& g = *f.env.game;
        f.fill_backlog();
        // The wait, the waiting mark and the cursor are set one by one instead of through
        // start_click_wait(), so that they can disagree. Without a click wait the fixture's Halt
        // stays in place.
        if (c.click_wait) g.wait = game::WaitState::of(game::WaitKind::Click);
        g.message.message_waiting = c.click_wait;
        g.click_cursor = c.cursor;
        f.ui->input.l2_held = 1;
        const size_t before = g.backlog.size();
        f.frame();
        EXPECT_EQ(g.backlog.size(), c.steps ? before - 1 : before);
        if (!c.steps) continue;
        // The step uses the cursor up. A state left above 0 would make another step due on the
        // next frame, before the game had shown the message it went back to.
        EXPECT_EQ(g.click_cursor.state, 0);
        EXPECT_FALSE(g.message.message_waiting) << "the click-wait mark stays";
    }
}

// The backlog has steps to take, but a time wait has no click-wait cursor. The rewind therefore
// only clears the wait, so the game can run on to a place where a step is due, and all three
// entries stay.
TEST(SkipRewind, ARewindEndsATimeWaitWithoutAStep) {
    ControllerFixture f;
    game::Game& g = *f.env.game;
    f.fill_backlog();
    g.wait = game::WaitState::time(1000, false);
    f.ui->input.l2_held = 1;
    f.frame();
    EXPECT_TRUE(g.wait.is(game::WaitKind::None));
    EXPECT_EQ(g.backlog.size(), 3u);
    EXPECT_TRUE(g.rewinding);
}

// Everything a step needs is in place in each case: a full backlog, a click wait and L2 held. The
// one condition set by the case is then what keeps the speed at 0.
TEST(SkipRewind, NoRewindWhereHoldingIsNotAllowed) {
    struct Case {
        const char* name;
        void (*set)(ControllerFixture&);
    };
    const Case cases[] = {
        {"the panel shows", [](ControllerFixture& f) { f.ui->mode_panel_state = 2; }},
        {"the panel locked", [](ControllerFixture& f) { f.env.game->panel_locked = true; }},
        {"a delayed action counts down",
         [](ControllerFixture& f) { f.ui->delayed_action = {DelayedAction::kSkipAhead, 20, 0}; }},
        {"the second title's panel closed by L2", [](ControllerFixture& f) { f.ui->mode_panel->orvain_panel_closed = true; }},
        {"off the game screen", [](ControllerFixture& f) { f.ui->screen = Screen::Menu{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.fill_backlog();
        f.env.game->start_click_wait();
        f.ui->input.l2_held = 1;
        // Applied after the common setup, so that a case can override it, as the last one does
        // with the screen.
        c.set(f);
        f.frame();
        EXPECT_EQ(f.ui->mode_panel->rewind_speed, 0);
        EXPECT_EQ(f.env.game->backlog.size(), 3u);
    }
    // L2 released clears the second title's mark, so the next hold rewinds.
    ControllerFixture f;
    // A frame with L2 up is what clears the mark; while L2 stays down after closing that panel,
    // the same press must not turn into a rewind.
    f.ui->mode_panel->orvain_panel_closed = true;
    f.frame();
    EXPECT_FALSE(f.ui->mode_panel->orvain_panel_closed);
}

// Variant 2 is the second title. A step sets a pause worth one frame, and the next frame spends
// it, so the steps fall on every other frame.
TEST(SkipRewind, TheSecondTitlePausesOneFrameAfterEachStep) {
    ControllerFixture f(2);
    game::Game& g = *f.env.game;
    // Filled twice for six entries, so that the backlog cannot run out in four frames and a frame
    // without a step can only come from the pause.
    f.fill_backlog();
    f.fill_backlog();
    f.ui->input.l2_held = 1;
    std::vector<bool> stepped;
    for (int i = 0; i < 4; ++i) {
        // The click wait is renewed on the pause frames too; otherwise a missing cursor would
        // explain the missing step.
        g.start_click_wait();
        const size_t before = g.backlog.size();
        f.frame();
        stepped.push_back(g.backlog.size() < before);
        // Stays set on the pause frames as well, so the rewind counts as one run and not as a new
        // one at each step.
        EXPECT_TRUE(g.orvain_rewinding);
    }
    EXPECT_EQ(stepped, (std::vector<bool>{true, false, true, false}));
    // The fourth frame spent the pause set by the third. The bound is not exactly 0, which leaves
    // room for float rounding in the countdown.
    EXPECT_LT(f.ui->mode_panel->rewind_pause, 0.0001f);
    // The first title does not pause.
    ControllerFixture first;
    first.fill_backlog();
    first.ui->input.l2_held = 1;
    first.env.game->start_click_wait();
    first.frame();
    EXPECT_FLOAT_EQ(first.ui->mode_panel->rewind_pause, 0);
    EXPECT_FALSE(first.env.game->orvain_rewinding);
}

// Calls the gate directly, without a controller frame, so the speed, mode and pause set here reach
// it unchanged.
TEST(SkipRewind, TheGateHoldsTheGameBetweenSteps) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool l2, pointer, confirm;
        bool rewinding;
        float pause;
        bool hold;
        bool rewinding_after;
    };
    // The hold survives while the source named by the mode is held and the game is not already
    // rewinding. Rows three and seven hold the other sources' inputs to show that those do not
    // count: for mode 2, L2 and confirm do not replace the pointer.
    const Case cases[] = {
        {"L2 held, not rewinding", 0, true, false, false, false, 0, true, false},
        {"L2 held, rewinding", 0, true, false, false, true, 0, false, true},
        {"L2 released", 0, false, true, true, false, 0, false, false},
        {"button 1 held by confirm", 1, false, false, true, false, 0, true, false},
        {"button 1 held by the pointer", 1, false, true, false, false, 0, true, false},
        {"drag held", 2, false, true, false, false, 0, true, false},
        {"drag not held", 2, true, false, true, false, 0, false, false},
        {"a full pause stops the rewinding", 0, true, false, false, true, 1.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        game::Game& g = *f.env.game;
        // Set beforehand in every case, so a false afterwards means the gate released it.
        g.rewind_hold = true;
        g.rewinding = c.rewinding;
        // Any speed above 0 means that a rewind runs; the block after the loop leaves it at 0, and
        // the hold is dropped at once.
        f.ui->mode_panel->rewind_speed = 5;
        f.ui->mode_panel->rewind_mode = c.mode;
        f.ui->mode_panel->rewind_pause = c.pause;
        f.ui->input.l2_held = c.l2;
        f.ui->input.pointer_down = c.pointer;
        f.ui->input.confirm_held = c.confirm;
        f.ui->update_rewind_gate(g);
        EXPECT_EQ(g.rewind_hold, c.hold);
        EXPECT_EQ(g.rewinding, c.rewinding_after);
    }
    ControllerFixture f;
    f.env.game->rewind_hold = true;
    f.ui->update_rewind_gate(*f.env.game);
    EXPECT_FALSE(f.env.game->rewind_hold) << "no rewind runs";
}

TEST(SkipRewind, TheDelayedSkipWhitensTheScreenThenFastForwardsUntilAChoice) {
    ControllerFixture f;
    game::Game& g = *f.env.game;
    // Queues music 4. The request must be pending before the skip starts, or finding none
    // afterwards would not show that it was held.
    f.env.load_command("MPLY", {"4"});
    f.env.step();
    ASSERT_NE(g.sound->pending_bgm.state, sound::BgmRequestState::None);
    f.ui->delayed_action = {DelayedAction::kSkipAhead, 20, 0};
    std::vector<float> overlay;
    for (int i = 1; i <= 20; ++i) {
        // Read before the frame, so the last pass proves that 19 frames are not enough and the
        // twentieth starts the fast-forward.
        EXPECT_FALSE(g.fast_forward) << "frame " << i;
        f.frame();
        overlay.push_back(f.ui->mode_panel->flash_overlay);
        // On the twentieth frame the action has run and is cleared, so the countdown's indicator
        // and pending flag are required only up to the nineteenth.
        if (i < 20) {
            EXPECT_EQ(f.ui->mode_panel->indicator_kind, 4u);
            EXPECT_TRUE(g.delayed_action_pending);
        }
    }
    // The values fit 1.5 - count / 30: count 19 gives 0.8667, count 10 gives 1.1667 and count 0
    // gives 1.5.
    EXPECT_NEAR(overlay.front(), 0.8666667f, 1e-6f) << "count 19";
    EXPECT_NEAR(overlay[9], 1.1666666f, 1e-6f);
    EXPECT_FLOAT_EQ(overlay.back(), 1.5f);
    EXPECT_TRUE(g.fast_forward);
    EXPECT_EQ(g.held_audio.state, game::AudioState::HeldWithMusic);
    EXPECT_EQ(g.sound->pending_bgm.state, sound::BgmRequestState::None) << "the music is held";
    EXPECT_FALSE(g.delayed_action_pending);
    EXPECT_EQ(f.ui->delayed_action.action, DelayedAction::kNone);
    // After the action the white falls by 0.04 a frame, from 1.5 to 1.46. The remaining 1.46 takes
    // 37 frames, so the 40 below reach 0 and must stop there.
    f.frame();
    EXPECT_NEAR(f.ui->mode_panel->flash_overlay, 1.46f, 1e-6f);
    f.frames(40);
    EXPECT_FLOAT_EQ(f.ui->mode_panel->flash_overlay, 0);
    EXPECT_EQ(f.ui->mode_panel->indicator_kind, 0u);

    // The next choice ends the fast-forward and the held music plays again.
    testing::SceneScriptWriter w;
    // Two options and the command that ends the list bring the script to a choice wait in one
    // step. That wait ends the fast-forward, and the request for music 4 comes back.
    w.command("SELR", {"0", "yes"}).command("SELR", {"1", "no"}).command("SELD", {"_D000"});
    f.env.load_script(w);
    f.env.step();
    ASSERT_TRUE(g.wait.is(game::WaitKind::Choice));
    EXPECT_FALSE(g.fast_forward);
    EXPECT_EQ(g.sound->pending_bgm.bgm_id, 4);
    EXPECT_NE(g.sound->pending_bgm.state, sound::BgmRequestState::None);
}

TEST(SkipRewind, TheDelayedBackToAPointRunsOnceAtTheEndOfItsCount) {
    ControllerFixture f;
    game::Game& g = *f.env.game;
    // Three history points. The action takes two of them off, the newest and the one it returns
    // to, which leaves one and a counter of 2.
    for (int i = 0; i < 3; ++i) g.history.push_back({g.capture_snapshot(0, {}), std::nullopt});
    f.ui->delayed_action = {DelayedAction::kRewind, 20, 0};
    // One frame short of the count: the indicator shows kind 1 and the history is untouched.
    f.frames(19);
    EXPECT_EQ(f.ui->mode_panel->indicator_kind, 1u);
    EXPECT_EQ(g.history.size(), 3u);
    EXPECT_FLOAT_EQ(f.ui->mode_panel->flash_overlay, 0) << "only the skip whitens";
    f.frame();
    EXPECT_EQ(g.history.size(), 1u) << "back to the point before the newest";
    EXPECT_EQ(g.rewind_counter, 2);
    // Thirty more frames would hold a second full count, so an action that was not cleared would
    // run again here.
    f.frames(30);
    EXPECT_EQ(g.history.size(), 1u);
    // A stalled frame of many seconds runs the count down once, not forever.
    f.ui->delayed_action = {DelayedAction::kRewind, 20, 0};
    f.frame(1e9f);
    EXPECT_EQ(f.ui->delayed_action.action, DelayedAction::kNone);
    // The clock accumulates frame lengths, and an infinity or NaN once added would never leave it,
    // so such frames must not reach it.
    f.frame(std::numeric_limits<float>::infinity());
    f.frame(kNaN);
    EXPECT_TRUE(std::isfinite(f.ui->delayed_action.clock));
}

TEST(SkipRewind, TheBottomBandHidesAWindowThatIsNotFullyShown) {
    struct Case {
        const char* name;
        float y;
        float window_alpha;
        int32_t f1103;
        bool hidden;
        float y_after;
    };
    // A pointer at 409 hides a window that is partly faded, and keeps its place. Over a fully
    // shown window, or with F1103 set, it is moved up to 398 instead. The row at 408.5 pins the
    // edge: that far down it is not moved yet.
    const Case cases[] = {
        {"y 408 neither hides nor shows", 408, 0.5f, 0, false, 408},
        {"y 409 hides", 409, 0.5f, 0, true, 409},
        {"y 409 over a fully shown window", 409, 1.0f, 0, false, 398},
        {"y 409 while F1103 is set", 409, 0.5f, 1, false, 398},
        {"y 408.5 over a fully shown window stays", 408.5f, 1.0f, 0, false, 408.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.env.game->message.window_alpha = c.window_alpha;
        f.env.game->set_var("F1103", c.f1103);
        f.ui->pointing.layout = {300, c.y};
        f.frame();
        EXPECT_EQ(f.ui->window_hidden, c.hidden);
        EXPECT_FLOAT_EQ(f.ui->pointing.layout[1], c.y_after);
    }
    // Hidden, then the screen changes: the window shows and the pointer leaves the band.
    ControllerFixture f;
    f.env.game->message.window_alpha = 0.5f;
    f.ui->pointing.layout = {300, 430};
    f.frame();
    ASSERT_TRUE(f.ui->window_hidden);
    f.ui->screen = Screen::Menu{};
    f.frame();
    EXPECT_FALSE(f.ui->window_hidden);
    EXPECT_FLOAT_EQ(f.ui->pointing.layout[1], 398);

    // Pressed and moved up out of the band: shown, and the release is no tap.
    ControllerFixture g;
    // Hidden by hand, with the press inside the band. Moving up to 300 shows the window, and the
    // tap is blocked so that letting go does not also act as a click on the message.
    g.ui->window_hidden = true;
    g.hold({300, 420}, {300, 300});
    g.frame();
    EXPECT_FALSE(g.ui->window_hidden);
    EXPECT_TRUE(g.ui->pointing.tap_blocked);
}

TEST(SkipRewind, L2DuringATeaTimeSelectionLeavesItWithOneStepBack) {
    struct Case {
        const char* name;
        bool selectable;
        bool second_entry;
        uint8_t cursor;  // the click-wait cursor's state
        bool left, stepped;
    };
    // Leaving needs a selectable tea-time and more than one backlog entry; the step back needs a
    // click-wait cursor as well. Row two separates the two: the tea-time ends and the rewind
    // starts, but the backlog keeps its length.
    const Case cases[] = {
        {"selectable with a backlog", true, true, 1, true, true},
        {"left without a click-wait cursor", true, true, 0, true, false},
        {"not selectable yet", false, true, 1, false, false},
        {"one backlog entry", true, false, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f(2);
        game::Game& g = *f.env.game;
        f.fill_backlog();
        // Cuts the three entries to one, which leaves no earlier message to return to.
        if (!c.second_entry) g.backlog.keep_oldest(1);
        game::TeaTimeState t;
        t.input_enabled = c.selectable;
        t.state = 2;
        g.teatime = std::move(t);
        g.wait = game::WaitState::of(game::WaitKind::TeaTime);
        g.click_cursor.state = c.cursor;
        const size_t before = g.backlog.size();
        // Goes through the pad press and not the held flag the other tests set, because leaving
        // the tea-time belongs to the press of L2.
        f.pad(kPadL2, true);
        EXPECT_EQ(!g.teatime.has_value(), c.left);
        EXPECT_EQ(g.backlog.size(), c.stepped ? before - 1 : before);
        EXPECT_EQ(g.rewinding, c.left);
        // The rewind starts at speed 1 here, not at the 64 a held L2 gives in the controller's own
        // frame.
        EXPECT_EQ(f.ui->mode_panel->rewind_speed, c.left ? 1 : 0);
        if (c.left) {
            EXPECT_FALSE(g.wait.is(game::WaitKind::TeaTime)) << "the tea-time's wait is dropped";
        }
        if (c.stepped) {
            // The wait now is the one of the position the step went back to.
            EXPECT_TRUE(f.ui->mode_panel->rewound);
            EXPECT_FLOAT_EQ(f.ui->mode_panel->rewind_pause, 1.0f) << "the second title pauses after the step";
        }
    }
}

TEST(SkipRewind, TheSecondTitlesAutoIndicatorTurnsWhileAutoOrSkipRuns) {
    ControllerFixture f(2);
    game::Game& g = *f.env.game;
    g.auto_mode = true;
    f.frames(10);
    // A reference into the live panel state, so the later checks see the values after each further
    // run of frames.
    const OrvainAutoIndicator& a = f.ui->mode_panel->orvain_auto_indicator;
    // 60 a frame for ten frames gives 600, and the run time counts frames. The tolerances allow
    // for each frame being slightly longer than one.
    EXPECT_NEAR(a.angle, 600, 0.05f);
    EXPECT_NEAR(a.run_time, 10, 1e-3f);
    EXPECT_NEAR(a.alpha, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(a.alpha_factor, 1);
    EXPECT_FALSE(a.reverse);
    EXPECT_NE(f.ui->orvain->registry.texture_by_id(526), nullptr) << "the panel's parts are registered by now";
    // Auto alone fades out after two seconds; its run stops at three.
    f.frames(140);
    // The factor starts to fall at 120 frames and reaches 0 at 180, so at 150 it is (180 - 150) /
    // 60 = 0.5. The 60 frames below would make 210, but the run time stops at 180.
    EXPECT_NEAR(a.run_time, 150, 0.01f);
    EXPECT_NEAR(a.alpha_factor, 0.5f, 1e-3f);
    f.frames(60);
    EXPECT_FLOAT_EQ(a.run_time, 180);
    // Auto mode off and on again restarts the run.
    g.auto_mode = false;
    f.frame();
    g.auto_mode = true;
    f.frame();
    EXPECT_NEAR(a.run_time, 1, 1e-4f);

    // Held R2: 64 steps a frame turn it 64 times as fast, the run capped at 120.
    ControllerFixture r(2);
    r.ui->input.r2_held = 1;
    r.frames(3);
    const OrvainAutoIndicator& b = r.ui->mode_panel->orvain_auto_indicator;
    EXPECT_EQ(r.env.game->steps_per_frame, 64);
    // 60 a frame times 64 steps, over three frames, is 11520. The run time would be 192 by then;
    // held at 120, where the fade begins, it keeps the factor at 1 for as long as the skip lasts.
    EXPECT_NEAR(b.angle, 3 * 60 * 64, 1.0f);
    EXPECT_FLOAT_EQ(b.run_time, 120);
    EXPECT_FLOAT_EQ(b.alpha_factor, 1);
    // The backlog page hides it at once.
    r.ui->orvain->page = kOrvainBacklogPage;
    r.frame();
    EXPECT_FLOAT_EQ(b.alpha, 0);
}

// The items of one overlay drawn with this texture label.
std::vector<render::DrawItem> drawn(ControllerFixture& f, std::string_view label) {
    // Drawn without a controller frame first, so the panel fields a test has set reach the overlay
    // unchanged.
    std::vector<render::DrawItem> items, out;
    f.ui->draw_overlay(*f.env.game, *f.env.renderer, items);
    for (const render::DrawItem& item : items)
        if (item.texture && item.texture->texture && item.texture->texture->desc.label == label) out.push_back(item);
    return out;
}

TEST(SkipRewind, TheModeIconByIndicatorKind) {
    struct Case {
        uint64_t kind;
        float x, source_x, alpha;
    };
    // Kinds 1 and 2 sit at x 1596, the others at 1836. Kind 5 shares the picture of kind 3 but is
    // dimmer: 0.3 for an indicator alpha of 0.5, a factor of 0.6.
    const Case cases[] = {
        {1, 1596, 0, 0.5f}, {2, 1596, 88, 0.5f}, {3, 1836, 264, 0.5f}, {4, 1836, 352, 0.5f}, {5, 1836, 264, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ControllerFixture f;
        f.ui->mode_panel->indicator_kind = c.kind;
        f.ui->mode_panel->indicator_alpha = 0.5f;
        const auto icons = drawn(f, "mode_disp");
        ASSERT_EQ(icons.size(), 1u);
        const render::DrawItem& icon = icons[0];
        // Corner 0 is the top left and corner 2 the bottom right. The icon is 88 pixels square,
        // and the sheet is 440 wide, so a uv times 440 gives the source position in texels.
        EXPECT_FLOAT_EQ(icon.corners[0][0], c.x);
        EXPECT_FLOAT_EQ(icon.corners[0][1], 48);
        EXPECT_FLOAT_EQ(icon.corners[2][0], c.x + 88);
        EXPECT_FLOAT_EQ(icon.corners[2][1], 136);
        EXPECT_FLOAT_EQ(icon.uvs[0][0] * 440, c.source_x);
        EXPECT_FLOAT_EQ(icon.uvs[2][0] * 440, c.source_x + 88);
        EXPECT_FLOAT_EQ(icon.color[3], c.alpha);
    }
    ControllerFixture none;
    // Full alpha, so that the missing icon can only be due to the kind.
    none.ui->mode_panel->indicator_alpha = 1;
    EXPECT_TRUE(drawn(none, "mode_disp").empty()) << "kind 0 draws no icon";
}

TEST(SkipRewind, TheDragBarFollowsTheDragAndMirrorsLeftward) {
    struct Case {
        float dx;
        float left, right;
    };
    // 88 layout units are half the bar's 176: half its 176 texels, three canvas pixels each.
    for (const Case c : {Case{88, 600, 864}, Case{-88, 600, 336}, Case{260, 600, 1380}}) {
        SCOPED_TRACE(c.dx);
        ControllerFixture f;
        f.ui->mode_panel->drag_alpha = 1;
        f.ui->mode_panel->indicator_alpha = 0.5f;
        f.ui->mode_panel->drag_origin = {200, 200};
        f.ui->mode_panel->drag_dx = c.dx;
        const auto bars = drawn(f, "mode_skip_0");
        ASSERT_EQ(bars.size(), 1u);
        const render::DrawItem& bar = bars[0];
        // The left corner stays at the press, 200 * 3 = 600, and the right one follows the drag:
        // 88 adds 264, 260 adds 780. For -88 it lands at 336, left of the first corner, which is
        // what mirrors the picture.
        EXPECT_FLOAT_EQ(bar.corners[0][0], c.left);
        EXPECT_FLOAT_EQ(bar.corners[1][0], c.right);
        // Vertically a layout unit is 2.4107144 pixels, not 3. The bar is about 19.3 high and
        // centred on the press at about 482.1, so it spans roughly 472.5 to 491.8.
        const float height = 16 * 0.5f * 2.4107144f, centre = 200 * 2.4107144f;
        EXPECT_NEAR(bar.corners[0][1], centre - height / 2, 1e-3f);
        EXPECT_NEAR(bar.corners[2][1], centre + height / 2, 1e-3f);
        EXPECT_FLOAT_EQ(bar.color[3], 0.3f);
    }
    ControllerFixture hidden;
    hidden.ui->mode_panel->drag_alpha = 1;
    hidden.ui->mode_panel->drag_dx = 100;
    EXPECT_TRUE(drawn(hidden, "mode_skip_0").empty()) << "the indicator's alpha 0 hides the bar";
}

TEST(SkipRewind, TheWhiteOverlayCoversTheCanvasAtMostFully) {
    // The delayed skip raises the level to 1.5, above what an alpha can be. The surplus keeps the
    // screen fully white for a while as the level falls, so the limit belongs to the drawing and
    // not to the stored level.
    for (const auto& [level, alpha] : {std::pair{0.867f, 0.867f}, std::pair{1.5f, 1.0f}}) {
        SCOPED_TRACE(level);
        ControllerFixture f;
        f.ui->mode_panel->flash_overlay = level;
        std::vector<render::DrawItem> items;
        f.ui->draw_overlay(*f.env.game, *f.env.renderer, items);
        // Found by its texture, as the overlay may hold other items; the check below must pass
        // before the iterator is read.
        const auto white = std::find_if(items.begin(), items.end(), [&](const render::DrawItem& item) {
            return item.texture == f.env.renderer->white();
        });
        ASSERT_NE(white, items.end());
        EXPECT_EQ(white->corners[0], (std::array<float, 2>{0, 0}));
        EXPECT_EQ(white->corners[2], (std::array<float, 2>{1920, 1080}));
        EXPECT_FLOAT_EQ(white->color[3], alpha);
        EXPECT_EQ(white->color[0], 1.0f);
    }
}

}  // namespace
}  // namespace skip_rewind_test
}  // namespace ostrel::ui
