/*
 * Fields are given a fixed random state, stepped by whole or fractional frame counts, then checked
 * for list sizes, the spawn accumulator's remainder, lifetimes and positions. A field often goes
 * through several steps, so a later expectation builds on what the earlier step left. The state is
 * seeded before the first step because spawning draws from it.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ui/draw/particles.hpp"

namespace ostrel::ui {
namespace {

// One piece comes per two frames and four sparkles per frame: 6 / 2 = 3 and 6 x 4 = 24. The next
// 1.5 frames are less than a piece costs, so they wait in the accumulator.
TEST(UiParticles, ASixFrameStepAddsThreePiecesAndTwentyFourSparkles) {
    TitleParticleField field;
    field.rng = game::tinymt32_init(7);
    step_title_particles(field, 6, 0);
    EXPECT_EQ(field.pieces.size(), 3u);
    EXPECT_EQ(field.sparkles.size(), 24u);
    EXPECT_EQ(field.spawn_accum, 0);
    // An odd frame count leaves the accumulator's remainder for the next step.
    step_title_particles(field, 1.5f, 0);
    EXPECT_EQ(field.pieces.size(), 3u);
    EXPECT_EQ(field.sparkles.size(), 30u);  // 4 x 1.5
    EXPECT_EQ(field.spawn_accum, 1.5f);
}

TEST(UiParticles, TheCapsHold) {
    TitleParticleField title;
    title.rng = game::tinymt32_init(1);
    // The lists start just under their caps: six frames would take 119 pieces to 122 and 190
    // sparkles to 214, but they stop at 120 and 200.
    title.pieces.assign(119, TitlePiece{0, 1, 1000, 0});
    title.sparkles.assign(190, TitleSparkle{0, 1, 1000, 0});
    step_title_particles(title, 6, 0);
    EXPECT_EQ(title.pieces.size(), 120u);
    EXPECT_EQ(title.sparkles.size(), 200u);
    EXPECT_EQ(title.spawn_accum, 0) << "drained at the cap";

    EmberField embers;
    embers.rng = game::tinymt32_init(2);
    embers.strength = 1;
    embers.particles.assign(97, Ember{1, 1000, 0});
    step_embers(embers, 8);
    EXPECT_EQ(embers.particles.size(), 100u);
    EXPECT_EQ(embers.spawn_accum, 0);
}

// A strength of 0.02 falling by 0.01 over two frames reaches 0, which clears the list; the
// unchanged generator status shows that no random number was drawn.
TEST(UiParticles, EmbersAtStrengthZeroDrawNothingAndEmpty) {
    EmberField embers;
    embers.rng = game::tinymt32_init(3);
    embers.strength = 0.02f;
    embers.strength_rate = -0.01f;
    embers.particles.assign(5, Ember{1, 1000, 0});
    const auto before = embers.rng.status;
    step_embers(embers, 2);
    EXPECT_TRUE(embers.particles.empty());
    EXPECT_EQ(embers.strength, 0);
    EXPECT_EQ(embers.rng.status, before);

    // Rising again starts from the empty list; particles expire past their life.
    embers.strength_rate = 0.5f;
    step_embers(embers, 3);
    ASSERT_EQ(embers.particles.size(), 3u);
    for (const Ember& e : embers.particles) {
        EXPECT_GE(e.life, 120);
        EXPECT_LT(e.life, 270);
        // The round trip through int holds only for a whole number of frames.
        EXPECT_EQ(e.life, float(int(e.life)));
    }
    embers.strength_rate = 0;
    // Ten steps of 30 make 300 frames, more than the longest life of 269, so the first three
    // embers must be gone by the end.
    for (int i = 0; i < 10; ++i) step_embers(embers, 30);
    for (const Ember& e : embers.particles) EXPECT_LE(e.age, e.life);
}

TEST(UiParticles, TheSameSeedGivesTheSameParticles) {
    TitleParticleField a, b;
    a.rng = b.rng = game::tinymt32_init(99);
    for (int i = 0; i < 5; ++i) {
        step_title_particles(a, 3, 1);
        step_title_particles(b, 3, 1);
    }
    // The sizes are asserted first because the loop indexes b by a's length.
    ASSERT_EQ(a.pieces.size(), b.pieces.size());
    for (size_t i = 0; i < a.pieces.size(); ++i) EXPECT_EQ(a.pieces[i].x, b.pieces[i].x);
}

TEST(UiParticles, SpawnAreasFollowTheTextLanguage) {
    struct Area {
        uint64_t language;
        float g, w, h, l, x;  // piece width, centre y, height; sparkle width, base y
    };
    const Area areas[] = {
        {0, 135, 340.5f, 75, 150, 399.38f},
        {1, 675, 260.25f, 50, 675, 319.375f},
        {2, 135, 334.5f, 75, 150, 395.375f},
        {7, 135, 340.5f, 75, 150, 399.38f},
    };
    constexpr float kTolerance = 0.01f;
    for (const Area& a : areas) {
        TitleParticleField field;
        field.rng = game::tinymt32_init(11);
        float min_x = 1e9f, max_x = -1e9f;
        // Twenty steps of two frames give 20 pieces and at most 160 sparkles, which stays under
        // the cap of 200.
        for (int i = 0; i < 20; ++i) {
            step_title_particles(field, 2, a.language);
            for (const TitleSparkle& s : field.sparkles) {
                // The span is centred on 480: a width of 150 allows 405 up to, but not including,
                // 555.
                EXPECT_GE(s.x, 480 - a.l / 2) << a.language;
                EXPECT_LT(s.x, 480 + a.l / 2) << a.language;
                EXPECT_LE(s.y, a.x) << a.language;
                EXPECT_GT(s.y, a.x - 215.25f) << a.language;
                min_x = std::min(min_x, s.x), max_x = std::max(max_x, s.x);
            }
        }
        EXPECT_GT(max_x - min_x, a.l * 0.8f) << "sparkles spread over the width, language " << a.language;
        ASSERT_EQ(field.pieces.size(), 20u);
        for (const TitlePiece& p : field.pieces) {
            // Back to where the piece appeared.
            const float x0 = p.x - p.vx * p.age, y0 = p.y + p.vy * p.age;
            // vy counts upwards while y grows downwards, so undoing the flight subtracts in x but
            // adds in y; the tolerance takes up the rounding.
            EXPECT_GE(x0, 480 - a.g / 2 - kTolerance) << a.language;
            EXPECT_LE(x0, 480 + a.g / 2 + kTolerance) << a.language;
            EXPECT_GE(y0, a.w - a.h / 2 - kTolerance) << a.language;
            EXPECT_LE(y0, a.w + a.h / 2 + kTolerance) << a.language;
            EXPECT_LE(p.kind, 2u);
        }
    }
}

}  // namespace
}  // namespace ostrel::ui
