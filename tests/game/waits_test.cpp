// The wait rules, advance input, the timed jump and whether the moment may be saved.

#include <gtest/gtest.h>

#include "sound/sound_system.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace {

// The WKST after the wait is the probe: it sets F001 to 1 as soon as the script moves on, so the
// time ticked until that variable changes is the length of the wait.
TEST(Waits, TimeWaitEndsAfterItsTime) {
    GameFixture f(0);
    testing::SceneScriptWriter w;
    w.command("WTTM", {"1000"}).command("WKST", {"F1", "0", "1"});
    f.load_script(w);
    f.tick(10.0f);  // runs WTTM
    ASSERT_EQ(f.game->wait.kind, WaitKind::Time);
    float elapsed = 0;
    // The 5000 ms cap turns a wait that never ends into a failed comparison instead of an endless
    // loop.
    while (f.game->vars.get("F001") == 0 && elapsed < 5000) {
        f.tick(10.0f);
        elapsed += 10.0f;
    }
    EXPECT_NEAR(elapsed, 1000.0f, 10.0f);

    // Fast skip ends it at once.
    GameFixture s(0);
    s.load_script(w);
    s.tick(10.0f);
    s.game->skip = true;
    s.tick(10.0f);
    EXPECT_EQ(s.game->wait.kind, WaitKind::None);
}

TEST(Waits, AdvanceInputOnAClickWait) {
    GameFixture f(0);
    Game& g = *f.game;
    g.wait = WaitState::of(WaitKind::Click);
    g.message.layout_counter = 10;
    g.message.reveal_cursor = 4.5f;
    // The reveal stands at 4.5 of 10, so the first press only completes the text and keeps the
    // wait; the second finds nothing left to reveal and ends it.
    g.on_advance_input();
    EXPECT_EQ(g.wait.kind, WaitKind::Click);
    EXPECT_EQ(g.message.reveal_cursor, 10.0f);
    g.on_advance_input();
    EXPECT_EQ(g.wait.kind, WaitKind::None);
    EXPECT_TRUE(g.clicked_since_jump);

    // The second argument of WaitState::time decides whether a press may end the wait: with false
    // it stays, with true it ends at once.
    g.wait = WaitState::time(100, false);
    g.on_advance_input();
    EXPECT_EQ(g.wait.kind, WaitKind::Time);
    g.wait = WaitState::time(100, true);
    g.on_advance_input();
    EXPECT_EQ(g.wait.kind, WaitKind::None);
    g.wait = WaitState::message(false);
    g.on_advance_input();
    EXPECT_EQ(g.wait.kind, WaitKind::None);
    // A choice on screen takes the input.
    g.wait = WaitState::of(WaitKind::Click);
    g.choice = ChoiceState::create("F100", ChoiceKind::List, {{"a", 0, false}});
    g.choice->phase = kChoiceShown;
    g.on_advance_input();
    EXPECT_EQ(g.wait.kind, WaitKind::Click);
}

TEST(Waits, ClickWaitWhileSkippingAndAutomaticAdvance) {
    GameFixture f(0);
    Game& g = *f.game;
    g.wait = WaitState::of(WaitKind::Click);
    g.skip = true;
    g.steps_per_frame = 2;
    // The two values bracket the limit for two steps per frame: with 48 ms on the counter the wait
    // survives the call, with 49 ms it ends.
    g.click_wait_ms = 48.0f;
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::Click);
    g.click_wait_ms = 49.0f;
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::None);

    // Automatic advance: the page-end delay before PGST, the line delay otherwise.
    for (const auto& [next, delay] : {std::pair{"PGST", 300.0f}, std::pair{"WKST", 100.0f}}) {
        GameFixture a(0);
        Game& h = *a.game;
        // The loaded command is what the script would run next, and it picks the delay: PGST waits
        // out time_c, thirty calls of 10 ms, and WKST waits out time_d, ten calls.
        a.load_command(next);
        h.settings.time_c = 300;
        h.settings.time_d = 100;
        h.auto_mode = true;
        h.wait = WaitState::of(WaitKind::Click);
        float waited = 0;
        while (h.wait.kind == WaitKind::Click && waited < 1000) {
            h.apply_wait_rules(10, 10, false);
            waited += 10;
        }
        EXPECT_FLOAT_EQ(waited, delay) << next;
        // Never while the voice plays.
        h.wait = WaitState::of(WaitKind::Click);
        // The counter starts again from zero, and 100 calls of 10 ms pass both delays, so the
        // active voice slot is what holds the wait.
        h.auto_wait_ms = 0;
        h.sound->voice_slots[h.sound->current_voice_slot].active = true;
        for (int i = 0; i < 100; ++i) h.apply_wait_rules(10, 10, false);
        EXPECT_EQ(h.wait.kind, WaitKind::Click) << next;
    }
}

TEST(Waits, MessageTransitionMovieAndLayerRules) {
    GameFixture f(0);
    Game& g = *f.game;
    g.wait = WaitState::message(false);
    g.text_done_ms = 15.0f;
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::Message);
    g.text_done_ms = 15.7f;
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::None);

    g.wait = WaitState::of(WaitKind::Transition);
    g.transition.state = 0;
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::Transition);
    g.transition.state = 2;
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::None);
    EXPECT_EQ(g.delay_ms, 12.5f);

    // Nothing here starts a movie or a layer motion, so both waits end at the first check. Halt
    // stays even after 1000 ms.
    g.wait = WaitState::of(WaitKind::Movie);
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::None);
    g.wait = WaitState::layer_wait(-1, 0x2F);
    g.apply_wait_rules(1, 1, false);
    EXPECT_EQ(g.wait.kind, WaitKind::None);
    g.wait = WaitState::of(WaitKind::Halt);
    g.apply_wait_rules(1000, 1000, true);
    EXPECT_EQ(g.wait.kind, WaitKind::Halt);
}

TEST(Waits, CanSaveNow) {
    // A Choice wait can be saved with choice kind 0 or 3, but not with kind 1 or with no choice at
    // all. Setting `ended` refuses a moment that could otherwise be saved.
    struct Case {
        WaitKind wait;
        std::optional<uint8_t> choice_kind;
        bool ended;
        bool can;
    } cases[] = {
        {WaitKind::Click, std::nullopt, false, true},  {WaitKind::TeaTime, std::nullopt, false, true},
        {WaitKind::Click, std::nullopt, true, false},  {WaitKind::Time, std::nullopt, false, false},
        {WaitKind::Movie, std::nullopt, false, false}, {WaitKind::Choice, std::nullopt, false, false},
        {WaitKind::Choice, 0, false, true},            {WaitKind::Choice, 1, false, false},
        {WaitKind::Choice, 3, false, true},            {WaitKind::Click, 2, false, true},
        {WaitKind::Choice, 3, true, false},
    };
    for (const auto& c : cases) {
        GameFixture f(0);
        f.game->wait = WaitState::of(c.wait);
        if (c.choice_kind) f.game->choice = ChoiceState::create("F100", ChoiceKind(*c.choice_kind), {});
        f.game->ended = c.ended;
        EXPECT_EQ(f.game->can_save_now(), c.can) << int(c.wait) << " " << int(c.choice_kind.value_or(9));
    }
}

TEST(Waits, TimedJumpAfter180Frames) {
    GameFixture f(2);
    Game& g = *f.game;
    testing::SceneScriptWriter w;
    // The 100000 ms wait is far longer than the test runs, so F001 can change only through the
    // jump. TARGET names the third command, which is why pending_jump holds index 2 below.
    w.command("XSKR", {"1", "TARGET"}).command("WTTM", {"100000"}).label("TARGET").command("WKST", {"F1", "0", "1"});
    f.load_script(w);
    g.timed_jump_armed = true;
    f.tick();
    ASSERT_EQ(g.pending_jump, 2u);
    ASSERT_EQ(g.wait.kind, WaitKind::Time);
    int frames = 1;
    while (g.vars.get("F001") == 0 && frames < 400) {
        f.tick();
        ++frames;
    }
    EXPECT_NEAR(frames, 181, 2);

    // A click holds the count for as long as its flag stays set; unarmed, it never fires.
    for (const bool armed : {true, false}) {
        GameFixture c(2);
        c.load_script(w);
        c.game->timed_jump_armed = armed;
        c.game->clicked_since_jump = armed;
        // 300 ticks go well past the 180 frames, so a count that was running would have fired by
        // now.
        for (int i = 0; i < 300; ++i) c.tick();
        EXPECT_EQ(c.game->vars.get("F001"), 0);
        EXPECT_EQ(c.game->pending_jump_frames, 0.0f);
    }
}

}  // namespace
}  // namespace ostrel::game::test
