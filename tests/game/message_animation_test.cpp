// The message window's step animations: opacity and hide fade, the glyphs' wave motion
// and the reveal cursor.

#include <gtest/gtest.h>

#include "game_fixture.hpp"

namespace ostrel::game::test {
namespace message_animation_test {
namespace {

// Steps the message window by hand, one call at a time with a chosen number of milliseconds, and
// reads the outcome from the message state. advance_message_window moves the window's opacity and
// hide fade and returns whether the opening still holds the reveal; advance_reveal takes such a
// hold as its second argument and otherwise moves the cursor towards the layout counter.
// advance_glyph_motion saves up time and moves glyph phases by whole frames. Every test builds its
// own game and sets the fields it depends on before the first call.
constexpr float kFrame = 16.666666f;

// A page of `units` reveal units with nothing shown yet, past the reveal hold.
void unrevealed_page(Game& g, uint64_t units) {
    g.message.layout_counter = units;
    g.message.reveal_cursor = 0;
    // The reveal is held on the tick whose number equals reveal_hold_frame, so the two must differ
    // here.
    g.frame_no = 10;
    g.reveal_hold_frame = 0;
    g.skip = false;
    g.message_read = false;
    g.settings.flag1 = false;  // unread text is revealed gradually
}

TEST(MessageAnimation, RevealRatePerTitleAndSpeed) {
    struct Case {
        const char* name;
        unsigned variant;
        // The scale depends on the title: a higher value is faster on the second, while on the
        // first it is milliseconds per unit, so a lower one is faster.
        float speed;
        float cursor;  // after one frame
    };
    const Case cases[] = {
        {"second title, speed 100", 2, 100.0f, 0.44298f},
        {"second title, speed 210", 2, 210.0f, 1.30698f},
        {"second title, speed 255 shows all", 2, 255.0f, 500.0f},
        {"first title, 20 ms per unit", 0, 20.0f, 16.666666f / 20.0f},
        {"first title, speed 0 shows all", 0, 0.0f, 500.0f},
    };
    for (const Case& c : cases) {
        GameFixture f(c.variant);
        Game& g = *f.game;
        // 500 units is far more than one gradual step covers, so a cursor of 500 can only mean
        // that the page was shown at once.
        unrevealed_page(g, 500);
        g.settings.value_a = c.speed;
        g.advance_reveal(kFrame, false);
        EXPECT_NEAR(g.message.reveal_cursor, c.cursor, 1e-4f) << c.name;
    }
}

TEST(MessageAnimation, RevealHoldsAndStopsAtTheCounter) {
    GameFixture f(0);
    Game& g = *f.game;
    unrevealed_page(g, 3);
    g.settings.value_a = 1.0f;  // 16.67 units per frame: capped at the counter
    g.advance_reveal(kFrame, true);
    EXPECT_EQ(g.message.reveal_cursor, 0.0f) << "the window's opening holds the reveal";
    g.reveal_hold_frame = g.frame_no;
    g.advance_reveal(kFrame, false);
    EXPECT_EQ(g.message.reveal_cursor, 0.0f) << "the message line's one-tick hold";
    g.reveal_hold_frame = 0;
    g.reveal_paused = true;
    g.advance_reveal(kFrame, false);
    EXPECT_EQ(g.message.reveal_cursor, 0.0f) << "paused by the screens";
    g.reveal_paused = false;
    g.advance_reveal(kFrame, false);
    EXPECT_EQ(g.message.reveal_cursor, 3.0f);

    unrevealed_page(g, 40);
    g.settings.value_a = 100.0f;
    // Set after unrevealed_page, which clears it. At 100 ms per unit one frame would reveal only
    // about 0.17 units, so reaching 40 must come from the skip.
    g.skip = true;
    g.advance_reveal(kFrame, false);
    EXPECT_EQ(g.message.reveal_cursor, 40.0f) << "skipping shows all";
}

TEST(MessageAnimation, WindowFadesInOver128Ms) {
    GameFixture f(0);
    Game& g = *f.game;
    g.message.message_visible = true;
    g.message.window_alpha = 0;
    // Each call adds 16 / 128 = 0.125, so seven calls give 0.875 and the eighth reaches 1.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(g.advance_message_window(16.0f, false)) << "opening holds the reveal";
    EXPECT_FLOAT_EQ(g.message.window_alpha, 0.875f);
    g.advance_message_window(16.0f, false);
    EXPECT_EQ(g.message.window_alpha, 1.0f);
    EXPECT_FALSE(g.advance_message_window(16.0f, false));

    // A closed window (F1103) never holds the reveal.
    g.message.window_alpha = 0.5f;
    // At opacity 0.5 the window would otherwise still be opening and return true.
    g.vars.set("F1103", 1);
    EXPECT_FALSE(g.advance_message_window(16.0f, false));
}

TEST(MessageAnimation, ClosingWindow) {
    GameFixture f(0);
    Game& g = *f.game;
    g.message.message_visible = false;
    g.message.window_alpha = 1;
    g.settings.flag13 = false;  // without the reveal animation the window closes at once
    g.advance_message_window(kFrame, false);
    EXPECT_EQ(g.message.window_alpha, 0.0f);

    g.settings.flag13 = true;
    g.message.window_alpha = 1;
    g.message.window_fast_fade = true;
    g.advance_message_window(kFrame, false);
    // The fast fade takes 64 ms, half the opening time: 16.67 / 64 = 0.26042 per frame. Four
    // frames would remove 1.04, so the last one stops at 0.
    EXPECT_NEAR(g.message.window_alpha, 1 - 0.26042f, 1e-6f);
    EXPECT_TRUE(g.message.window_fast_fade);
    for (int i = 0; i < 3; ++i) g.advance_message_window(kFrame, false);
    EXPECT_EQ(g.message.window_alpha, 0.0f);
    EXPECT_FALSE(g.message.window_fast_fade) << "cleared when the window is closed";
}

TEST(MessageAnimation, HideFadeRunsAndSkipCompletesIt) {
    GameFixture f(0);
    Game& g = *f.game;
    g.message.message_visible = true;
    g.message.window_alpha = 1;
    g.message.window_fade = 1;
    // Change per millisecond, its sign giving the direction: 150 ms take 0.5 off. A rate of 0
    // means that no fade is running.
    g.message.window_fade_rate = -1.0f / 300.0f;
    g.advance_message_window(150.0f, false);
    EXPECT_NEAR(g.message.window_fade, 0.5f, 1e-6f);
    EXPECT_LT(g.message.window_fade_rate, 0.0f);
    // One millisecond alone would move the fade by about 0.003, so the jump to 0 comes from the
    // skip argument.
    g.advance_message_window(1.0f, true);
    EXPECT_EQ(g.message.window_fade, 0.0f);
    EXPECT_EQ(g.message.window_fade_rate, 0.0f);

    g.message.window_fade_rate = 1.0f / 500.0f;  // a fade-out
    // 600 / 500 = 1.2 passes the end, so the fade is capped at 1 and its rate cleared.
    g.advance_message_window(600.0f, false);
    EXPECT_EQ(g.message.window_fade, 1.0f);
    EXPECT_EQ(g.message.window_fade_rate, 0.0f);
}

TEST(MessageAnimation, GlyphMotionWrapsPhases) {
    GameFixture f(0);
    Game& g = *f.game;
    text::LaidGlyph wave{};
    wave.outline = 1;
    wave.outline_style = 1;
    // Just below the wrap, so a single step of 0.01 crosses it.
    wave.phase_a = 6.28f;
    wave.rate_a = 0.01f;
    wave.phase_b = 1.0f;
    wave.rate_b = 0.02f;
    text::LaidGlyph drift = wave;
    drift.outline_style = 2;
    text::LaidGlyph still = wave;
    still.outline = 0;
    g.message.page_glyphs = {wave, drift, still};

    g.advance_glyph_motion(10.0f);
    EXPECT_EQ(g.message.page_glyphs[0].phase_a, 6.28f) << "less than a frame: nothing moves";
    g.advance_glyph_motion(10.0f);
    const auto& p = g.message.page_glyphs;
    // The wrap subtracts 6.2832 and not an exact 2 pi, which would differ by about 1.5e-5 and fail
    // this tolerance.
    EXPECT_NEAR(p[0].phase_a, 6.29f - 6.2832f, 1e-5f);
    // The starting rate of 0.01 lies below the drawn range, so a rate that was not redrawn cannot
    // pass.
    EXPECT_GE(p[0].rate_a, 0.0125f);
    EXPECT_LT(p[0].rate_a, 0.04f);
    EXPECT_NE(p[0].rate_a, 0.01f) << "kind 1 draws a new rate at the wrap";
    EXPECT_EQ(p[1].rate_a, 0.01f) << "other kinds keep their rate";
    EXPECT_NEAR(p[1].phase_a, 6.29f - 6.2832f, 1e-5f);
    EXPECT_FLOAT_EQ(p[0].phase_b, 1.02f);
    EXPECT_EQ(p[0].rate_b, 0.02f);
    EXPECT_EQ(p[2].phase_a, 6.28f) << "only outline glyphs move";
    // Two calls of 10 ms pay for one frame; the remaining 3.33 ms carry over to the next call.
    EXPECT_NEAR(g.message.glyph_motion_acc_ms, 20.0f - kFrame, 1e-4f);
}

}  // namespace
}  // namespace message_animation_test
}  // namespace ostrel::game::test
