/*
 * Steps the mode panel's controller frame by frame and checks what comes out: the panel's state
 * and progress, the questions it raises, the system sounds it logs and the draw items it emits.
 * The state runs from 0 (closed) through 1 (opening) and 2 (open) to 3 (closing) and back to 0,
 * with the progress going between 0 and 1 in twenty frames. Input arrives as taps, pointer
 * positions or a pad cursor, while presses mostly call the button handler directly. Variant 0
 * stands for the first title and variant 2 for the second, which differ in hit areas, sounds and
 * dialogs.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/host_requests.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"

namespace ostrel::ui {
namespace mode_panel_test {
namespace {

using game::test::played_system_sounds;

constexpr float kFrameMs = 16.666667f;  // exactly one frame of the controller
// The slot that a quick save fills in the first title and in the second.
constexpr uint64_t kFirstQuickSlot = 139, kSecondQuickSlot = 120;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The game screen of a title at a click wait, run frame by frame through the controller.
struct Panel : test::UiFixture {
    explicit Panel(unsigned variant = 0) : UiFixture(variant) {
        ui->screen = Screen::Game{};
        game::Game& g = *env.game;
        g.snapshot = game::GameSnapshot{};
        g.snapshot->scene_index = env.facts.control_flow_scene;
        g.snapshot->pc = 1;
        g.scene_index = env.facts.control_flow_scene;
        g.wait = game::WaitState::of(game::WaitKind::Click);
        // Three points are enough for the back button to be accepted; tests that want it refused
        // replace the list with a shorter one.
        g.history.assign(3, game::HistoryPoint{});
    }
    game::Game& game() { return *env.game; }
    // Steps the panel's controller alone. What advances in Ui::update, such as the glow, the
    // dialogs and the change of screens, stands still here, so tests of those call it themselves.
    void frames(int n) {
        for (int i = 0; i < n; ++i) ui->update_mode_panel(*env.game, *env.renderer, kFrameMs);
    }
    // Slides the panel fully in, its buttons refreshed on the way.
    void open() {
        // A failed ASSERT inside this helper returns from the helper but not from the test, so the
        // test carries on after reporting it.
        ui->mode_panel_state = 1;
        frames(20);
        ASSERT_EQ(ui->mode_panel_state, 2);
    }
    // A tap at a layout point (the pointer holds canvas pixels).
    void tap(float lx, float ly) {
        // The layout is 640 by 448 on a 1920 by 1080 canvas, hence the two factors: (320, 24)
        // becomes about (960, 57.9).
        ui->input.pointer = {lx * 3.0f, ly * 2.4107144f};
        ui->on_touch_down(*env.game, *env.renderer);
        ui->on_touch_up(*env.game, *env.renderer);
    }
    // Goes straight to the button handler, past the hit test and the check that the panel is open.
    // The capture lives for this one call, so the result holds this press's sounds alone, in
    // playing order.
    std::vector<uint64_t> press(uint64_t k) {
        log::ScopedCapture capture;
        press_mode_panel_button(*ui, *env.game, *env.renderer, k);
        return played_system_sounds(capture);
    }
    // Collects the items without rendering them, so positions, colours and order can be checked
    // without reading pixels.
    std::vector<render::DrawItem> draw() {
        std::vector<render::DrawItem> items;
        ui->mode_panel->draw(*ui, *env.game, *env.renderer, items);
        return items;
    }
};

// An item without a texture gives an empty string, which keeps the label filters below from
// following a null pointer.
std::string label(const render::DrawItem& item) {
    return item.texture && item.texture->texture ? std::string(item.texture->texture->desc.label) : std::string();
}

// Sees the first title's questions only: the second title asks on the OrvainUi screen, for which
// this returns nothing.
std::optional<uint32_t> asked(const Ui& ui) {
    const auto* question = ui.screen.get_if<Screen::Confirm>();
    return question ? std::optional(question->kind) : std::nullopt;
}

// ---------------------------------------------------------------- hit test

TEST(ModePanel, TheButtonUnderThePointerByTitle) {
    // The field p is the panel's progress; x and y are in layout units, not canvas pixels.
    struct Case {
        unsigned variant;
        float p, x, y;
        std::optional<uint64_t> button;
    };
    // In the first title button k starts at 25.333 + 73.667 * k and is 74.667 wide. Button 0 ends
    // at 100 and button 1 starts at 99, so 99.5 lies in both and the lower number wins, while 100
    // belongs to button 1. Button 7 ends at about 615.669, between the two last x values tried. At
    // half progress the row has been raised by 10.785 and ends at 22.4, so y 23 misses.
    const Case cases[] = {
        // The first title's row 6.637 .. 6.637 + 26.548147, its ranges overlapping by one.
        {0, 1, 99.5f, 6.637f, 0},
        {0, 1, 100, 6.637f, 1},
        {0, 1, 99.5f, 6.636f, std::nullopt},
        {0, 1, 99.5f, 33.185f, 0},
        {0, 1, 99.5f, 33.1852f, std::nullopt},
        {0, 1, 25.332f, 20, std::nullopt},
        {0, 1, 615.6f, 20, 7},
        {0, 1, 615.67f, 20, std::nullopt},
        // Half way in the row lies 32.36 higher.
        {0, 0.5f, 200, 6.637f - 10.785f + 1, 2},
        {0, 0.5f, 200, 23, std::nullopt},
        // The second title's band 2 .. 41 on whole numbers; x truncated.
        {2, 1, 95.9f, 2, 0},
        {2, 1, 95.9f, 41.9f, 0},
        {2, 1, 96, 20, std::nullopt},
        {2, 1, 50, 1.9f, std::nullopt},
        {2, 1, 50, 42, std::nullopt},
        {2, 1, 611.9f, 20, 7},
        // Hidden, the second title's band starts at 0 and ends above it.
        {2, 0, 50, 0, std::nullopt},
        // A NaN or huge pointer hits nothing.
        {0, 1, kNaN, 20, std::nullopt},
        {0, 1, 50, kNaN, std::nullopt},
        {2, 1, kNaN, 20, std::nullopt},
        {2, 1, 50, kNaN, std::nullopt},
        {2, 1, 1e30f, 20, std::nullopt},
        {0, 1, 50, 1e30f, std::nullopt},
    };
    // One fixture per title is enough, since the loop sets the progress and the pointer anew for
    // every case.
    Panel first(0), second(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "variant " << c.variant << " p " << c.p << " at " << c.x << ", " << c.y);
        Panel& f = c.variant == 2 ? second : first;
        f.ui->mode_panel_progress = c.p;
        f.ui->pointing.layout = {c.x, c.y};
        EXPECT_EQ(f.ui->mode_panel->button_at(*f.ui, f.game()), c.button);
    }
}

// ---------------------------------------------------------------- opening and closing

TEST(ModePanel, ATapNearTheTopOpensOnlyWhenThePanelMayOpen) {
    struct Case {
        const char* name;
        unsigned variant;
        std::function<void(Panel&)> setup;
        bool opens;
    };
    // Builds a setup step that puts up a choice of the given kind, so the table can name the kinds
    // that block the panel and those that do not.
    const auto choice = [](game::ChoiceKind kind) {
        return [kind](Panel& f) {
            f.game().choice.emplace();
            f.game().choice->kind = kind;
        };
    };
    // The titles disagree on a list choice: it leaves the first title's panel free to open but
    // blocks the second's. For the scene rule, 138 and 150 are refused and 151 is the first value
    // tried beyond them.
    const Case cases[] = {
        {"first title", 0, [](Panel&) {}, true},
        {"a list choice", 0, choice(game::ChoiceKind::List), true},
        {"an image choice", 0, choice(game::ChoiceKind::Images), false},
        {"a save-image choice", 0, choice(game::ChoiceKind::SaveImages), false},
        {"a pending panel action", 0, [](Panel& f) { f.ui->delayed_action = {DelayedAction::kRewind, 20, 0}; }, false},
        {"restricted input", 0, [](Panel& f) { f.game().panel_locked = true; }, false},
        {"second title", 2, [](Panel&) {}, true},
        {"second title, a list choice", 2, choice(game::ChoiceKind::List), false},
        {"second title, scene 138", 2, [](Panel& f) { f.game().scene_index = 138; }, false},
        {"second title, scene 150", 2, [](Panel& f) { f.game().scene_index = 150; }, false},
        {"second title, scene 151", 2, [](Panel& f) { f.game().scene_index = 151; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel f(c.variant);
        c.setup(f);
        // The rule is asked first and then exercised by a real tap on the same fixture, so the
        // touch path must agree with it. No frame runs after the tap, so an opened panel is still
        // in state 1.
        EXPECT_EQ(f.ui->mode_panel->may_open(*f.ui, f.game()), c.opens);
        f.tap(320, 24);
        EXPECT_EQ(f.ui->mode_panel_state, c.opens ? 1 : 0);
    }
    // With nothing else in the way, a screen other than the game's is enough to refuse.
    Panel off;
    off.ui->screen = Screen::Menu{};
    EXPECT_FALSE(off.ui->mode_panel->may_open(*off.ui, off.game()));
}

TEST(ModePanel, EachSlideTakesTwentyFramesAndTheOpeningShowsTheWindow) {
    Panel f;
    f.ui->mode_panel_state = 1;
    f.ui->window_hidden = true;
    // The pointer starts far below the panel. When the opening ends it has been brought up from
    // 420 to 398, still clear of the buttons, so nothing is hovered.
    f.ui->pointing.layout = {50, 420};
    // Stopping one frame short shows that the text window comes back with the last frame of the
    // slide and not at its start.
    f.frames(19);
    EXPECT_EQ(f.ui->mode_panel_state, 1);
    EXPECT_TRUE(f.ui->window_hidden);
    f.frames(1);
    EXPECT_EQ(f.ui->mode_panel_state, 2);
    EXPECT_EQ(f.ui->mode_panel_progress, 1.0f);
    EXPECT_FALSE(f.ui->window_hidden);
    EXPECT_EQ(f.ui->pointing.layout[1], 398.0f);
    EXPECT_FALSE(f.ui->panel_hover);

    // Below the open panel a tap closes it.
    f.tap(320, 200);
    EXPECT_EQ(f.ui->mode_panel_state, 3);
    // A leftover pad cursor, set so that the end of the closing slide has something to drop.
    f.ui->panel_cursor = 4;
    f.frames(19);
    EXPECT_EQ(f.ui->mode_panel_state, 3);
    EXPECT_GT(f.ui->mode_panel_progress, 0.0f);
    f.frames(1);
    EXPECT_EQ(f.ui->mode_panel_state, 0);
    EXPECT_EQ(f.ui->mode_panel_progress, 0.0f);
    EXPECT_FALSE(f.ui->panel_cursor);

    // Opened by the pointer held near the top, the pad cursor starts at the last button.
    f.ui->mode_panel->panel_last = 5;
    f.ui->pointing.layout = {300, 10};
    f.ui->pointing.cursor_timer = 3;
    // No touch is involved here: the frame step itself opens the panel from the pointer's
    // position. The x of 300 lies within button 3 (246.3 to 321), which is why the hover and the
    // remembered button change from 5 to 3 once the slide is done.
    f.frames(1);
    EXPECT_EQ(f.ui->mode_panel_state, 1);
    EXPECT_EQ(f.ui->panel_cursor, 5u);
    // Its opening ends with the button under the pointer hovered and remembered.
    f.frames(20);
    EXPECT_EQ(f.ui->mode_panel_state, 2);
    EXPECT_EQ(f.ui->panel_hover, 3u);
    EXPECT_EQ(f.ui->mode_panel->panel_last, 3u);
}

TEST(ModePanel, AfterAQuickLoadAnswerThePanelClosesAndStaysClosed) {
    Panel f;
    f.open();
    // The quick-load button was pressed at the top; the pointer is still fresh.
    f.ui->pointing.layout = {560, 20};
    // If the pointer stayed here, the panel could open again as soon as it had closed. The answer
    // has to move it away, and the five extra frames at the end watch for a reopening.
    f.ui->pointing.cursor_timer = 256;
    // Runs the answer itself, without showing the question first; the closing slide starts within
    // this call.
    f.ui->run_confirm_action(f.game(), *f.env.renderer, ConfirmAction{ConfirmAction::QuickLoad});
    EXPECT_EQ(f.ui->mode_panel_state, 3);
    f.frames(20);
    EXPECT_EQ(f.ui->mode_panel_state, 0);
    // The pointer waits in the middle of the screen, below the band that opens the panel.
    f.frames(5);
    EXPECT_EQ(f.ui->mode_panel_state, 0);
}

TEST(ModePanel, ATouchTheSecondTitlesQuestionTookOpensNothingOnceItCloses) {
    struct Case {
        const char* name;
        bool asked;  // the quick-load question is up when the finger comes down
        bool held;   // the finger stays down after the question closes
    };
    const Case cases[] = {{"on the game screen", false, false},
                          {"on the question, let go", true, false},
                          {"on the question, still held", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel f(2);
        game::Game& game = f.game();
        render::Renderer& renderer = *f.env.renderer;
        // Runs the panel's controller before the general update in each frame, so touches and the
        // dialog's fades advance along with the panel.
        const auto run = [&](int n) {
            for (int i = 0; i < n; ++i) {
                f.ui->update_mode_panel(game, renderer, kFrameMs);
                f.ui->update(game, renderer, kFrameMs);
            }
        };
        if (c.asked) {
            OrvainDialog::open_for_action(*f.ui, game, renderer, ConfirmAction{ConfirmAction::QuickLoad});
            run(20);  // the question fades in
            // Makes sure that the question is up and active before the finger comes down;
            // otherwise the touch would test the fade and not the question.
            ASSERT_EQ(f.ui->orvain->dialogs.dialog_active, 2);
        }
        // A person's tap at the top-left corner: eight frames down.
        f.ui->input.pointer = {0, 0};
        f.ui->on_touch_down(game, renderer);
        run(8);
        if (!c.held) f.ui->on_touch_up(game, renderer);
        run(2);
        if (!c.asked) {
            // The control case: without a question the same touch must open the panel, or the
            // checks below would pass for the wrong reason. How far the slide has come does not
            // matter.
            EXPECT_NE(f.ui->mode_panel_state, 0) << "the tap opens the panel";
            continue;
        }
        EXPECT_TRUE(f.ui->screen.is<Screen::OrvainUi>());
        EXPECT_EQ(f.ui->mode_panel_state, 0);
        // Answered No by cancel; the game screen comes back.
        f.ui->on_pad_button(game, renderer, kPadCancel, true, false);
        run(1);
        f.ui->on_pad_button(game, renderer, kPadCancel, false, false);
        // The question takes some frames to fade out. The limit of 60 turns a dialog that never
        // closes into a failure instead of an endless loop.
        for (int i = 0; i < 60 && !f.ui->screen.is<Screen::Game>(); ++i) run(1);
        ASSERT_TRUE(f.ui->screen.is<Screen::Game>());
        // Thirty frames are more than a whole slide, so a touch acted on late would have left the
        // panel opening or open by now.
        run(30);
        EXPECT_EQ(f.ui->mode_panel_state, 0) << "the question's touch is not replayed";
        // In the held case the finger has been down all this time; its release belongs to the
        // question's touch as well and must not open the panel.
        if (c.held) f.ui->on_touch_up(game, renderer);
        run(2);
        EXPECT_EQ(f.ui->mode_panel_state, 0) << "nor its release";
    }
}

TEST(ModePanel, TheOpenPanelFollowsThePointerWithTheCursorSoundOfItsTitle) {
    struct Case {
        unsigned variant;
        uint64_t sound;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}}) {
        SCOPED_TRACE(c.variant);
        Panel f(c.variant);
        f.open();
        f.ui->panel_cursor = 2;
        // Onto the pad's button: no sound, the pad cursor gives way to the hover.
        const auto move = [&](float x, float y) {
            f.ui->pointing.layout = {x, y};
            // The frame step uses this flag up, so it has to be set before each move. Further down
            // the pointer moves without it, and the hover stays on button 3.
            f.ui->pointing.activity = true;
            log::ScopedCapture capture;
            f.frames(1);
            return played_system_sounds(capture);
        };
        // An x of 200 is on button 2, where the pad cursor already stands, so the selection does
        // not change and no sound plays. At 300 it moves to button 3 and the title's cursor sound
        // is due.
        EXPECT_TRUE(move(200, 20).empty());
        EXPECT_EQ(f.ui->panel_hover, 2u);
        EXPECT_FALSE(f.ui->panel_cursor);
        EXPECT_EQ(move(300, 20), std::vector<uint64_t>{c.sound});
        EXPECT_EQ(f.ui->mode_panel->panel_last, 3u);
        EXPECT_TRUE(move(310, 20).empty()) << "the same button";
        // Without pointer activity the hover stays.
        f.ui->pointing.layout = {50, 20};
        f.frames(1);
        EXPECT_EQ(f.ui->panel_hover, 3u);
        EXPECT_TRUE(move(300, 200).empty()) << "off the buttons";
        EXPECT_FALSE(f.ui->panel_hover);
        // Leaving the buttons clears the hover but not the remembered button, which is where the
        // pad cursor starts the next time the panel opens.
        EXPECT_EQ(f.ui->mode_panel->panel_last, 3u);
    }
}

TEST(ModePanel, ATapOnAButtonDuringTheSlidePressesNothing) {
    Panel f;
    f.ui->mode_panel_state = 1;
    f.frames(10);
    log::ScopedCapture capture;
    f.tap(200, 20);
    EXPECT_FALSE(f.game().auto_mode);
    EXPECT_TRUE(played_system_sounds(capture).empty());
    // The early tap did not disturb the slide: ten more frames complete it, and the same tap then
    // presses button 2.
    f.frames(10);
    f.tap(200, 20);
    EXPECT_TRUE(f.game().auto_mode);
    // The capture spans both taps, so a single sound means that the tap during the slide stayed
    // silent.
    EXPECT_EQ(played_system_sounds(capture), std::vector<uint64_t>{1});
}

TEST(ModePanel, AnImageChoiceClosesTheOpenPanel) {
    for (const auto kind : {game::ChoiceKind::List, game::ChoiceKind::Images, game::ChoiceKind::SaveImages}) {
        SCOPED_TRACE(int(kind));
        Panel f;
        f.open();
        f.game().choice.emplace();
        f.game().choice->kind = kind;
        f.frames(1);
        // The same kinds that keep the first title's panel from opening also close it when it is
        // open, on the very next frame. A list choice leaves it open.
        EXPECT_EQ(f.ui->mode_panel_state, kind == game::ChoiceKind::List ? 2 : 3);
    }
}

TEST(ModePanel, TheHostBacklogRequestTogglesThePanel) {
    Panel f;
    host_backlog_request(*f.ui, f.game(), *f.env.renderer);
    EXPECT_EQ(f.ui->mode_panel_state, 1);
    // The slide is finished before the next request, so the toggle is tried on a fully open panel
    // and not in the middle of its movement.
    f.frames(20);
    host_backlog_request(*f.ui, f.game(), *f.env.renderer);
    EXPECT_EQ(f.ui->mode_panel_state, 3);
    f.frames(20);
    EXPECT_EQ(f.ui->mode_panel_state, 0);
}

// ---------------------------------------------------------------- presses

TEST(ModePanel, TheFirstTitlesPressesByButtonState) {
    struct Case {
        const char* name;
        std::function<void(Panel&)> setup;
        uint64_t button;
        uint64_t sound;  // the first sound; none for 99
        std::optional<uint32_t> asks;
        bool flashes;
    };
    // Replaces the fixture's three points. Back needs more than one point; with exactly two it is
    // also refused while the rewind counter is 1 or a choice is up.
    const auto points = [](size_t n, int32_t counter) {
        return [n, counter](Panel& f) {
            f.game().history.assign(n, game::HistoryPoint{});
            f.game().rewind_counter = counter;
        };
    };
    const auto nothing = [](Panel&) {};
    // Sound 1 marks an accepted press and 2 a refused one in the first title. An accepted press
    // here also raises a question and starts the flash; a refused one does neither.
    const Case cases[] = {
        {"back, one point", points(1, 0), 0, 2, std::nullopt, false},
        {"back, two points just after a rewind", points(2, 1), 0, 2, std::nullopt, false},
        {"back, two points", points(2, 0), 0, 1, ConfirmAction::Rewind, true},
        {"back, a choice on two points",
         [](Panel& f) {
             f.game().history.assign(2, game::HistoryPoint{});
             f.game().choice.emplace();
         },
         0, 2, std::nullopt, false},
        {"back, three points", nothing, 0, 1, ConfirmAction::Rewind, true},
        {"skip ahead", nothing, 4, 1, ConfirmAction::SkipAhead, true},
        {"quick load, empty slot", nothing, 6, 2, std::nullopt, false},
        {"quick load", [](Panel& f) { f.put_slot(kFirstQuickSlot, 5); }, 6, 1, ConfirmAction::QuickLoad, true},
        {"quick load, F025",
         [](Panel& f) {
             f.put_slot(kFirstQuickSlot, 5);
             f.game().set_var(game::var_names::kTeaTimeNoSave, 1);
         },
         6, 2, std::nullopt, false},
        {"rewind and fast-forward act only while held", nothing, 1, 99, std::nullopt, false},
        {"", nothing, 3, 99, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel f;
        // The setup has to come before open(), because the button states are refreshed during the
        // slide and the press goes by them.
        c.setup(f);
        f.open();
        // Cleared after the slide, so that the flag tells of this press alone.
        f.ui->sound_played = false;
        const auto sounds = f.press(c.button);
        if (c.sound == 99) {
            EXPECT_TRUE(sounds.empty());
            EXPECT_FALSE(f.ui->sound_played);
        } else {
            ASSERT_FALSE(sounds.empty());
            // Only the first sound is compared, since putting up a question may add sounds of its
            // own.
            EXPECT_EQ(sounds.front(), c.sound);
            EXPECT_TRUE(f.ui->sound_played);
        }
        EXPECT_EQ(asked(*f.ui), c.asks);
        // No frame has run since the press, so an accepted button still holds the full flash of
        // 10.
        EXPECT_EQ(f.ui->mode_panel->panel_flash[c.button], c.flashes ? 10.0f : 0.0f);
    }
}

// Skipping ahead is refused while a node of the flowchart replays and allowed while an
// ending replays, each replay chosen on its screen and run into the game as the player
// starts it.
TEST(ModePanel, SkipAheadIsRefusedWhileAFlowchartNodeReplaysOnly) {
    for (const bool node : {true, false}) {
        SCOPED_TRACE(node ? "a node of the chart" : "an ending");
        Panel f;
        Ui& ui = *f.ui;
        game::Game& g = f.game();
        ui.screen = Screen::Title{};
        ui.screen_stack.clear();
        if (node) {
            // A chart of one node, node 5.
            g.assets->title_tables.flowchart.rows = {{1, {{5, 3, 605, 405, -1, -1, -1, -1, -1}}}};
            // The node's bit has to be set before the chart opens for the cursor to find a cell to
            // stand on; the assertion below guards that step.
            game::bitset_test_and_set(g.node_bits, 5);
            ui.push_screen(Screen::Gallery{});
            open_flowchart(ui, g, true, 5);
            ASSERT_TRUE(ui.flowchart_screen->cursor_cell());
            ui.select_flowchart_node(g, *f.env.renderer);
        } else {
            game::bitset_test_and_set(g.ending_bits, 316);  // ending 5
            ui.push_screen(Screen::Endings{});
            ui.run_confirm_action(g, *f.env.renderer, ConfirmAction{ConfirmAction::ReplayEnding, 5});
        }
        ASSERT_TRUE(ui.leaving);
        // The replay starts through a screen change that takes several frames. The limit of 200
        // ends the loop if it never arrives, and the next assertion reports it.
        for (int i = 0; i < 200 && !ui.is_on_game_screen(); ++i) ui.update(g, *f.env.renderer, kFrameMs);
        ASSERT_TRUE(ui.is_on_game_screen()) << "the replay started";
        // Both replays count as an archive scene, so this flag alone cannot be what makes skip
        // ahead refuse one and accept the other.
        ASSERT_TRUE(g.archive_scene);
        f.open();
        ui.sound_played = false;
        const auto sounds = f.press(4);
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.front(), node ? 2u : 1u);
        EXPECT_EQ(asked(ui), node ? std::nullopt : std::optional<uint32_t>(ConfirmAction::SkipAhead));
    }
}

// The first title's back and skip buttons mark the click-wait cursor as pending and let
// go of it on the first marking press only; a refused press or another button leaves it.
TEST(ModePanel, TheFirstTitlesBackAndSkipLetTheClickWaitCursorGoOnce) {
    using Cursor = game::Game::ClickWaitCursor;
    struct Case {
        const char* name;
        uint64_t button;
        uint8_t mark_before;
        size_t points;
        uint8_t mark_after;
        Cursor cursor_after;
    };
    // The cursor pairs are (state, held). A fresh click wait gives {1, true}, and letting go turns
    // it into {2, false}. With the mark already at 2 the press is accepted but the cursor stays
    // held, which is the "once" of the rule.
    const Case cases[] = {
        {"back", 0, 0, 3, 2, {2, false}},
        {"skip ahead", 4, 0, 3, 2, {2, false}},
        {"back, marked already", 0, 2, 3, 2, {1, true}},
        {"back, refused", 0, 0, 1, 0, {1, true}},
        {"auto mode", 2, 0, 3, 0, {1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel f;
        f.game().start_click_wait();
        // Written after start_click_wait(), because starting a wait sets the mark back to 0 and
        // would wipe the case's value.
        f.game().pending_cursor_mark = c.mark_before;
        f.game().history.assign(c.points, game::HistoryPoint{});
        f.open();
        (void)f.press(c.button);
        EXPECT_EQ(f.game().pending_cursor_mark, c.mark_after);
        EXPECT_EQ(f.game().click_cursor.state, c.cursor_after.state);
        EXPECT_EQ(f.game().click_cursor.held, c.cursor_after.held);
    }
    // A new click wait takes a cursor of its own, unmarked.
    Panel f;
    f.game().start_click_wait();
    f.open();
    (void)f.press(0);
    // The press above left the mark at 2 and the cursor released; the new wait must undo both.
    f.game().start_click_wait();
    EXPECT_EQ(f.game().pending_cursor_mark, 0);
    EXPECT_EQ(f.game().click_cursor.state, 1);
    EXPECT_TRUE(f.game().click_cursor.held);
}

TEST(ModePanel, TheFirstTitlesAutoModeAndQuickSave) {
    Panel f;
    f.open();
    EXPECT_EQ(f.press(2), std::vector<uint64_t>{1});
    EXPECT_TRUE(f.game().auto_mode);
    EXPECT_EQ(f.ui->save_data.status_badge.kind, 3u);
    EXPECT_EQ(f.ui->mode_panel->panel_flash[2], 10.0f);
    // Auto mode on: the button's state is set, and turning it off flashes it no more.
    f.frames(1);
    // For the auto button a state of 1 means that the mode is on, not that the button is disabled,
    // so the next press is still accepted.
    EXPECT_EQ(f.ui->mode_panel->panel_button_state[2], 1);
    EXPECT_EQ(f.press(2), std::vector<uint64_t>{1});
    EXPECT_FALSE(f.game().auto_mode);
    // One frame has taken the flash from 10 to 9. A press that started it again would show 10
    // here.
    EXPECT_EQ(f.ui->mode_panel->panel_flash[2], 9.0f);

    EXPECT_EQ(f.press(5), std::vector<uint64_t>{1});
    EXPECT_TRUE(f.ui->save_data.image.slot_used(kFirstQuickSlot));
    EXPECT_EQ(f.ui->save_data.cooldown, 180u);
    EXPECT_EQ(f.ui->save_data.status_badge.kind, 1u);
    EXPECT_EQ(f.press(5), std::vector<uint64_t>{2}) << "cooling down";
    // Lifts the cooldown so that the next refusal can come only from the wait, which no longer
    // allows a save.
    f.ui->save_data.cooldown = 0;
    f.game().wait = game::WaitState::of(game::WaitKind::None);
    EXPECT_EQ(f.press(5), std::vector<uint64_t>{2}) << "not at a saveable wait";
}

TEST(ModePanel, TheSecondTitlesBackAndSkipWaitForThePanelActions) {
    struct Case {
        uint64_t button;
        bool actions;
        std::vector<uint64_t> first_sounds;  // before the dialog's own
        std::optional<uint8_t> page;
    };
    const Case cases[] = {
        {0, false, {}, std::nullopt},
        {4, false, {}, std::nullopt},
        {0, true, {0}, ConfirmAction::Rewind},
        {4, true, {0}, ConfirmAction::SkipAhead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "button " << c.button << " actions " << c.actions);
        Panel f(2);
        // Set before opening, for the same reason as the setups of the first title: the slide
        // refreshes the buttons.
        f.game().panel_actions = c.actions;
        f.open();
        const auto sounds = f.press(c.button);
        // Takes at most one sound. The min keeps the range valid when the press was silent, and
        // cuts off whatever the dialog plays after the accept sound.
        EXPECT_EQ(std::vector<uint64_t>(sounds.begin(), sounds.begin() + std::min(sounds.size(), size_t(1))),
                  c.first_sounds);
        EXPECT_EQ(f.ui->screen.is<Screen::OrvainUi>(), c.page.has_value());
        if (c.page) {
            EXPECT_EQ(f.ui->orvain->page, *c.page);
            // The game screen must lie on the stack under the dialog, so that there is something
            // to return to once it is answered.
            EXPECT_EQ(f.ui->screen_stack.back(), Screen(Screen::Game{}));
        }
        EXPECT_EQ(f.ui->mode_panel->panel_flash[c.button], c.actions ? 10.0f : 0.0f);
    }
    // With a choice shown, back needs two points and skip ahead asks nothing, after the
    // accept sound and flash.
    Panel f(2);
    f.game().panel_actions = true;
    f.open();
    f.game().choice.emplace();
    f.game().history.assign(1, game::HistoryPoint{});
    // Button 0 lacks its second point and button 4 meets the choice. Both still sound and flash as
    // accepted; only the dialog stays away.
    for (const uint64_t k : {0, 4}) {
        EXPECT_EQ(f.press(k), std::vector<uint64_t>{0});
        EXPECT_FALSE(f.ui->screen.is<Screen::OrvainUi>());
        EXPECT_EQ(f.ui->mode_panel->panel_flash[k], 10.0f);
    }
}

TEST(ModePanel, TheSecondTitlesQuickSaveOnceThenRefused) {
    Panel f(2);
    f.open();
    // The second title accepts with sound 0 and refuses with 1, one lower than the first title; 13
    // follows when the save is made.
    EXPECT_EQ(f.press(5), (std::vector<uint64_t>{0, 13}));
    EXPECT_EQ(f.ui->save_data.status_badge.kind, 1u);
    EXPECT_TRUE(f.ui->save_data.image.slot_used(kSecondQuickSlot));
    EXPECT_EQ(f.ui->save_data.cooldown, 180u);
    EXPECT_EQ(f.ui->mode_panel->panel_flash[5], 10.0f);
    // Cleared by hand, as the first press left it at 10 and a refused press could not otherwise be
    // seen to leave it alone.
    f.ui->mode_panel->panel_flash[5] = 0;
    EXPECT_EQ(f.press(5), std::vector<uint64_t>{1});
    EXPECT_EQ(f.ui->mode_panel->panel_flash[5], 0.0f);
    // Quick load asks through the second title's dialog.
    EXPECT_EQ(f.press(6).front(), 0u);
    EXPECT_EQ(f.ui->orvain->page, ConfirmAction::QuickLoad);
}

// ---------------------------------------------------------------- drawing

TEST(ModePanel, TheButtonRowsFollowTheButtonStates) {
    struct Case {
        const char* name;
        uint64_t button;
        float flash;
        bool lit;
        uint8_t state;
        std::vector<std::pair<int, float>> rows;  // (row, alpha) in order
    };
    // The sheet's rows are 0 disabled, 1 normal, 2 highlighted and 3 flashing or switched on. A
    // flash hides the highlight and the disabled look. A highlight over a disabled button draws
    // both, the highlight at 0.502. On the auto button state 1 means on, so its highlight replaces
    // row 3 instead of covering it.
    const Case cases[] = {
        {"flashing", 4, 3, true, 1, {{3, 1}}},
        {"highlighted and disabled", 4, 0, true, 1, {{0, 1}, {2, 0.502f}}},
        {"highlighted", 4, 0, true, 0, {{2, 1}}},
        {"highlighted, auto on", 2, 0, true, 1, {{2, 1}}},
        {"auto on", 2, 0, false, 1, {{3, 1}}},
        {"disabled", 6, 0, false, 1, {{0, 1}}},
        {"normal", 7, 0, false, 0, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel f;
        f.ui->mode_panel_state = 2;
        f.ui->mode_panel_progress = 1;
        f.ui->mode_panel->panel_flash[c.button] = c.flash;
        // Nothing runs a frame between these writes and the draw, since the controller would
        // refresh the button states over them.
        f.ui->mode_panel->panel_button_state[c.button] = c.state;
        if (c.lit) f.ui->panel_hover = c.button;
        const auto& sheet = **f.ui->part_table.find("mode_panel_btn_ja");
        std::vector<std::pair<int, float>> rows;
        for (const auto& item : f.draw()) {
            if (label(item) != "mode_panel_btn_ja") continue;
            // Turns texture coordinates back into sheet pixels. Cells start at 8 and repeat every
            // 232 across and 72 down, so (936, 152) is button 4, row 2: (936 - 8) / 232 = 4 and
            // (152 - 8) / 72 = 2.
            const float sx = item.uvs[0][0] * float(sheet.width), sy = item.uvs[0][1] * float(sheet.height);
            if (std::lround((sx - 8) / 232) != int64_t(c.button)) continue;
            EXPECT_FLOAT_EQ(item.corners[0][0], (25.333f + 73.667f * float(c.button)) * 3.0f);
            EXPECT_NEAR(item.corners[0][1], 6.637f * 2.4107144f, 1e-4);
            EXPECT_FLOAT_EQ(item.corners[2][0] - item.corners[0][0], 224);
            EXPECT_EQ(item.blend, render::BlendMode::Alpha);
            rows.emplace_back(int(std::lround((sy - 8) / 72)), item.color[3]);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(ModePanel, TheLastPressedButtonGlowsOverItsCellAsItFadesIn) {
    Panel f;
    f.open();
    EXPECT_EQ(f.press(2), std::vector<uint64_t>{1});  // auto mode on
    // The additive blend is what tells the glow from the button's ordinary cell, which uses the
    // same texture with alpha blending.
    const auto glows = [&] {
        std::vector<std::pair<float, float>> out;  // (x, alpha) of the additive copies
        for (const auto& item : f.draw())
            if (label(item) == "mode_panel_btn_ja" && item.blend == render::BlendMode::Add)
                out.emplace_back(item.corners[0][0], item.color[3]);
        return out;
    };
    EXPECT_TRUE(glows().empty()) << "the glow starts at nothing";
    const float x2 = (25.333f + 73.667f * 2) * 3.0f;
    for (const float level : {0.1f, 0.5f, 1.0f, 1.0f}) {
        SCOPED_TRACE(level);
        // Each update adds 0.1. The steps run 1, 4, 5 and 5 updates, so the totals are 1, 5, 10
        // and 15, and the last round shows that the glow stops at 1.
        for (int n = 0; n < (level == 0.5f ? 4 : level == 1.0f ? 5 : 1); ++n)
            f.ui->update(f.game(), *f.env.renderer, kFrameMs);
        const auto g = glows();
        ASSERT_EQ(g.size(), 1u);
        EXPECT_FLOAT_EQ(g[0].first, x2);
        EXPECT_NEAR(g[0].second, level, 1e-5);
    }
    // Another press moves it there, from nothing again.
    f.press(7);
    f.ui->update(f.game(), *f.env.renderer, kFrameMs);
    const auto g = glows();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_FLOAT_EQ(g[0].first, (25.333f + 73.667f * 7) * 3.0f);
    EXPECT_NEAR(g[0].second, 0.1f, 1e-5);
}

TEST(ModePanel, TheWindowSlidesWithTheProgressAndNothingShowsHidden) {
    Panel f;
    EXPECT_TRUE(f.draw().empty());
    f.ui->mode_panel_state = 1;
    f.ui->mode_panel_progress = 0.5f;
    const auto items = f.draw();
    // The window and the eight buttons.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(label(items[0]), "modepanel_window");
    // The offset eases out: (0.5 - 2) * -21.57 - 43.14 = -10.785, so half the progress covers
    // three quarters of the way down. At progress 0 the formula gives -43.14, the full height of
    // the window above the screen, and at 1 it gives 0.
    const float w = (0.5f - 2.0f) * (-43.14f * 0.5f) - 43.14f;
    EXPECT_FLOAT_EQ(items[0].corners[0][1], w * 2.4107144f);
    EXPECT_FLOAT_EQ(items[1].corners[0][1], (w + 6.637f) * 2.4107144f);
    // Under another screen, or while a confirmation closes, no button is highlighted.
    f.ui->panel_cursor = 1;
    // Counts the cells taken from row 2 of the sheet, the highlighted one, which starts at 8 + 2 *
    // 72 = 152.
    const auto lit_rows = [&] {
        int lit = 0;
        const auto& sheet = **f.ui->part_table.find("mode_panel_btn_ja");
        for (const auto& item : f.draw())
            lit += label(item) == "mode_panel_btn_ja" && std::lround(item.uvs[0][1] * float(sheet.height)) == 152;
        return lit;
    };
    EXPECT_EQ(lit_rows(), 1);
    // The confirmation has already left the screen but is still halfway through its fade, and that
    // alone must suppress the highlight.
    f.ui->closing_dialog.screen = Screen::Confirm{};
    f.ui->closing_dialog.anim[0] = 0.5f;
    EXPECT_EQ(lit_rows(), 0);
}

TEST(ModePanel, TheModeIconAndTheDragBarLieUnderThePanel) {
    struct Icon {
        uint64_t kind;
        float x, source_x, alpha;
    };
    // The source x picks an 88 pixel wide cell: 0, 88, 264 and 352 are columns 0, 1, 3 and 4. Kind
    // 5 shares kind 3's cell but is drawn at 0.6 of the strength, 0.5 * 0.6 = 0.3.
    for (const Icon c : {Icon{1, 1596, 0, 0.5f}, Icon{2, 1596, 88, 0.5f}, Icon{3, 1836, 264, 0.5f},
                         Icon{4, 1836, 352, 0.5f}, Icon{5, 1836, 264, 0.3f}}) {
        SCOPED_TRACE(c.kind);
        Panel f;
        // The state is left at 0: a progress above zero is enough for the window and its buttons
        // to be drawn.
        f.ui->mode_panel_progress = 1;
        f.ui->mode_panel->indicator_kind = c.kind;
        f.ui->mode_panel->indicator_alpha = 0.5f;
        // Items are painted in list order, so the icon standing first is what puts it under the
        // panel.
        const auto items = f.draw();
        ASSERT_EQ(items.size(), 1u + 1u + 8u);
        ASSERT_EQ(label(items[0]), "mode_disp");
        EXPECT_EQ(label(items[1]), "modepanel_window");
        const auto& icons = **f.ui->part_table.find("mode_disp");
        EXPECT_EQ(items[0].corners[0], (render::Point{c.x, 48}));
        EXPECT_EQ(items[0].corners[2], (render::Point{c.x + 88, 48 + 88}));
        EXPECT_FLOAT_EQ(items[0].uvs[0][0] * float(icons.width), c.source_x);
        EXPECT_FLOAT_EQ(items[0].color[3], c.alpha);
    }
    // The drag bar runs from the press, to the left for a leftward drag.
    for (const float dx : {88.0f, -88.0f}) {
        SCOPED_TRACE(dx);
        Panel f;
        f.ui->mode_panel->drag_origin = {200, 300};
        f.ui->mode_panel->drag_dx = dx;
        f.ui->mode_panel->drag_alpha = 1;
        // Full strength but no kind set, so no icon joins the bar and the list holds a single
        // item.
        f.ui->mode_panel->indicator_alpha = 1;
        const auto items = f.draw();
        ASSERT_EQ(items.size(), 1u);
        ASSERT_EQ(label(items[0]), "mode_skip_0");
        const auto& bar = **f.ui->part_table.find("mode_skip_0");
        // A drag of 88 gives 1.5 times the bar's width in canvas pixels, since 88 * 3 / 176 = 1.5.
        // A drag of -88 gives the same length with the opposite sign, which puts corner 1 to the
        // left of corner 0, at 600.
        const float length = dx * float(bar.width) * 3.0f / 176.0f;
        EXPECT_FLOAT_EQ(items[0].corners[0][0], 600);
        EXPECT_FLOAT_EQ(items[0].corners[1][0], 600 + length);
        EXPECT_NEAR(items[0].corners[2][1] - items[0].corners[0][1], float(bar.height) * 0.5f * 2.4107144f, 1e-4);
        EXPECT_FLOAT_EQ(items[0].color[3], 0.6f);
    }
}

TEST(ModePanel, TheSecondTitlesSpritesCrossFadeFromTheirPreviousState) {
    Panel f(2);
    f.open();
    f.ui->panel_cursor = 3;
    f.frames(1);
    // A copy, so the frames run later do not change the values being checked.
    const OrvainPanelSprite s = f.ui->mode_panel->orvain_panel_sprites[3];
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(s.previous, 0);
    EXPECT_FLOAT_EQ(s.blend, 0.8f);
    // Drawn: the window, each button's current state, and button 3's previous one over it.
    const auto items = f.draw();
    // The order is the window at 0, buttons 0 to 2 at 1 to 3, button 3's current state at 4 and
    // its fading previous state at 5, in the same place but from another cell. Once the fade is
    // over the extra item is gone.
    ASSERT_EQ(items.size(), 1u + 8u + 1u);
    EXPECT_FLOAT_EQ(items[4].color[3], 1.0f);
    EXPECT_FLOAT_EQ(items[5].color[3], 0.8f);
    EXPECT_EQ(items[4].corners[0], items[5].corners[0]);
    EXPECT_NE(items[4].uvs[0], items[5].uvs[0]);
    f.frames(5);
    EXPECT_EQ(f.ui->mode_panel->orvain_panel_sprites[3].previous, 1);
    EXPECT_EQ(f.draw().size(), 1u + 8u);
    // A flash shows state 4; a disabled, highlighted button 2 x 1 + 1.
    f.ui->mode_panel->panel_flash[6] = 10;
    f.ui->mode_panel->panel_button_state[5] = 1;
    f.ui->panel_cursor = 5;
    f.frames(1);
    EXPECT_EQ(f.ui->mode_panel->orvain_panel_sprites[6].current, 4);
    // A sprite's state is twice the disabled flag plus one for the highlight, so 2 * 1 + 1 = 3.
    // The pad cursor remains on button 5 below, but an opening panel drops the highlight and
    // leaves 2.
    EXPECT_EQ(f.ui->mode_panel->orvain_panel_sprites[5].current, 3);
    f.ui->mode_panel_state = 1;
    f.frames(1);
    EXPECT_EQ(f.ui->mode_panel->orvain_panel_sprites[5].current, 2) << "highlighted only while open";
}

// ---------------------------------------------------------------- bad input

TEST(ModePanel, WithoutItsPartsThePanelStillOpensPressesAndCloses) {
    Panel f;
    // With no textures to look up, drawing yields nothing, but sliding, pressing and closing must
    // not depend on them.
    f.ui->part_table.clear();
    f.open();
    EXPECT_EQ(f.press(2), std::vector<uint64_t>{1});
    EXPECT_TRUE(f.game().auto_mode);
    EXPECT_TRUE(f.draw().empty());
    f.tap(320, 200);
    f.frames(20);
    EXPECT_EQ(f.ui->mode_panel_state, 0);
}

TEST(ModePanel, ARefusedSaveWriteKeepsTheQuickSlotForTheNextWrite) {
    Panel f;
    // Makes a directory with something in it where the save file would go, so writing the file has
    // to fail.
    std::filesystem::create_directories(f.save_folder.save_path() / "keep");
    f.open();
    log::ScopedCapture capture;
    press_mode_panel_button(*f.ui, f.game(), *f.env.renderer, 5);
    // A failed write does not turn the press into a refused one: the accept sound plays and the
    // failure goes to the log as a warning.
    EXPECT_EQ(played_system_sounds(capture), std::vector<uint64_t>{1});
    bool warned = false;
    for (const auto& r : capture.capture().records())
        warned |= r.level == log::Level::Warn && r.message.starts_with("save to slot 139: ");
    EXPECT_TRUE(warned);
    // The slot stays filled in the save image in memory, so a later write can still carry it to
    // disk.
    EXPECT_TRUE(f.ui->save_data.image.slot_used(kFirstQuickSlot));
    std::filesystem::remove_all(f.save_folder.save_path());
}

TEST(ModePanel, AButtonPastSevenIsAnInternalFailure) {
    for (const unsigned variant : {0u, 2u}) {
        Panel f(variant);
        // Buttons run from 0 to 7, so 8 is the first number out of range; in both titles it must
        // throw instead of indexing past the per-button arrays.
        EXPECT_THROW(press_mode_panel_button(*f.ui, f.game(), *f.env.renderer, 8), InternalError);
    }
}

}  // namespace
}  // namespace mode_panel_test
}  // namespace ostrel::ui
