// The scene effects' sub-steps: focus effect, screen-effect particles, shake and sway.

#include <gtest/gtest.h>

#include <cmath>

#include "fx/screen_effect.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace {

constexpr float kStep = kEffectStepMs;

fx::FocusEffect started_focus() {
    fx::FocusEffect f;
    f.kind = 4;
    f.angle = 30;
    return f;
}

TEST(Focus, FadingOutEndsWhenTheStrengthRunsOut) {
    GameFixture f(0);
    f.game->focus.kind = 5;
    f.game->focus.strength = 0.01f;
    f.game->advance_focus_effect(5 * kStep);
    EXPECT_EQ(f.game->focus.kind, 0u);
    EXPECT_EQ(f.game->focus.strength, 0.0f);
    EXPECT_EQ(f.game->focus.counter, 1u);  // no sub-step after the one that ended it
}

TEST(Focus, SubStepsPresetsAndTheClimbingTarget) {
    GameFixture f(0);
    Game& g = *f.game;
    g.focus = started_focus();
    // 50 ms is three sub-steps; 10 ms is none and waits in the accumulator.
    g.advance_focus_effect(50);
    EXPECT_EQ(g.focus.counter, 3u);
    g.advance_focus_effect(10);
    EXPECT_EQ(g.focus.counter, 3u);
    EXPECT_NEAR(g.focus.accumulator, 10.0f + 50 - 3 * kStep, 1e-4);

    // Preset 11 has no row: the default (3.1, 200).
    g.set_var("F1121", 11);
    g.set_var("F1120", 100);
    g.advance_focus_effect(kStep);
    EXPECT_EQ(g.focus.preset_a, 3.1f);
    EXPECT_EQ(g.focus.preset_b, 200.0f);
    EXPECT_EQ(g.focus.target, -27.0f);
    g.set_var("F1121", 13);
    g.advance_focus_effect(kStep);
    EXPECT_EQ(g.focus.preset_a, 1.5f);
    EXPECT_EQ(g.focus.preset_b, 105.0f);

    // Preset 16 with F1120 = 0 climbs from -127 and reaches 0 at counter 678.
    g.focus = started_focus();
    g.set_var("F1121", 16);
    g.set_var("F1120", 0);
    g.advance_focus_effect(kStep);
    EXPECT_EQ(g.focus.target, -127.0f);
    g.focus.counter = 676;
    g.advance_focus_effect(kStep);
    EXPECT_EQ(g.focus.target, -1.0f);
    g.advance_focus_effect(kStep);
    EXPECT_EQ(g.focus.counter, 678u);
    EXPECT_EQ(g.focus.target, 0.0f);
}

TEST(Focus, PhaseWrapsAndAngleSwings) {
    GameFixture f(0);
    Game& g = *f.game;
    g.focus = started_focus();
    std::vector<float> angles;
    for (int update = 1; update <= 34; ++update) {
        g.advance_focus_effect(6 * kStep);  // one phase update every sixth sub-step
        angles.push_back(g.focus.angle);
        if (update == 33) {
            EXPECT_EQ(g.focus.phase, 3300);
            EXPECT_FALSE(g.focus.wrapped);
        }
    }
    EXPECT_EQ(g.focus.phase, 67);
    EXPECT_TRUE(g.focus.wrapped);
    // Past the wrap the pulse has no sine term.
    EXPECT_FLOAT_EQ(g.focus.pulse, 0.5f - 0.5f * std::cos(3.1415927f * 67 / 1666.0f));
    EXPECT_FLOAT_EQ(g.focus.offset_factor, 3.1f * (g.focus.pulse * 80 + 20) / 100);
    // Falling from 30 by 3: -30 on the 20th update, then -33 reflects to -27 and rises.
    EXPECT_EQ(angles[0], 27.0f);
    EXPECT_EQ(angles[19], -30.0f);
    EXPECT_EQ(angles[20], -27.0f);
    EXPECT_EQ(angles[21], -24.0f);
}

TEST(ScreenEffectStep, LineBurstsOnTheFirstTitle) {
    GameFixture f(0);
    Game& g = *f.game;
    fx::screen_effect_set_kind(g.screen_effect, 4, 0);
    auto used = [&] {
        return std::count_if(g.screen_effect.particles.begin(), g.screen_effect.particles.end(),
                             [](const fx::EffectParticle& p) { return p.sub_kind >= 0; });
    };
    // 16.7 ms does not reach the 32 ms interval, 33.3 ms does: a burst every second sub-step.
    for (int i = 0; i < 6; ++i) {
        g.advance_screen_effect(kStep);
        const auto n = used();
        if (i % 2 == 0) {
            EXPECT_EQ(n, i == 0 ? 0 : n) << i;
        } else {
            EXPECT_GE(n, 150) << i;
            EXPECT_LE(n, 199) << i;
            EXPECT_EQ(g.screen_effect.spawn_frames, 0);
            EXPECT_EQ(g.screen_effect.particles[0].sub_kind, 4);
            EXPECT_EQ(g.screen_effect.particles[0].alpha, 1.0f);
        }
    }
    EXPECT_EQ(g.screen_effect.state, 2);  // progress passed 1 on the second sub-step

    // Kind 30 fades its lines from 255 toward 0 over 100 ms, then places them at 0.
    fx::screen_effect_set_kind(g.screen_effect, 30, 0);
    g.advance_screen_effect(kStep);
    g.advance_screen_effect(kStep);  // the 20 ms interval: first burst at 33.3 ms
    EXPECT_NEAR(g.screen_effect.particles[0].alpha, (255 - 255 * (2000.0f / 60) / 100) / 255, 1e-5);
    g.advance_screen_effect(6 * kStep);
    EXPECT_EQ(g.screen_effect.particles[0].alpha, 0.0f);
    EXPECT_EQ(g.screen_effect.particles[0].keyframe, 1u);

    // The frame counter goes on from 180 past 32767.
    g.screen_effect.elapsed_frames = 32767;
    g.advance_screen_effect(kStep);
    EXPECT_EQ(g.screen_effect.elapsed_frames, 180);
}

TEST(ScreenEffectStep, NotesSpawnFallAndLeave) {
    GameFixture f(0);
    Game& g = *f.game;
    fx::ScreenEffect& e = g.screen_effect;
    fx::screen_effect_set_kind(e, 3, 10);
    e.rate = 1.0f;  // spawn on every sub-step
    g.advance_screen_effect(kStep);
    const fx::EffectParticle& p = e.particles[0];
    ASSERT_GE(p.sub_kind, 0);
    EXPECT_LE(p.sub_kind, 2);
    EXPECT_GE(p.y, -130.0f);
    EXPECT_LT(p.y, 20.0f);  // placed above the top edge and moved once
    EXPECT_EQ(p.alpha, 1.0f);
    EXPECT_FLOAT_EQ(e.progress, 0.1f);

    // A note past y 450 frees its slot; with all 50 in use none spawns.
    for (size_t i = 0; i < 50; ++i) {
        e.particles[i] = fx::EffectParticle{};
        e.particles[i].sub_kind = 1;
        e.particles[i].span = 80;
        e.particles[i].frame_ticks = 4;
        e.particles[i].y = 100;
        e.particles[i].vy = 1;
    }
    e.particles[7].y = 449;
    e.particles[7].vy = 2;
    g.advance_screen_effect(kStep);
    EXPECT_EQ(e.particles[7].sub_kind, -1);
    EXPECT_EQ(e.particles[8].frame, 0);  // age 1 of 4 ticks per cell
    for (size_t i = 50; i < e.particles.size(); ++i) ASSERT_EQ(e.particles[i].sub_kind, -1);
    EXPECT_EQ(std::count_if(e.particles.begin(), e.particles.end(), [](auto& q) { return q.sub_kind >= 0; }), 49);

    // Stopping: below 0 it stops at once without moving the notes.
    fx::screen_effect_set_kind(e, 0, 2);
    e.progress = 0.6f;
    const float y = e.particles[8].y;
    g.advance_screen_effect(kStep);
    EXPECT_EQ(e.state, 3);
    EXPECT_NE(e.particles[8].y, y);
    const float y2 = e.particles[8].y;
    g.advance_screen_effect(kStep);
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.progress, 0.0f);
    EXPECT_EQ(e.particles[8].y, y2);
}

TEST(ScreenEffectStep, FocusLinesOfTheSecondTitle) {
    GameFixture f(2);
    Game& g = *f.game;
    fx::screen_effect_set_kind(g.screen_effect, 4, 0);
    g.advance_screen_effect(kStep);
    const fx::EffectParticle first = g.screen_effect.particles[0];
    EXPECT_EQ(first.sub_kind, 0);
    EXPECT_EQ(first.span, 4);
    EXPECT_GE(first.alpha, 0.10f);
    EXPECT_LE(first.alpha, 0.50f);
    EXPECT_NEAR(std::hypot(first.x - 320, first.y - 224), 45, 5.01);
    EXPECT_EQ(g.screen_effect.particles[20].sub_kind, -1);
    // Each line lives four sub-steps.
    g.advance_screen_effect(3 * kStep);
    EXPECT_EQ(g.screen_effect.particles[0].age, 3);
    EXPECT_EQ(g.screen_effect.particles[0].x, first.x);
    g.advance_screen_effect(kStep);
    EXPECT_EQ(g.screen_effect.particles[0].age, 0);
}

TEST(ShakeAndSway, ShakeEndsAtRest) {
    GameFixture f(0);
    Game& g = *f.game;
    g.shake.amplitude = {4, 2};
    g.shake.duration = 50;
    g.advance_shake(kStep);
    EXPECT_LE(std::abs(g.shake.offset[0]), 4.0f);
    EXPECT_LE(std::abs(g.shake.offset[1]), 2.0f);
    EXPECT_NE(g.shake.offset, (std::array<float, 2>{0, 0}));
    g.advance_shake(2 * kStep);  // elapsed reaches 50 in the third sub-step
    EXPECT_EQ(g.shake.offset, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(g.shake.duration, 0.0f);
}

TEST(ShakeAndSway, SwayPeriodLengthAndDelay) {
    GameFixture f(0);
    Game& g = *f.game;
    StageSway& s = g.sway;
    // Whole sub-steps one call each: a float sum of many steps can fall just short.
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) g.advance_sway(kStep);
    };
    s.pending_amp_x = 100;
    s.pending_amp_y = 60;
    s.pending_period = 300;
    s.pending_cycles = 3;
    s.delay = 40;
    steps(2);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.delay, 8);
    steps(1);  // the third sub-step starts it
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.period, 18.0f);
    EXPECT_EQ(s.remaining, 53);  // 54 sub-steps, the first of them this one
    EXPECT_FLOAT_EQ(s.phase, 6.2832f / 18);
    EXPECT_EQ(g.layers.stage_offset, s.offset);
    EXPECT_GT(s.offset[0], 0.0f);
    // One period later the wave is back at its start, smaller.
    const float x1 = s.offset[0];
    steps(18);
    EXPECT_NEAR(s.offset[0] / x1, (1 - 19.0f / 54) / (1 - 1.0f / 54), 1e-3);
    steps(34);
    EXPECT_EQ(s.active, 1);
    steps(1);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.offset, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(g.layers.stage_offset, (std::array<float, 2>{0, 0}));
}

}  // namespace
}  // namespace ostrel::game::test
