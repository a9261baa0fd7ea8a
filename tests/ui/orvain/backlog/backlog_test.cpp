// The second title's backlog page: when it opens, its fades, the row cache, the pad,
// the wheel and the pointer over the list, voice replay, closing, and the jump back to
// an earlier line through its prompt and dialog.

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/backlog.hpp"
#include "sound/sound_system.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/backlog/backlog.hpp"
#include "ui/orvain/dialog/dialog.hpp"

namespace ostrel::ui {
namespace backlog_test {
namespace {

using State = OrvainBacklogState;
constexpr float kStep = OrvainUi::kStepMs;
constexpr int32_t kThumbObject = 38;

std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

// How a row of the fixture's backlog is made; rows count from the newest (row 0).
struct RowKinds {
    std::vector<int32_t> jumpable;
    std::vector<int32_t> voiced;
};

// The orvain sample on its game screen with `n` message lines in the backlog (and a
// stage point between each, which the page does not list); stepped by whole frames of
// the screens' update, each followed by the page's drawing, which places the row objects
// the pointer hits.
struct BacklogFixture {
    explicit BacklogFixture(int32_t n, const RowKinds& kinds = {}) {
        ui().screen = Screen::Game{};
        game::Game& g = game();
        g.scene_index = f.env.facts.control_flow_scene;
        g.wait = game::WaitState::of(game::WaitKind::Click);
        g.ended = false;
        for (int m = 0; m < 260; ++m) ui().orvain->dialogs.system_messages.push_back("line " + std::to_string(m));
        for (int32_t i = n - 1; i >= 0; --i) {
            game::GameSnapshot s;
            s.scene_index = f.env.facts.control_flow_scene;
            s.message_text = "row " + std::to_string(i);
            const bool jumpable = std::ranges::find(kinds.jumpable, i) != kinds.jumpable.end();
            s.vars = {{"F823", jumpable ? 1 : 0}};
            if (std::ranges::find(kinds.voiced, i) != kinds.voiced.end()) s.voice_name = "voice01";
            g.push_backlog_entry({}, {}, false, game::kBacklogStage);
            ids.insert(ids.begin(), g.push_backlog_entry(s, {f.env.facts.control_flow_scene, 0, 1}, false,
                                                         game::kBacklogMessage));
        }
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ui().update(game(), renderer(), kStep);
            drawn.clear();
            if (ui().orvain->page == kOrvainBacklogPage) OrvainBacklog::draw(ui(), game(), renderer(), drawn);
        }
    }
    // Steps until the page leaves `state`; false when it has not within `limit` steps.
    bool step_while(State state, int limit = 200) {
        for (int i = 0; i < limit && page().backlog_state == state && ui().orvain->page == kOrvainBacklogPage; ++i)
            step();
        return page().backlog_state != state || ui().orvain->page != kOrvainBacklogPage;
    }
    // Opened with button 6 and faded in to browsing.
    void open_to_browse() {
        press(kPadButton6);
        for (State s : {State::Starting, State::Initialising, State::FillingCache, State::FadingIn})
            ASSERT_TRUE(step_while(s));
        ASSERT_EQ(page().backlog_state, State::Browsing);
    }
    void press(uint32_t button, bool repeat = false) {
        f.pad(button, true, repeat);
        if (!repeat) f.pad(button, false);
    }
    // The pointer at a layout point, given in canvas pixels as the host gives it.
    void point(Point2 layout) { ui().on_pointer_moved(game(), layout[0] * 3.0f, layout[1] * 1080.0f / 448.0f); }
    // A tap: down, two held steps, up, one step.
    void tap(Point2 at) {
        point(at);
        ui().on_touch_down(game(), renderer());
        step(4);
        ui().on_touch_up(game(), renderer());
        step();
    }
    void stroke(Point2 from, Point2 to) {
        point(from);
        ui().on_touch_down(game(), renderer());
        step();
        point(to);
        step();
        ui().on_touch_up(game(), renderer());
        step();
    }
    // The middle of row r's place while the newest rows show (scroll offset 8).
    static Point2 on_row(int32_t r) { return {300, float(440 - (116 * r + 8 + 116) + 60)}; }
    bool voice_sounding() {
        for (const sound::VoiceSlot& v : game().sound->voice_slots)
            if (v.active || v.pending) return true;
        return false;
    }

    OrvainBacklog& page() { return ui().orvain->backlog; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
    std::vector<uint64_t> ids;  // the rows' keys, newest first
    std::vector<render::DrawItem> drawn;
};

TEST(OrvainBacklog, AvailableWhenTheBacklogHoldsAMessageLine) {
    BacklogFixture b(0);
    game::Game& g = b.game();
    EXPECT_FALSE(orvain_backlog_available(g));
    b.press(kPadButton6);
    EXPECT_EQ(b.ui().orvain->page, kOrvainNoPage);
    EXPECT_TRUE(b.ui().screen.is<Screen::Game>());

    g.push_backlog_entry({}, {}, false, game::kBacklogStage);
    EXPECT_FALSE(orvain_backlog_available(g)) << "a stage point is no row";
    g.push_backlog_entry({}, {0, 0, 1}, false, game::kBacklogMessage);
    EXPECT_TRUE(orvain_backlog_available(g));
    g.panel_locked = true;
    EXPECT_FALSE(orvain_backlog_available(g)) << "the script keeps the backlog shut";
    g.panel_locked = false;

    log::ScopedCapture capture;
    b.press(kPadButton6);
    EXPECT_TRUE(b.ui().screen.is<Screen::OrvainUi>());
    ASSERT_EQ(b.ui().screen_stack.size(), 1u);
    EXPECT_TRUE(b.ui().screen_stack[0].is<Screen::Game>());
    EXPECT_EQ(b.ui().orvain->page, kOrvainBacklogPage);
    EXPECT_EQ(b.page().rows.size(), 1u);
    EXPECT_EQ(b.page().backlog_state, State::Starting);
    b.step(2);
    EXPECT_EQ(played(capture), std::vector<uint64_t>{10});
    EXPECT_GT(b.ui().orvain->backlog_alpha, 0.0f);
    EXPECT_TRUE(b.game().menu_backdrop.shown);
}

// The row count sets the scroll range, the thumb and the thumb's hit height; with no
// rows the page still opens and closes.
TEST(OrvainBacklog, RowCountsSetTheRangeTheThumbAndItsHeight) {
    struct Case {
        int32_t rows;
        int32_t thumb, thumb_height;
    } cases[] = {{3, 0, 322}, {200, 322, 8}, {0, 0, 322}, {10, 322, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        BacklogFixture b(c.rows);
        OrvainBacklog::open(b.ui(), b.game(), b.renderer());
        for (State s : {State::Starting, State::Initialising, State::FillingCache, State::FadingIn})
            ASSERT_TRUE(b.step_while(s));
        ASSERT_EQ(b.page().backlog_state, State::Browsing);
        OrvainBacklog& p = b.page();
        EXPECT_EQ(p.thumb, c.thumb);
        EXPECT_EQ(p.scroll_offset, 8);
        EXPECT_EQ(b.ui().orvain->objects.objects[kThumbObject].hit_rect[3], c.thumb_height);
        for (int32_t s = 0; s < 8; ++s) {
            EXPECT_EQ(p.row_cache[size_t(s)].row, s);
            EXPECT_EQ(b.ui().orvain->objects.objects[size_t(42 + s)].flags & kObjActive, kObjActive);
        }
        // Down from the newest wraps to the oldest; with 3 rows the list cannot move.
        b.press(kPadDown);
        b.step(40);
        EXPECT_EQ(p.selected, std::max(c.rows - 1, 0));
        if (c.rows <= 3) {
            EXPECT_EQ(p.scroll_offset, 8);
        }
        if (c.rows == 0) {
            log::ScopedCapture capture;
            b.press(kPadLeft);
            b.step();
            EXPECT_EQ(p.backlog_state, State::Browsing);
            EXPECT_TRUE(played(capture).empty());
        }
        b.press(kPadCancel);
        b.step();
        ASSERT_EQ(p.backlog_state, State::Closing);
        ASSERT_TRUE(b.step_while(State::Closing));
        EXPECT_EQ(b.ui().orvain->page, kOrvainNoPage);
        EXPECT_TRUE(b.ui().screen.is<Screen::Game>());
        EXPECT_EQ(b.ui().orvain->objects.objects[42].flags & kObjActive, 0u);
    }
}

TEST(OrvainBacklog, HeldUpStopsAtTheOldestAndAFreshUpWrapsToTheNewest) {
    BacklogFixture b(6);
    b.open_to_browse();
    OrvainBacklog& p = b.page();
    for (int32_t r = 1; r <= 7; ++r) {
        b.press(kPadUp, true);
        b.step();
        EXPECT_EQ(p.selected, std::min(r, 5)) << "repeat " << r;
    }
    b.step(60);
    ASSERT_LT(p.scroll_offset, 0) << "the oldest rows show";
    log::ScopedCapture capture;
    b.press(kPadUp);
    b.step();
    EXPECT_EQ(p.selected, 0);
    EXPECT_EQ(p.target_offset, 8);
    EXPECT_EQ(played(capture), std::vector<uint64_t>{2});
}

TEST(OrvainBacklog, TheListEasesInWholeUnits) {
    BacklogFixture b(20);
    b.open_to_browse();
    OrvainBacklog& p = b.page();
    for (int32_t sign : {1, -1}) {
        SCOPED_TRACE(sign);
        p.scroll_offset = -400;
        p.target_offset = -400 + 30 * sign;
        std::vector<int32_t> steps;
        for (int i = 0; i < 14; ++i) {
            const int32_t before = p.scroll_offset;
            b.step();
            if (p.scroll_offset != before) steps.push_back((p.scroll_offset - before) * sign);
        }
        EXPECT_EQ(steps, (std::vector<int32_t>{5, 4, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1}));
        // The thumb follows the offset through the range S = trunc(16.1379 x 116) = 1871.
        EXPECT_EQ(p.thumb, p.scroll_offset * 322 / 1871 + 322);
    }
}

// Every closing input: state 11 with the cancel sound; a voice replayed from the page
// stops.
TEST(OrvainBacklog, ClosingInputsStopAReplayedVoice) {
    struct Case {
        const char* name;
        std::function<void(BacklogFixture&)> input;
    } cases[] = {
        {"cancel", [](BacklogFixture& b) { b.press(kPadCancel); }},
        {"button 6", [](BacklogFixture& b) { b.press(kPadButton6); }},
        {"L2", [](BacklogFixture& b) { b.press(kPadL2); }},
        // Right of the rows, so that no row takes the press.
        {"swipe left", [](BacklogFixture& b) { b.stroke({610, 200}, {540, 200}); }},
        {"back corner", [](BacklogFixture& b) { b.tap({600, 420}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BacklogFixture b(4, {{}, {0}});
        b.open_to_browse();
        b.press(kPadConfirm);
        b.step();
        ASSERT_TRUE(b.page().voice_played);
        ASSERT_TRUE(b.voice_sounding());
        log::ScopedCapture capture;
        c.input(b);
        if (b.page().backlog_state == State::Browsing) b.step();
        EXPECT_EQ(b.page().backlog_state, State::Closing);
        EXPECT_EQ(played(capture), std::vector<uint64_t>{1});
        EXPECT_FALSE(b.voice_sounding());
        EXPECT_TRUE(b.ui().orvain->hold_skip_latch);
        ASSERT_TRUE(b.step_while(State::Closing));
        EXPECT_EQ(b.ui().orvain->page, kOrvainNoPage);
        EXPECT_EQ(b.ui().touch.position, (Point2{320, 224}));
        EXPECT_EQ(b.ui().orvain->backlog_alpha, 0.0f);
    }
}

TEST(OrvainBacklog, ATapSelectsARowAndATapOnTheSelectedRowPlaysItsVoice) {
    BacklogFixture b(4, {{}, {1}});
    b.open_to_browse();
    OrvainBacklog& p = b.page();
    {
        log::ScopedCapture capture;
        b.tap(BacklogFixture::on_row(2));
        EXPECT_EQ(p.selected, 2);
        EXPECT_EQ(played(capture), std::vector<uint64_t>{2});
        EXPECT_FALSE(p.voice_played) << "row 2 has no voice";
    }
    b.tap(BacklogFixture::on_row(1));
    EXPECT_EQ(p.selected, 1);
    b.game().sound->voice_slots[0].stop();
    b.game().sound->voice_slots[1].stop();
    p.voice_played = false;
    b.tap(BacklogFixture::on_row(1));
    EXPECT_TRUE(p.voice_played);
    EXPECT_TRUE(b.voice_sounding());
    // Right of the voice's span a tap does not replay.
    b.game().sound->voice_slots[0].stop();
    b.game().sound->voice_slots[1].stop();
    p.voice_played = false;
    b.tap({560, BacklogFixture::on_row(1)[1]});
    EXPECT_FALSE(p.voice_played);
}

TEST(OrvainBacklog, TheWheelStepsWholeRowsAndKeepsTheRest) {
    BacklogFixture b(6);
    b.open_to_browse();
    OrvainBacklog& p = b.page();
    b.ui().on_scroll(false, 2.5f, 2.5f);
    b.step(5);
    EXPECT_EQ(p.selected, 2);
    EXPECT_FLOAT_EQ(p.backlog_wheel, 0.5f);
    b.ui().on_scroll(false, -1, -1);
    EXPECT_FLOAT_EQ(p.backlog_wheel, -1.0f) << "turned back: counted from 0";
    b.step(3);
    EXPECT_EQ(p.selected, 1);
    EXPECT_FLOAT_EQ(p.backlog_wheel, 0.0f);
}

TEST(OrvainBacklog, PressesWhileItOpensAreIgnored) {
    BacklogFixture b(4, {{0, 1, 2, 3}, {0}});
    log::ScopedCapture capture;
    b.press(kPadButton6);
    const std::array<uint32_t, 6> buttons{kPadCancel, kPadConfirm, kPadLeft, kPadUp, kPadDown, kPadButton6};
    int i = 0;
    while (b.page().backlog_state != State::Browsing && i < 100) {
        const State s = b.page().backlog_state;
        ASSERT_TRUE(s >= State::Starting && s <= State::FadingIn);
        b.press(buttons[size_t(i++) % buttons.size()]);
        b.step();
    }
    ASSERT_EQ(b.page().backlog_state, State::Browsing);
    EXPECT_EQ(b.page().selected, 0);
    EXPECT_FALSE(b.page().voice_played);
    EXPECT_EQ(played(capture), std::vector<uint64_t>{10});
}

TEST(OrvainBacklog, LeftOnARowThatCannotJumpDoesNothing) {
    BacklogFixture b(4, {{1}, {}});
    b.open_to_browse();
    log::ScopedCapture capture;
    b.press(kPadLeft);
    b.step(3);
    EXPECT_EQ(b.page().backlog_state, State::Browsing);
    EXPECT_TRUE(played(capture).empty());
}

// Left on a jumpable row shows the prompt; confirm asks through dialog 23 with decline
// focused. Declining returns to the prompt, cancel to browsing; accepting restores the
// row's entry as the page's jump, unless the entry has left the ring.
TEST(OrvainBacklog, JumpPromptDialogAndRestore) {
    enum Answer { Decline, Accept, AcceptGone };
    for (Answer answer : {Decline, Accept, AcceptGone}) {
        SCOPED_TRACE(answer);
        BacklogFixture b(5, {{2}, {}});
        b.open_to_browse();
        OrvainBacklog& p = b.page();
        b.press(kPadUp);
        b.step();
        b.press(kPadUp);
        b.step();
        ASSERT_EQ(p.selected, 2);
        {
            log::ScopedCapture capture;
            b.press(kPadLeft);
            b.step();
            EXPECT_EQ(p.backlog_state, State::PromptFadingIn);
            EXPECT_EQ(p.jump_key, b.ids[2]);
            EXPECT_EQ(played(capture), std::vector<uint64_t>{0});
        }
        ASSERT_TRUE(b.step_while(State::PromptFadingIn));
        ASSERT_EQ(p.backlog_state, State::Prompt);
        EXPECT_EQ(p.prompt_alpha, 1.0f);
        b.press(kPadConfirm);
        b.step();
        ASSERT_EQ(p.backlog_state, State::JumpDialog);
        const OrvainDialogState& d = b.ui().orvain->dialogs;
        EXPECT_NE(d.dialog_active, 0);
        EXPECT_EQ(d.dialog_focus, OrvainDialog::kDecline);
        EXPECT_EQ(d.slots[d.current_slot].text, "line 206");  // the jump question
        const size_t entries = b.game().backlog.size();
        b.step(20);  // the dialog takes answers once it shows

        if (answer != Decline) {
            b.press(kPadLeft);
            b.step();
            ASSERT_EQ(d.dialog_focus, OrvainDialog::kAccept);
        }
        b.press(kPadConfirm);
        ASSERT_TRUE(b.step_while(State::JumpDialog));
        if (answer == Decline) {
            EXPECT_EQ(p.backlog_state, State::Prompt);
            b.press(kPadCancel);
            b.step();
            ASSERT_TRUE(b.step_while(State::PromptFadingOut));
            EXPECT_EQ(p.backlog_state, State::Browsing);
            EXPECT_EQ(b.game().backlog.size(), entries);
            continue;
        }
        ASSERT_EQ(p.backlog_state, State::Jumping);
        size_t key_at = 0;
        while (b.game().backlog.at(key_at).id != b.ids[2]) ++key_at;
        if (answer == AcceptGone)
            while (!b.game().backlog.empty() && b.game().backlog.oldest().id <= b.ids[2]) b.game().backlog.drop_oldest();
        const size_t left = b.game().backlog.size();
        log::ScopedCapture capture;
        ASSERT_TRUE(b.step_while(State::Jumping));
        EXPECT_EQ(b.ui().orvain->page, kOrvainNoPage);
        EXPECT_TRUE(b.ui().screen.is<Screen::Game>());
        EXPECT_EQ(b.ui().orvain->backlog_alpha, 0.0f);
        EXPECT_FALSE(capture.capture().contains(log::Level::Error, "backlog restore"));
        if (answer == Accept) {
            // The ring is cut after the restored entry.
            ASSERT_EQ(b.game().backlog.size(), key_at + 1);
            EXPECT_EQ(b.game().backlog.newest().id, b.ids[2]);
            EXPECT_FALSE(b.game().message.message_visible) << "restored as the page's jump";
        } else {
            EXPECT_EQ(b.game().backlog.size(), left);
        }
    }
}

TEST(OrvainBacklog, ThePromptClosesOnCancelAndOnAnotherRow) {
    BacklogFixture b(4, {{0, 1}, {}});
    b.open_to_browse();
    OrvainBacklog& p = b.page();
    b.press(kPadLeft);
    b.step();
    ASSERT_TRUE(b.step_while(State::PromptFadingIn));
    {
        log::ScopedCapture capture;
        b.press(kPadRight);
        b.step();
        EXPECT_EQ(p.backlog_state, State::PromptFadingOut);
        EXPECT_EQ(played(capture), std::vector<uint64_t>{1});
    }
    ASSERT_TRUE(b.step_while(State::PromptFadingOut));
    EXPECT_EQ(p.backlog_state, State::Browsing);
    EXPECT_EQ(p.prompt_alpha, 0.0f);

    // The pointer over another row's slot (at the prompt's x) takes the prompt away.
    b.press(kPadLeft);
    b.step();
    ASSERT_TRUE(b.step_while(State::PromptFadingIn));
    b.point({100, BacklogFixture::on_row(1)[1]});
    b.step();
    EXPECT_EQ(p.backlog_state, State::PromptFadingOut);
}

}  // namespace
}  // namespace backlog_test
}  // namespace ostrel::ui
