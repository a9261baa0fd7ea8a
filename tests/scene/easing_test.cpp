/*
 * Checks the scalar easing curves, which are chosen by number, and the tween that samples them in
 * fixed steps. A tween holds its end value as the base and the way back to the start as the
 * change, while its progress counts down from 4096 to 0. Sampling adds the change, scaled by what
 * is left of the progress, to the base, so the end value comes out exact once progress is 0.
 */
#include "motion/easing.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace ostrel::motion {
namespace {

TEST(Easing, CurveValuesAtKnownPoints) {
    struct Case {
        int32_t kind;
        float u;
        float expected;
        float tolerance;
    };
    // Start 0, change 1 and duration 1 make the time argument equal to u. Kinds 42 and -5 name no
    // curve and come out linear, like 0 and 1.
    const Case cases[] = {
        {0, 0.3f, 0.3f, 0},          {1, 0.3f, 0.3f, 0},         {42, 0.3f, 0.3f, 0},
        {-5, 0.3f, 0.3f, 0},         {3, 0.5f, 0.75f, 0},        {6, 0.5f, 0.125f, 0},
        {12, 0.25f, 0.03125f, 1e-7f}, {19, 0.5f, 0.70710677f, 1e-6f}, {22, 0.5f, 0.13397461f, 1e-6f},
        {39, 0.5f, 0.765625f, 1e-6f}, {38, 0.5f, 0.234375f, 1e-6f}, {5, 0.25f, 0.375f, 0},
        {5, 0.75f, 0.625f, 0},       {34, 0.5f, -0.0877f, 1e-6f}, {27, 0.999f, 1.0000156f, 2e-6f},
        {27, 1.0f, 1.0f, 0},         {26, 0.0f, 0.0f, 0},         {26, 1.0f, 0.999f, 1e-6f},
        {20, 0.5f, 0.5f, 1e-6f},     {36, 0.5f, 0.5f, 1e-6f},     {40, 0.5f, 0.5f, 1e-6f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ease_curve(c.kind, c.u, 0, 1, 1), c.expected, c.tolerance) << "kind " << c.kind << " u " << c.u;
    }
    // Start and change are applied: InBack at u = 0.5 dips below the start.
    EXPECT_NEAR(ease_curve(34, 1.0f, 10.0f, 4.0f, 2.0f), 10.0f - 0.0877f * 4.0f, 1e-5f);
}

TEST(Easing, EveryCurveRunsFromStartToEnd) {
    for (int32_t kind = 0; kind <= 41; ++kind) {
        // The expo curves carry a 0.1% correction at the ends they do not test.
        const float tol = (kind >= 26 && kind <= 29) ? 0.011f : 1e-4f;
        EXPECT_NEAR(ease_curve(kind, 0.0f, 5.0f, 10.0f, 2.0f), 5.0f, tol) << kind;
        EXPECT_NEAR(ease_curve(kind, 2.0f, 5.0f, 10.0f, 2.0f), 15.0f, tol) << kind;
        // Out-in and in-out curves meet at the middle.
        if ((kind - 2) % 4 >= 2 && kind >= 2) {
            const float tol_mid = (kind == 37 || kind == 36 || kind >= 26) ? 0.011f : 1e-4f;
            EXPECT_NEAR(ease_curve(kind, 1.0f, 5.0f, 10.0f, 2.0f), 10.0f, tol_mid) << kind;
        }
    }
}

TEST(Easing, TweenStepsAndFinishes) {
    Tween t = Tween::animate(0.0f, 1.0f, 0, 3);
    // -4096 / 3 truncates to -1365, so three ticks leave a progress of 1; the fourth clamps to 0
    // and clears the step.
    EXPECT_EQ(t.step, -1365);
    std::vector<int16_t> seen{t.progress};
    while (t.progress > 0) {
        t.tick();
        seen.push_back(t.progress);
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{4096, 2731, 1366, 1, 0}));
    EXPECT_EQ(t.step, 0);
    EXPECT_EQ(t.sample_eased(), 1.0f);

    // A step that counts upward ends the tween on its first tick instead of running away from 0.
    Tween positive{1, 1, 0, 100, 5};
    positive.tick();
    EXPECT_EQ(positive.progress, 0);
    EXPECT_EQ(positive.step, 0);

    Tween now = Tween::animate(3.0f, 7.0f, 4, 0);
    EXPECT_EQ(now, (Tween{7.0f, 0, 4, 0, 0}));
}

TEST(Easing, TweenSampling) {
    // The factor lies just under 1/4096, so full progress samples slightly short of the start
    // value, here 5.
    EXPECT_EQ(std::bit_cast<uint32_t>(progress_factor()), 0x397FFFD5u);
    const Tween at_start{2.0f, 3.0f, 0, 4096, -100};
    const float p = 4096.0f * progress_factor();
    EXPECT_EQ(at_start.sample_eased(), 2.0f + 3.0f * p);
    EXPECT_NE(at_start.sample_eased(), 5.0f);
    EXPECT_EQ((Tween{2.0f, 3.0f, 7, 0, 0}).sample_eased(), 2.0f);

    // Kind 16 is the in-out quintic except through sample().
    const Tween quint{0.0f, 1.0f, 16, 1024, -10};
    const float q = 1024.0f * progress_factor();
    EXPECT_FLOAT_EQ(quint.sample(), q);
    // The curve runs over the elapsed part: (q - 1) / -1 is 1 - q, about 0.75 here.
    EXPECT_FLOAT_EQ(quint.sample_eased(), 1.0f - ease_curve(16, q - 1.0f, 0, 1, -1));
    EXPECT_NE(quint.sample(), quint.sample_eased());
    EXPECT_EQ((Tween{1.0f, 2.0f, 16, -3, 0}).sample(), 1.0f + 2.0f * (-3.0f * progress_factor()));
}

TEST(Easing, Hundredths) {
    EXPECT_EQ(scale_hundredths(4.0f, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(scale_hundredths(400.0f, 1.0f), 327.67f);  // clamped before scaling
    EXPECT_FLOAT_EQ(scale_hundredths(-400.0f, 1.0f), -327.68f);
    EXPECT_EQ(scale_hundredths(1.0f, NAN), 0.0f);
    // 4 becomes 400 hundredths; times f that is just under 200, which is cut to 199.
    const Tween rot{10.0f, 4.0f, 0, 2048, -1};
    EXPECT_FLOAT_EQ(rot.sample_hundredths(), 10.0f + 1.99f);  // f just under 0.5 truncates
    EXPECT_EQ((Tween{10.0f, 4.0f, 0, 0, 0}).sample_hundredths(), 10.0f);
}

}  // namespace
}  // namespace ostrel::motion
