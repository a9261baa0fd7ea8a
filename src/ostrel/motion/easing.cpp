/*
 * Evaluates forty easing curves and drives a small tween record that animates a value along them.
 * ease_curve splits a curve number into a family and a form, and family_curve passes them to the
 * in, out or in-out routine, or joins the first two for out-in. A Tween keeps its end value plus
 * an offset, and its samplers scale that offset by the eased remaining fraction. Sampling changes
 * nothing, so the value moves only as tick is called between samples.
 */
#include "motion/easing.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"

namespace ostrel::motion {
namespace {

// The sine family uses these eight-digit constants, not full-precision pi.
constexpr double kHalfPi = 1.57079633;
constexpr double kPi = 3.14159265;
constexpr double kTwoPi = 6.28318531;
// The usual back-ease overshoot 1.70158 to four decimals, and (for in-out) that times 1.525;
// each "S1" is the overshoot plus one.
constexpr float kBackS = 1.7016f;
constexpr float kBackS1 = 2.7016f;
constexpr float kBackInOutS = 2.5949f;
constexpr float kBackInOutS1 = 3.5949f;

// The library calls run in double and are narrowed here, so the rest of each curve formula stays
// in single precision.
float f(double v) { return static_cast<float>(v); }
float pow_d(float x, int n) { return f(std::pow(static_cast<double>(x), n)); }
float exp2_d(float x) { return f(std::exp2(static_cast<double>(x))); }

// The bounce's four parabolas: 7.5625 is 2.75 squared; the breaks are 1, 2 and 2.5 over
// 2.75 and the centres 1.5, 2.25 and 2.625 over 2.75, written to nine decimals.
float bounce(float x) {
    const double v = x;
    // Neighbouring parabolas meet at the breaks: at 0.363636364 this one reaches 7.5625 * 0.132231
    // = 1, and the next gives 7.5625 * 0.033058 + 0.75 = 1.
    if (v < 0.363636364) return f(7.5625 * v * v);
    if (v < 0.727272727) {
        const double w = v - 0.545454545;
        return f(7.5625 * w * w + 0.75);
    }
    if (v < 0.909090909) {
        const double w = v - 0.818181818;
        return f(7.5625 * w * w + 0.9375);
    }
    const double w = v - 0.954545455;
    return f(7.5625 * w * w + 0.984375);
}

// Family index 0..9 (quad .. bounce) and form 0 in, 1 out, 2 in-out, 3 out-in.
float family_curve(int family, int form, float t, float b, float c, float d);

float in_curve(int family, float t, float b, float c, float d) {
    const float u = t / d;
    switch (family) {
    case 0: return c * u * u + b;
    case 1: return c * u * u * u + b;
    case 2: return c * pow_d(u, 4) + b;
    case 3: return c * pow_d(u, 5) + b;
    case 4: return -c * f(std::cos(static_cast<double>(u) * kHalfPi)) + c + b;
    case 5: return -c * (std::sqrt(1.0f - u * u) - 1.0f) + b;
    case 6:
        if (t == 0) return b;
        // The power starts at 2^-10, about 0.00098, and not at 0; taking off 0.001 * c brings the
        // start close to b, while t == 0 returns b exactly.
        return c * exp2_d(10.0f * (u - 1.0f)) + b - 0.001f * c;
    case 7: {
        if (t == 0) return b;
        if (u == 1) return b + c;
        const float p = 0.3f * d;
        // A quarter period of phase makes the sine -1 at v = 0, so with the leading minus the
        // oscillation arrives at b + c.
        const float s = p / 4.0f;
        const float v = u - 1.0f;
        return -c * exp2_d(10.0f * v) * f(std::sin(static_cast<double>(v * d - s) * kTwoPi / p)) + b;
    }
    // The value dips below b first: at u = 0.5 it is 0.25 * (1.3508 - 1.7016), about -0.088 of c.
    case 8: return c * u * u * (kBackS1 * u - kBackS) + b;
    default: return b + c - c * bounce((d - t) / d);
    }
}

float out_curve(int family, float t, float b, float c, float d) {
    const float u = t / d;
    switch (family) {
    case 0: return -c * u * (u - 2.0f) + b;
    case 1: {
        const float v = u - 1.0f;
        return c * (v * v * v + 1.0f) + b;
    }
    case 2: return -c * (pow_d(u - 1.0f, 4) - 1.0f) + b;
    case 3: return c * (pow_d(u - 1.0f, 5) + 1.0f) + b;
    case 4: return c * f(std::sin(static_cast<double>(u) * kHalfPi)) + b;
    case 5: {
        const float v = u - 1.0f;
        return c * std::sqrt(1.0f - v * v) + b;
    }
    case 6:
        if (t == d) return b + c;
        // 1.001 * (1 - 2^-10) is about 1.00002, so the curve closes on b + c just as the exact t
        // == d case takes over.
        return 1.001f * c * (1.0f - exp2_d(-10.0f * u)) + b;
    case 7: {
        if (t == 0) return b;
        if (u == 1) return b + c;
        const float p = 0.3f * d;
        const float s = p / 4.0f;
        return c * exp2_d(-10.0f * u) * f(std::sin(static_cast<double>(u * d - s) * kTwoPi / p)) + c + b;
    }
    case 8: {
        const float v = u - 1.0f;
        return c * (v * v * (kBackS1 * v + kBackS) + 1.0f) + b;
    }
    default: return c * bounce(u) + b;
    }
}

float in_out_curve(int family, float t, float b, float c, float d) {
    // h runs from 0 to 2 over the duration: below 1 is the first half, and in the second h - 2
    // runs from -1 to 0.
    const float h = t / (d / 2.0f);
    switch (family) {
    case 0:
        if (h < 1) return c / 2.0f * h * h + b;
        return -c / 2.0f * ((h - 1.0f) * (h - 3.0f) - 1.0f) + b;
    case 1:
        if (h < 1) return c / 2.0f * pow_d(h, 3) + b;
        return c / 2.0f * (pow_d(h - 2.0f, 3) + 2.0f) + b;
    case 2:
        if (h < 1) return c / 2.0f * pow_d(h, 4) + b;
        return -c / 2.0f * (pow_d(h - 2.0f, 4) - 2.0f) + b;
    case 3:
        if (h < 1) return c / 2.0f * pow_d(h, 5) + b;
        return c / 2.0f * (pow_d(h - 2.0f, 5) + 2.0f) + b;
    case 4: return -c / 2.0f * (f(std::cos(kPi * static_cast<double>(t / d))) - 1.0f) + b;
    case 5:
        if (h < 1) return -c / 2.0f * (std::sqrt(1.0f - h * h) - 1.0f) + b;
        return c / 2.0f * (std::sqrt(1.0f - (h - 2.0f) * (h - 2.0f)) + 1.0f) + b;
    case 6:
        if (t == 0) return b;
        if (t == d) return b + c;
        if (h < 1) return c / 2.0f * exp2_d(10.0f * (h - 1.0f)) + b - 0.0005f * c;
        return 1.0005f * c / 2.0f * (2.0f - exp2_d(-10.0f * (h - 1.0f))) + b;
    case 7: {
        if (t == 0) return b;
        if (h == 2) return b + c;
        const float p = 0.45f * d;
        const float s = p / 4.0f;
        const float v = h - 1.0f;
        const float sn = f(std::sin(static_cast<double>(v * d - s) * kTwoPi / p));
        if (h < 1) return -0.5f * c * exp2_d(10.0f * v) * sn + b;
        return 0.5f * c * exp2_d(-10.0f * v) * sn + c + b;
    }
    case 8:
        if (h < 1) return c / 2.0f * h * h * (kBackInOutS1 * h - kBackInOutS) + b;
        return c / 2.0f * ((h - 2.0f) * (h - 2.0f) * (kBackInOutS1 * (h - 2.0f) + kBackInOutS) + 2.0f) + b;
    default:
        if (t < d / 2.0f) return 0.5f * (c - c * bounce((d - 2.0f * t) / d)) + b;
        return 0.5f * c * bounce((2.0f * t - d) / d) + 0.5f * c + b;
    }
}

float family_curve(int family, int form, float t, float b, float c, float d) {
    switch (form) {
    case 0: return in_curve(family, t, b, c, d);
    case 1: return out_curve(family, t, b, c, d);
    case 2: return in_out_curve(family, t, b, c, d);
    default:
        // For positive d, the out curve covers the first half at double speed up to b + c / 2, and
        // the in curve goes on from there. With the quad family, t = 0.75 * d gives b + c / 2 + c
        // / 2 * 0.25 = b + 0.625 * c.
        if (t < d / 2.0f) return out_curve(family, 2.0f * t, b, c / 2.0f, d);
        return in_curve(family, 2.0f * t - d, b + c / 2.0f, c / 2.0f, d);
    }
}

}  // namespace

// Numbers 2 to 41 hold four forms for each of ten families: kind 16 gives k = 14, so family 3 and
// form 2, the in-out quint curve. d must not be 0, since the curves divide by it.
float ease_curve(int32_t kind, float t, float b, float c, float d) {
    if (kind < 2 || kind > 41) return b + t * c / d;
    const int k = kind - 2;
    return family_curve(k / 4, k % 4, t, b, c, d);
}

float progress_factor() { return std::bit_cast<float>(uint32_t{0x397FFFD5}); }

// Saturation and wrapping act at different steps. A delta of 400 degrees is first held at 32767;
// an overshooting f of 1.1 then gives 36043, which wraps to -29493 and comes back as -294.93.
float scale_hundredths(float delta, float f) {
    const int16_t h = round_sat<int16_t>(delta * 100.0f);
    const int32_t r = trunc_sat<int32_t>(static_cast<float>(h) * f);
    const auto low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(r)));
    return static_cast<float>(low) / 100.0f;
}

// The step is truncated toward zero, so a tween may need an extra tick: 60 ticks give a step of
// -68, which leaves 16 of 4096 after the 60th and finishes on the 61st.
Tween Tween::animate(float from, float to, int32_t kind, int32_t ticks) {
    if (ticks <= 0) return Tween{to, 0, kind, 0, 0};
    return Tween{to, from - to, kind, 4096, static_cast<int16_t>(-4096 / ticks)};
}

float Tween::sample_eased() const {
    const float p = static_cast<float>(progress) * progress_factor();
    // A time of p - 1 over a duration of -1 makes t / d equal 1 - p, the elapsed fraction. With
    // kind 2 and progress 1024, that is about 0.75, eased to 0.5625, so 0.4375 of delta remains.
    if (p > 0) return base + delta * (1.0f - ease_curve(kind, p - 1.0f, 0, 1, -1));
    return base;
}

float Tween::sample() const {
    // This shortcut exists in this sampler alone; the other two hand kind 16 to ease_curve, which
    // treats it as in-out quint.
    if (kind == 16) return base + delta * (static_cast<float>(progress) * progress_factor());
    return sample_eased();
}

float Tween::sample_hundredths() const {
    const float p = static_cast<float>(progress) * progress_factor();
    const float f = p > 0 ? 1.0f - ease_curve(kind, p - 1.0f, 0, 1, -1) : 0.0f;
    return base + scale_hundredths(delta, f);
}

void Tween::tick() {
    if (progress <= 0) return;
    const int32_t n = trunc_sat<int32_t>(static_cast<float>(progress) + static_cast<float>(step));
    // A step of 0 also ends the tween here, which is what animate stores for more than 4096 ticks.
    if (step < 0 && n > 0) {
        progress = static_cast<int16_t>(n);
    } else {
        progress = 0;
        step = 0;
    }
}

}  // namespace ostrel::motion
