// The touch record's steps and flicks, and the pointer's press and release on the
// screens: what blocks input, taps, notices, flicks, page turns, ripples and drags.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/game.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/input/routes.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace touch_test {
namespace {

using test::UiFixture;

// Stands for a bad pointer position. Each ordered comparison with NaN is false, so a test of the
// form `x >= min && x <= max` turns it away, while `x < min || x > max` would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- the touch record

// A stroke on the touch record: pressed at (100, 100), held for some steps, moved, then
// released; the step after the release reports it.
struct StrokeCase {
    std::string name;
    // Calls of begin_frame() between the press and the moves. The moves and the release then fall
    // into one further step, so 0 means that the press, the motion and the release all share a
    // single step.
    uint32_t held_steps;
    std::vector<Point2> moves;  // after the held steps, before the release
    // The whole expected word, not a mask: a stray extra bit fails the case as well.
    uint32_t gestures;
    uint32_t swipe;
};

TEST(TouchState, AReleasedStrokeGivesItsTapOrSwipeBits) {
    // Without motion, the held steps alone pick the tap bits, and the rows sit on both sides of
    // each limit: 2|3, 5|6, 23|24 and 198|199. The distance for a tap adds both axes and remembers
    // the farthest point: (106, 106) is 6 + 6 = 12 away and passes, (107, 106) is 13 and fails
    // although the stroke ends where it began. For swipes the longer axis keeps its direction bit,
    // and a tie such as 7 and 7 goes to the vertical one.
    const std::vector<StrokeCase> cases = {
        {"press and release in one step", 0, {}, 0, 0},
        {"a swipe in the press's own step still counts", 0, {{150, 100}}, 0, 32 | 2},
        {"released after 2 steps", 2, {}, 0, 0},
        {"released after 3 steps", 3, {}, 0x1002, 0},
        {"released after 5 steps", 5, {}, 0x1002, 0},
        {"released after 6 steps", 6, {}, 0x7002, 0},
        {"released after 23 steps", 23, {}, 0x7002, 0},
        {"released after 24 steps", 24, {}, 0x6000, 0},
        {"released after 198 steps", 198, {}, 0x6000, 0},
        {"released after 199 steps", 199, {}, 0, 0},
        {"12 units away and back stays a tap", 10, {{106, 106}, {100, 100}}, 0x7002, 0},
        {"13 units away and back is no tap", 10, {{107, 106}, {100, 100}}, 0, 0},
        {"vx = vy = 7 keeps the vertical bit", 0, {{107, 107}}, 0, 8},
        {"vx = 8, vy = 7 keeps the horizontal bit", 0, {{108, 107}}, 0, 2},
        {"a long stroke up and left", 0, {{80, 60}}, 0, 16 | 64 | 4},
        {"a bad position is no motion", 5, {{kNaN, kNaN}}, 0x1002, 0},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TouchState t;
        t.press({100, 100});
        for (uint32_t i = 0; i < c.held_steps; ++i) t.begin_frame();
        for (const Point2& p : c.moves) t.move(p);
        // The flag is set by hand, as a pointer release sets it; the record itself only acts on it
        // in begin_frame(). A press and a release that arrive between two steps are therefore
        // still seen as a stroke.
        t.release_pending = 1;
        EXPECT_NE(t.phase, TouchState::kUp) << "a release counts only at the next step";
        t.begin_frame();
        EXPECT_EQ(t.gestures, c.gestures);
        EXPECT_EQ(t.swipe, c.swipe);
        EXPECT_EQ(t.phase, TouchState::kUp);
        EXPECT_EQ(t.release_pending, 0);
        // A second step without new input must clear both words, otherwise one tap or swipe would
        // be handled again on each following frame.
        t.begin_frame();
        EXPECT_EQ(t.gestures | t.swipe, 0u) << "the bits describe one step";
    }
}

TEST(TouchState, HeldStepsActivityAndTheWheel) {
    TouchState t;
    t.activity_timer = 3;
    // Whole wheel steps are taken out by truncating toward zero and the fraction stays: -2.75
    // gives -2 steps and leaves -0.75. The next step finds less than one whole step in the rest,
    // so it reports 0 and keeps the fraction for later wheel motion.
    t.scroll_accum = -2.75f;
    t.begin_frame();
    EXPECT_EQ(t.scroll_steps, -2);
    EXPECT_EQ(t.scroll_accum, -0.75f);
    EXPECT_EQ(t.activity_timer, 2) << "no activity counts down";
    t.begin_frame();
    EXPECT_EQ(t.scroll_steps, 0);
    EXPECT_EQ(t.scroll_accum, -0.75f);

    // The timer has counted down from 3 to 1 by now; the press sets it back to its full 256 at the
    // next step, whatever was left.
    t.press({10, 20});
    t.begin_frame();
    EXPECT_EQ(t.first_step, 1);
    EXPECT_EQ(t.gestures, 0x8001u);
    EXPECT_EQ(t.activity_timer, 256);
    EXPECT_EQ(t.held_steps, 1u);
    EXPECT_EQ(t.history.len, 1u);
    // A move only changes the current position. The history takes it in at begin_frame(), newest
    // first, so entry 0 becomes (30, 20) and the earlier (10, 20) shifts to entry 1.
    t.move({30, 20});
    t.begin_frame();
    EXPECT_EQ(t.first_step, 0);
    EXPECT_EQ(t.phase, TouchState::kMoved);
    EXPECT_EQ(t.history.entries[0], (Point2{30, 20}));
    EXPECT_EQ(t.history.entries[1], (Point2{10, 20}));

    // The release step counts the timer down from 256 to 255, as an idle step does.
    t.release_pending = 1;
    t.begin_frame();
    EXPECT_EQ(t.activity_timer, 255) << "the release's step is no activity";
    // Hovering keeps the phase up but still counts as activity, so the timer returns to 256 at the
    // next step.
    t.move({50, 50});
    EXPECT_EQ(t.phase, TouchState::kUp) << "a move while up presses nothing";
    t.begin_frame();
    EXPECT_EQ(t.active_this_step, 1);
    EXPECT_EQ(t.activity_timer, 256);
}

// The history after a reset at (0, 0) and pushes of (2, 0), (4, 0), ... `pushes` times.
TouchHistory history_of(uint64_t pushes) {
    // After n pushes, entry k holds x = 2 * (n - k) for k up to n, with the reset point at entry
    // n. With 4 pushes, entry 4 is (0, 0) and entry 0 is (8, 0).
    TouchHistory h;
    h.reset({0, 0});
    for (uint64_t i = 1; i <= pushes; ++i) h.push({2.0f * float(i), 0});
    return h;
}

// A long stroke gives its full start-to-end vector. A shorter one is measured from an older
// history entry k and scaled by 2 / k, which brings it to the motion of about two steps.
TEST(TouchState, FlickVectorTakesTheWholeStrokeOrTheRecentMotion) {
    struct Case {
        std::string name;
        uint64_t pushes;
        // In the first three rows `start` is (5, 0) while the history begins at (0, 0), so the
        // result shows which of them was used: 15 comes from the history, 10 would come from the
        // start.
        Point2 start, end, expect;
    };
    // A layout unit is 3 canvas pixels wide, so 64 / 3 units is exactly the limit. At the limit
    // the whole stroke counts; 21.3 units are 63.9 pixels, which falls back to the recent motion
    // and is halved.
    const float whole = 64.0f / 3.0f;  // 64 canvas pixels across
    const std::vector<Case> cases = {
        {"10 units after 4 held steps: from history[4], halved", 4, {5, 0}, {15, 0}, {7.5f, 0}},
        {"after 5 steps: from history[5], by 2/5", 5, {5, 0}, {15, 0}, {(15.0f - 0.0f) * 0.4f, 0}},
        {"after 1 step: from history[2], whole", 1, {5, 0}, {15, 0}, {15, 0}},
        {"a stroke of exactly 64 canvas pixels", 4, {0, 0}, {whole, 0}, {whole, 0}},
        {"a stroke just short of 64 pixels", 4, {0, 0}, {21.3f, 0}, {21.3f * 0.5f, 0}},
        {"a bad end counts as no motion on its axis", 4, {0, 0}, {kNaN, 5}, {0, 2.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TouchHistory h = history_of(c.pushes);
        EXPECT_EQ(TouchHistory::flick_vector(h, c.start, c.end), c.expect);
    }
    // Nine pushes reach x = 18, but only entries 0 to 5 are kept, holding 18 down to 8. `len`
    // stops at 5, the highest index, not at the number of entries.
    TouchHistory full = history_of(9);
    EXPECT_EQ(full.len, 5u);
    EXPECT_EQ(full.entries[5], (Point2{8, 0})) << "the oldest entries drop out";
}

// ---- pointer presses

// The canvas y whose first-title layout y is exactly `layout_y`.
float canvas_y(float layout_y) {
    // Scaling to canvas pixels and back may miss the wanted value by a rounding error, which would
    // put a press on the wrong side of a limit such as 408|409. The loop moves y to the
    // neighbouring float, up or down as needed, until the conversion gives exactly `layout_y`; the
    // check after it fails if 16 tries were not enough.
    float y = layout_y * kLayoutScaleY;
    for (int i = 0; i < 16 && first_title_layout_point({0, y})[1] != layout_y; ++i)
        y = std::nextafter(y, first_title_layout_point({0, y})[1] < layout_y ? 2000.0f : 0.0f);
    EXPECT_EQ(first_title_layout_point({0, y})[1], layout_y);
    return y;
}

void press(UiFixture& f, Point2 at) {
    // The handlers take no position of their own, so the pointer has to be set before the call.
    f.ui->input.pointer = at;
    f.ui->on_touch_down(*f.env.game, *f.env.renderer);
}
void release(UiFixture& f, Point2 at) {
    f.ui->input.pointer = at;
    f.ui->on_touch_up(*f.env.game, *f.env.renderer);
}

TEST(PointerPress, EachCauseBlocksInput) {
    struct Case {
        std::string name;
        std::function<void(Ui&)> cause;
        // The expected answer once `cause` has run. Rows with false are the near misses: the same
        // field at its finished value, or on a screen where it has no say.
        bool blocked;
    };
    // A fade blocks input only together with the screen it belongs to, which is why most fade rows
    // set `screen` as well. For example, screen_fade at 0.9 blocks on the save screen but not on
    // the game screen, and an extras change at 0.9 stops blocking once the tabs have the focus.
    const std::vector<Case> cases = {
        {"a screen leaving", [](Ui& u) { u.leaving = true; }, true},
        {"the save screen fading in", [](Ui& u) { u.screen = Screen::SaveLoad{}, u.screen_fade = 0.9f; }, true},
        {"the configuration fading in", [](Ui& u) { u.screen = Screen::Config{}, u.screen_fade = 0.9f; }, true},
        {"the game screen's fade does not count", [](Ui& u) { u.screen_fade = 0.9f; }, false},
        {"a dialog closing", [](Ui& u) { u.closing_dialog = {Screen{ConfirmAction{}}, {1.0f, 1.0f}, false}; }, true},
        {"a dialog closed", [](Ui& u) { u.closing_dialog = {Screen{ConfirmAction{}}, {0.0f, 1.0f}, false}; }, false},
        {"the title fading in", [](Ui& u) { u.screen = Screen::Title{}, u.title.exit_fade_step = -0.012f; }, true},
        {"the title fading out", [](Ui& u) { u.screen = Screen::Title{}, u.title.exit_fade_step = 0.01f; }, false},
        {"an extras screen fading in", [](Ui& u) { u.screen = Screen::Endings{}, u.screen_fade = 0.9f; }, true},
        {"an extras change fading",
         [](Ui& u) { u.screen = Screen::Movies{}, u.extras_tab_mode = false, u.change_fade = 0.9f; }, true},
        {"an extras change with the tabs focused",
         [](Ui& u) { u.screen = Screen::Movies{}, u.extras_tab_mode = true, u.change_fade = 0.9f; }, false},
        {"an empty gallery page before 0.5",
         [](Ui& u) { u.screen = Screen::Gallery{}, u.extras_tab_mode = false,
                    u.extras_screen->gallery.page_clock = 0.49f; }, true},
        {"an empty gallery page at 0.5",
         [](Ui& u) { u.screen = Screen::Gallery{}, u.extras_tab_mode = false,
                    u.extras_screen->gallery.page_clock = 0.5f; }, false},
        {"the CG viewer turning", [](Ui& u) { u.extras_screen->gallery.view_state = GalleryState::kChanging; }, true},
        {"a title action pending", [](Ui& u) { u.title_exit_action = UiAction::of(UiAction::OpenExtras); }, true},
        {"a screen change pending", [](Ui& u) { u.pending_change = Screen::Music{}; }, true},
        {"the menu leaving for the flowchart", [](Ui& u) { u.menu_flowchart_request = true; }, true},
        {"the menu page fading in", [](Ui& u) { u.screen = Screen::Menu{}, u.menu_page_alpha = 0.9f; }, true},
        {"the menu page alpha off the menu", [](Ui& u) { u.menu_page_alpha = 0.9f; }, false},
        {"a continue pending", [](Ui& u) { u.save_data.pending_continue = 1; }, true},
        {"a load pending", [](Ui& u) { u.save_data.pending_load = 2; }, true},
        {"a load waiting for the title", [](Ui& u) { u.update_state.title_load = 3; }, true},
        {"a configuration page fading",
         [](Ui& u) { u.screen = Screen::Config{}, u.config_screen->config_paging.page_fade = {0.9f, 1.0f}; }, true},
        {"a configuration page change requested",
         [](Ui& u) { u.screen = Screen::Config{}, u.config_screen->config_paging.page_fade = {1.0f, 1.0f}, u.config_screen->config_page_request = 1; },
         true},
        {"a configuration page shown",
         [](Ui& u) { u.screen = Screen::Config{}, u.config_screen->config_paging.page_fade = {1.0f, 0.0f}; }, false},
        {"a language change running", [](Ui& u) { u.language_change.state = LanguageChange::kRunning; }, true},
        {"the control cooldown", [](Ui& u) { u.config_change_counters[1] = 3; }, true},
        {"the change highlight alone", [](Ui& u) { u.config_change_counters[0] = 3; }, false},
    };
    UiFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Ui for each case, because a cause left over from the previous row would keep input
        // blocked.
        f.ui = Ui::create(*f.env.game, *f.env.renderer);
        f.ui->screen = Screen::Game{};
        // Proves that the starting state is open, so a blocked answer afterwards can only come
        // from the cause.
        ASSERT_FALSE(f.ui->is_input_blocked());
        c.cause(*f.ui);
        EXPECT_EQ(f.ui->is_input_blocked(), c.blocked);
    }
}

TEST(PointerPress, AReleaseWithoutAPressPointOnlyEndsDrags) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    f.wait_for_click();
    // The button is marked as down without going through press(), so there is no press point for
    // the release to judge. It must end both drags and leave everything that belongs to a tap as
    // it was.
    ui.input.pointer_down = true;
    ui.pointing.list_drag.active = 1;
    ui.pointing.thumb_drag.active = 1;
    ui.pointing.tap_blocked = true;
    release(f, {900, 500});
    EXPECT_FALSE(ui.input.pointer_down);
    EXPECT_EQ(ui.pointing.list_drag.active, 0u);
    EXPECT_EQ(ui.pointing.thumb_drag.active, 0u);
    EXPECT_FALSE(f.advanced());
    EXPECT_TRUE(ui.pointing.tap_blocked) << "kept for the release of a press";

    // This release uses up `tap_blocked`: its own tap is swallowed and the flag is cleared, so the
    // block costs exactly one tap and the next one advances the game.
    press(f, {900, 500});
    release(f, {900, 500});
    EXPECT_FALSE(f.advanced()) << "the blocked tap";
    EXPECT_FALSE(ui.pointing.tap_blocked);
    press(f, {900, 500});
    release(f, {900, 500});
    EXPECT_TRUE(f.advanced());
}

TEST(PointerPress, AGameScreenTapActsByBandAndPanel) {
    struct Case {
        std::string name;
        float layout_y;
        // Runs between the press and the release, so each row shows what the release makes of a
        // state that the press did not see.
        std::function<void(UiFixture&)> prepare;
        bool advances;
        // Expected mode_panel_state afterwards: 0 closed, 1 opening, 2 open, 3 closing. A tap may
        // start a change, 0 to 1 or 2 to 3, but does not finish it.
        uint8_t panel;
    };
    const auto none = [](UiFixture&) {};
    // The rows at 408 and 409, and at 118 and 121, lie close around a limit, so they depend on
    // canvas_y() hitting the layout value exactly. With `panel_locked` the top band stops being
    // special and a tap there advances the text like one in the middle.
    const std::vector<Case> cases = {
        {"y 408 taps", 408, none, true, 0},
        {"y 409 is the bottom band", 409, none, false, 0},
        {"a hidden window takes no tap", 200, [](UiFixture& f) { f.ui->window_hidden = true; }, false, 0},
        {"the top band opens the panel", 24, none, false, 1},
        {"the top band taps while the panel may not open", 24,
         [](UiFixture& f) { f.env.game->panel_locked = true; }, true, 0},
        {"a pending panel action takes no tap",
         200, [](UiFixture& f) { f.ui->delayed_action.action = DelayedAction::kRewind; }, false, 0},
        {"below the open panel closes it", 121, [](UiFixture& f) { f.ui->mode_panel_state = 2; }, false, 3},
        {"beside the open panel's buttons", 118, [](UiFixture& f) { f.ui->mode_panel_state = 2; }, false, 2},
        {"the panel opening", 200, [](UiFixture& f) { f.ui->mode_panel_state = 1; }, false, 1},
        {"a moved press is no tap", 200, [](UiFixture& f) { f.ui->pointing.press_moved = true; }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::Game{};
        // The game has to be waiting for a click first; otherwise advanced() could not tell an
        // ignored tap from one that had nothing to advance.
        f.wait_for_click();
        const Point2 at{900, canvas_y(c.layout_y)};
        press(f, at);
        c.prepare(f);
        release(f, at);
        EXPECT_EQ(f.advanced(), c.advances);
        EXPECT_EQ(ui.mode_panel_state, c.panel);
        // Whatever the tap did, it must not have opened another screen over the game.
        EXPECT_EQ(ui.screen_stack.size(), 0u);
    }
}

TEST(PointerPress, ANoticeClosesForAPressOf7To199Frames) {
    struct Case {
        float frames;
        bool moved;
        bool closes;
    };
    // Both ends of the range are included: 7 and 199 close the notice, 6 and 200 do not. The last
    // row has a good length but has moved, and that alone rules it out.
    for (const Case& c : {Case{6, false, false}, Case{7, false, true}, Case{199, false, true},
                          Case{200, false, false}, Case{100, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, moved " << c.moved);
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::Game{};
        ui.notice.state = Notice::kNormal;
        f.wait_for_click();
        press(f, {900, 500});
        // Length and motion are written after the press, in place of running that many frames.
        ui.pointing.press_frames = c.frames;
        ui.pointing.press_moved = c.moved;
        release(f, {900, 500});
        EXPECT_EQ(ui.notice.closing, c.closes);
        // Holds for the rejected presses too: while a notice is up, no tap may fall through to the
        // text behind it.
        EXPECT_FALSE(f.advanced());
    }
}

TEST(PointerPress, CgViewSwipesTurnPagesAndClose) {
    struct Case {
        std::string name;
        std::vector<std::vector<uint64_t>> groups;
        Screen::CgView from;
        // Three canvas pixels make one layout unit, so 39 is the 13 that turns a page and 36 is
        // the 12 that does not.
        Point2 swipe;  // canvas pixels
        Screen::CgView to;
        uint8_t state;
        std::vector<uint64_t> sounds;
    };
    // The images form one ring across the groups: (0, 0), (0, 1), (1, 0). Going on from (0, 1) and
    // going back from (0, 0) both end at (1, 0), so only the `forward` flag of the leaving image
    // tells these two rows apart.
    const std::vector<std::vector<uint64_t>> two_groups{{10, 11}, {12}};
    const std::vector<Case> cases = {
        {"a swipe left of 13 shows the next image", two_groups, {0, 1}, {-39, 0}, {1, 0}, 3, {0}},
        {"a swipe right of 13 shows the previous one, wrapping", two_groups, {0, 0}, {39, 0}, {1, 0}, 3, {0}},
        {"a swipe right within a group", two_groups, {0, 1}, {39, 0}, {0, 0}, 3, {0}},
        {"a swipe of 12 does nothing", two_groups, {0, 1}, {-36, 0}, {0, 1}, 0, {}},
        {"a single image does not turn", {{10}}, {0, 0}, {-39, 0}, {0, 0}, 0, {}},
        {"a vertical swipe closes the viewer", two_groups, {0, 1}, {0, 40}, {0, 1}, 2, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        Ui& ui = *f.ui;
        ui.extras_screen->gallery.groups = c.groups;
        ui.screen = c.from;
        ui.screen_stack = {Screen::Gallery{}};
        // Zoom and pan get unusual values so that it shows whether they move over to the leaving
        // image when the page turns.
        ui.extras_screen->gallery.view_zoom = 2.0f;
        ui.extras_screen->gallery.view_pan = {30, -20};
        press(f, {600, 540});
        // Created after the press, so that only sounds of the release are counted.
        log::ScopedCapture capture;
        release(f, {600 + c.swipe[0], 540 + c.swipe[1]});
        EXPECT_EQ(game::test::played_system_sounds(capture), c.sounds);
        // The viewer is still the current screen even in the closing row: the swipe only starts
        // the closing state, and the screen change has not happened yet.
        const auto* shown = ui.screen.get_if<Screen::CgView>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->group, c.to.group);
        EXPECT_EQ(shown->image, c.to.image);
        EXPECT_EQ(ui.extras_screen->gallery.view_state, c.state);
        if (c.state == GalleryState::kChanging) {
            // The old image has to keep its place, zoom and pan because it is still drawn while it
            // leaves; the new one starts from zero in the viewer's own fields.
            const GalleryState::LeavingImage& old = ui.extras_screen->gallery.leaving;
            EXPECT_EQ(old.forward, c.swipe[0] < 0);
            EXPECT_EQ(old.group, c.from.group);
            EXPECT_EQ(old.image, c.from.image);
            EXPECT_EQ(old.zoom, 2.0f);
            EXPECT_EQ(old.pan, (std::array<float, 2>{30, -20}));
            EXPECT_EQ(ui.extras_screen->gallery.view_zoom, 0.0f);
            EXPECT_EQ(ui.extras_screen->gallery.view_timer, 0.0f);
        }
        // A turning viewer blocks the next swipe.
        if (c.state != GalleryState::kShowing) {
            press(f, {600, 540});
            // From 600 to 561 is again 39 pixels to the left, long enough to turn a page if the
            // viewer were at rest.
            release(f, {561, 540});
            EXPECT_EQ(ui.screen.get_if<Screen::CgView>()->image, c.to.image);
        }
    }
}

TEST(PointerPress, AMenuFlickLeftOrUpCloses) {
    struct Case {
        std::string name;
        Point2 to;  // layout units, from (400, 200)
        bool moved;
        bool closes;
    };
    // The limit lies between 6 and 7 units, and only left and up count. The last row travels as
    // far as the first, but without `press_moved` the release is not taken as a flick.
    const std::vector<Case> cases = {
        {"up by 7", {400, 193}, true, true},
        {"up by 6", {400, 194}, true, false},
        {"left by 7", {393, 200}, true, true},
        {"right by 7", {407, 200}, true, false},
        {"down by 7", {400, 207}, true, false},
        {"a press that did not move", {400, 193}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::Menu{};
        ui.screen_stack = {Screen::Game{}};
        // x 1200 is layout x 400. The spot must be free of menu items, since an item acts on the
        // press itself and would change the screen before the flick.
        press(f, {1200, canvas_y(200)});
        EXPECT_TRUE(ui.screen.is<Screen::Menu>()) << "no menu item under the press";
        ui.pointing.press_moved = c.moved;
        release(f, {c.to[0] * kLayoutScaleX, canvas_y(c.to[1])});
        EXPECT_EQ(ui.leaving, c.closes);
    }
}

// The flick handler is called directly, without a press and a release. The start point decides
// whether an edge flick counts: left of x 100, right of x 540 or above y 100, with those values
// themselves excluded.
TEST(PointerPress, GameScreenFlicks) {
    struct Case {
        std::string name;
        Point2 from, to;  // layout units
        std::function<void(UiFixture&)> prepare;
        std::function<bool(const Screen&)> screen;
        uint8_t panel;
    };
    const auto none = [](UiFixture&) {};
    const auto game = [](const Screen& s) { return s.is<Screen::Game>(); };
    // The backlog opens only when it has both an entry and a filed page. The row for the moment
    // after a load adds the entry alone and stays on the game screen.
    const auto with_backlog = [](UiFixture& f) {
        f.env.game->backlog.append({});
        f.env.game->message.backlog_pages.push_back({});
    };
    const std::vector<Case> cases = {
        {"right from the left edge opens the menu", {99, 200}, {110, 200}, none,
         [](const Screen& s) { return s.is<Screen::Menu>(); }, 0},
        {"right from x 100 does nothing", {100, 200}, {111, 200}, none, game, 0},
        {"left from the right edge opens the backlog", {541, 200}, {530, 200}, with_backlog,
         [](const Screen& s) { return s.is<Screen::Backlog>() && s.get_if<Screen::Backlog>()->scroll == 0; }, 0},
        {"left from x 540 does nothing", {540, 200}, {529, 200}, with_backlog, game, 0},
        {"left with an empty backlog does nothing", {541, 200}, {530, 200}, none, game, 0},
        {"left just after a load, with no page filed, does nothing", {541, 200}, {530, 200},
         [](UiFixture& f) { f.env.game->backlog.append({}); }, game, 0},
        {"no horizontal flick with the window hidden", {99, 200}, {110, 200},
         [](UiFixture& f) { f.ui->window_hidden = true; }, game, 0},
        {"a pull down from the top opens the panel", {300, 99}, {300, 106}, none, game, 1},
        {"a pull down from y 100 does nothing", {300, 100}, {300, 107}, none, game, 0},
        {"a pull down while the panel may not open does nothing", {300, 99}, {300, 106},
         [](UiFixture& f) { f.env.game->panel_locked = true; }, game, 0},
        {"a flick up closes the open panel", {300, 200}, {300, 193}, [](UiFixture& f) { f.ui->mode_panel_state = 2; },
         game, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::Game{};
        c.prepare(f);
        // Starts the history at the flick's own start, so the motion is measured from there and
        // not from an older stroke.
        ui.pointing.game_touch.reset(c.from);
        on_game_flick(ui, *f.env.game, *f.env.renderer, c.from, c.to);
        EXPECT_TRUE(c.screen(ui.screen)) << ui.screen.name();
        EXPECT_EQ(ui.mode_panel_state, c.panel);
    }
}

TEST(PointerPress, RipplesTakeTheFirstFreeOfSixteenSlots) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    press(f, {12, 34});
    EXPECT_EQ(ui.pointing.ripples[0].active, 1u);
    EXPECT_EQ(ui.pointing.ripples[0].x, 12.0f);
    EXPECT_EQ(ui.pointing.ripples[0].y, 34.0f);

    // All slots are taken and carry x = 1 as a mark. The next press is at x = 56, so any slot it
    // overwrote would show up.
    for (RippleSlot& r : ui.pointing.ripples) r = {1, 1, 1, 0.5f};
    press(f, {56, 78});
    for (const RippleSlot& r : ui.pointing.ripples) EXPECT_EQ(r.x, 1.0f) << "no 17th ripple";
    // With a single slot free, the press has to find it by searching, and must restart its age at
    // 0.
    ui.pointing.ripples[5].active = 0;
    press(f, {56, 78});
    EXPECT_EQ(ui.pointing.ripples[5].x, 56.0f);
    EXPECT_EQ(ui.pointing.ripples[5].age, 0.0f);

    // A slot is free again, so a missing ripple can only be due to the caution page.
    ui.pointing.ripples[7].active = 0;
    ui.intro_state = 1;  // the caution page
    press(f, {56, 78});
    EXPECT_EQ(ui.pointing.ripples[7].active, 0u);
}

TEST(PointerPress, AConfigPressStartsAListDragOnlyOutsideItsTargets) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Config{};
    ui.screen_stack = {Screen::Title{}};
    const std::vector<HitTarget> targets = hit_targets(ui, *f.env.game);
    ASSERT_FALSE(targets.empty());
    // The list area in canvas pixels, borders included. A drag may start here, but only where no
    // target lies.
    const auto in_area = [](Point2 p) { return p[0] >= 407 && p[0] <= 1809 && p[1] >= 165 && p[1] <= 1023; };
    std::optional<Point2> inside, outside;
    for (const HitTarget& t : targets)
        if (const Point2 c{t.x + t.width / 2, t.y + t.height / 2}; !inside && in_area(c)) inside = c;
    // Searches the area in steps of 7 pixels for the first point that no target covers, so the
    // test does not depend on the layout of the configuration page.
    for (float y = 165; y <= 1023 && !outside; y += 7)
        for (float x = 407; x <= 1809 && !outside; x += 7)
            if (!hit_target_at(targets, x, y)) outside = Point2{x, y};
    // Both points are dereferenced below, so the test stops here if either was not found.
    ASSERT_TRUE(inside && outside);

    press(f, *inside);
    EXPECT_EQ(ui.pointing.list_drag.active, 0u);
    release(f, *inside);
    // Pressing the target may have acted on it and left the screen, so the configuration is put
    // back before the second press.
    ui.screen = Screen::Config{};
    press(f, *outside);
    EXPECT_EQ(ui.pointing.list_drag.active, 1u);
    // The drag works in lines of a 720-high space and drops the fraction: canvas y 165 gives 110,
    // and 172 gives 114 from 114.67.
    const int32_t line = int32_t((*outside)[1] * 720.0f / 1080.0f);
    EXPECT_EQ(ui.pointing.list_drag.start, line);
    EXPECT_EQ(ui.pointing.list_drag.current, line);
    release(f, *outside);
    EXPECT_EQ(ui.pointing.list_drag.active, 0u);
    press(f, {300, 500});
    EXPECT_EQ(ui.pointing.list_drag.active, 0u) << "left of the list";
    // NaN must be turned away before the line is worked out, because converting it to an integer
    // is undefined behaviour in C++.
    press(f, {kNaN, kNaN});
    EXPECT_EQ(ui.pointing.list_drag.active, 0u) << "a bad position";
}

// On the second title's title a tap during the opening (the cards and the logo) asks it
// to skip ahead, as a pad button does; a tap in its menus is the title's own input.
TEST(PointerPress, ASecondTitleTapSkipsItsOpeningOnly) {
    struct Case {
        int32_t state;
        bool skips;
    };
    // State 54 is the last one before the range that can be skipped, and 55 is the first inside
    // it.
    for (const Case c : {Case{54, false}, Case{55, true}, Case{57, true}, Case{63, true}, Case{68, true},
                         Case{11, false}, Case{2, false}}) {
        UiFixture f(2);
        Ui& ui = *f.ui;
        ui.screen = Screen::Title{};
        ui.screen_stack.clear();
        ui.orvain->title.state = c.state;
        ui.orvain->title.skip_requested = false;
        // Without this check, a row that expects no skip could pass merely because input was
        // blocked.
        ASSERT_FALSE(ui.is_input_blocked()) << c.state;
        press(f, {960, 540});
        release(f, {960, 540});
        EXPECT_EQ(ui.orvain->title.skip_requested, c.skips) << "state " << c.state;
        EXPECT_TRUE(ui.screen.is<Screen::Title>()) << c.state;
    }
}

// The second title's load page over its title (state 25) takes a press alone: the
// press goes to the touch record and nowhere else, so it neither cuts the status badge
// short nor closes a notice; in the title's menu (state 11) the same press does both.
TEST(PointerPress, TheSecondTitlesLoadPageTakesAPressAlone) {
    struct Case {
        int32_t state;
        bool title_acts;
    };
    for (const Case c : {Case{25, false}, Case{11, true}}) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state);
        UiFixture f(2);
        Ui& ui = *f.ui;
        ui.screen = Screen::Title{};
        ui.screen_stack.clear();
        ui.orvain->title.state = c.state;
        // The badge starts in phase 1. A press that reaches the title moves it on to phase 3, and
        // one taken by the load page leaves it at 1.
        ui.save_data.status_badge = {0, 1.0f, StatusBadge::kRising};
        press(f, {960, 540});
        EXPECT_TRUE(ui.input.pointer_down);
        EXPECT_EQ(ui.touch.phase, TouchState::kDown) << "the page reads the press";
        EXPECT_EQ(ui.save_data.status_badge.phase, c.title_acts ? 3.0f : 1.0f) << "the badge";
        release(f, {960, 540});
        // Expected in both states: the touch record gets the release no matter who acts on the
        // press.
        EXPECT_EQ(ui.touch.release_pending, 1);

        ui.notice.state = Notice::kNormal;
        ui.notice.closing = false;
        press(f, {960, 540});
        // 20 frames without motion is well within the 7 to 199 that close a notice, so the state
        // alone decides the result.
        ui.pointing.press_frames = 20;
        release(f, {960, 540});
        EXPECT_EQ(ui.notice.closing, c.title_acts) << "the notice";
    }
}

TEST(PointerPress, TapsRouteToTheScreensItems) {
    // The title's configuration item, once the title has faded in; a bad position hits
    // nothing.
    {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.title.exit_fade_step = 0;
        ui.title.press_start = false;
        const std::vector<HitTarget> targets = hit_targets(ui, *f.env.game);
        const auto config = action_position(targets, UiAction::of(UiAction::OpenConfig));
        ASSERT_TRUE(config);
        const HitTarget& t = targets[*config];
        // Each bad press has one good coordinate on the item, so both axes have to be checked
        // separately. The item then acts on the press alone; no release follows.
        press(f, {kNaN, t.y + t.height / 2});
        press(f, {t.x + t.width / 2, kNaN});
        EXPECT_TRUE(ui.screen.is<Screen::Title>());
        press(f, {t.x + t.width / 2, t.y + t.height / 2});
        EXPECT_TRUE(ui.screen.is<Screen::Config>()) << ui.screen.name();
        EXPECT_EQ(ui.title.logo_alpha, 1.0f);
    }
    // The menu's tab column over a page the menu opened.
    {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::SaveLoad{0, true};
        ui.screen_stack = {Screen::Game{}, Screen::Menu{}};
        // Top edge of the third tab, counted from 0: 43.556 + 62.222 = 105.778, cut to 105 layout
        // units, then 253.125 canvas pixels. The extra pixel puts the press just inside.
        const float tab2 = std::trunc(43.556f + 31.111f * 2) * 2.4107144f;
        press(f, {100, tab2 + 1});
        EXPECT_TRUE(ui.screen.is<Screen::Config>()) << ui.screen.name();
        EXPECT_EQ(ui.menu_tab, 2u);
    }
    // The first tile of an empty load list.
    {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::SaveLoad{0, false};
        ui.screen_stack = {Screen::Title{}};
        press(f, {1331.001f, 200});
        EXPECT_NE(ui.notice.message, 193u) << "right of the tile";
        // Clears whatever the first press left behind, so the notice and the sound checked below
        // come from the press on the tile.
        ui.notice.state = Notice::kOff;
        log::ScopedCapture capture;
        press(f, {433.001f, 200});
        EXPECT_EQ(ui.notice.state, Notice::kNormal);
        EXPECT_EQ(ui.notice.message, 193u);
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{2});
    }
    // The control-help bar's back key once the common window has fully shown, whatever
    // the bar's own blend between its sets.
    {
        UiFixture f;
        Ui& ui = *f.ui;
        ui.screen = Screen::Backlog{};
        ui.screen_stack = {Screen::Game{}};
        ui.help_bar.state = HelpBar::kSteady;
        press(f, {1700, 1000});
        EXPECT_FALSE(ui.leaving) << "the window is not shown";
        int frames = 0;
        // At 0.04 a frame the window needs 25 frames; the limit of 40 only keeps a stuck fade from
        // looping forever. The press inside is left out on the frame that reaches 1, because it
        // would already close the screen.
        while (ui.update_state.common_window_alpha < 1.0f && frames < 40) {
            ui.update(*f.env.game, *f.env.renderer, 1000.0f / 60.0f);
            ++frames;
            if (ui.update_state.common_window_alpha < 1.0f) press(f, {1700, 1000});
        }
        EXPECT_EQ(frames, 25) << "0.04 a frame";
        EXPECT_FALSE(ui.leaving) << "while the window fades in";
        // Hiding the bar's own state shows that the back key depends on the window's alpha and on
        // nothing in the bar's blend.
        ui.help_bar.state = HelpBar::kHidden;
        press(f, {1700, 947.4107f});
        EXPECT_FALSE(ui.leaving) << "above the bar";
        press(f, {1700, 1000});
        EXPECT_TRUE(ui.leaving);
    }
}

}  // namespace
}  // namespace touch_test
}  // namespace ostrel::ui
