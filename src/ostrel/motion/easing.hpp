#pragma once
// Easing curves of the stage's animated values and the compact tween record that the
// per-tick step counts down.

#include <cstdint>

namespace ostrel::motion {

// Curve numbers known to ease_curve; every other value is linear.
enum class EasingKind : int32_t {
    Linear = 0,
    InQuad = 2, OutQuad, InOutQuad, OutInQuad,
    InCubic, OutCubic, InOutCubic, OutInCubic,
    InQuart, OutQuart, InOutQuart, OutInQuart,
    InQuint, OutQuint, InOutQuint, OutInQuint,
    InSine, OutSine, InOutSine, OutInSine,
    InCirc, OutCirc, InOutCirc, OutInCirc,
    InExpo, OutExpo, InOutExpo, OutInExpo,
    InElastic, OutElastic, InOutElastic, OutInElastic,
    InBack, OutBack, InOutBack, OutInBack,
    InBounce, OutBounce, InOutBounce, OutInBounce,
};

// The curve `kind` at time t, running from b at t = 0 to b + c at t = d.
float ease_curve(int32_t kind, float t, float b, float c, float d);

// The single-precision factor that turns progress (1/4096 units) into a fraction;
// slightly below 1/4096, so progress 4096 samples at 0.99999744.
float progress_factor();

// The hundredths step of Tween::sample_hundredths: delta (degrees) rounded to
// hundredths and saturated to i16, scaled by f, truncated and wrapped to i16, back
// in degrees.
float scale_hundredths(float delta, float f);

// One animated value. progress counts the remaining fraction down from 4096 by
// `step` per animation tick; 0 or less means finished and only `base` counts.
struct Tween {
    float base = 0;    // the value once finished
    float delta = 0;   // start value minus end value
    int32_t kind = 0;  // EasingKind number
    int16_t progress = 0;
    int16_t step = 0;

    // A tween from `from` to `to` over `ticks` ticks; ticks <= 0 is an immediate change.
    static Tween animate(float from, float to, int32_t kind, int32_t ticks);
    // At rest on `value`.
    static Tween at(float value) { return Tween{value, 0, 0, 0, 0}; }

    float sample_eased() const;
    // As sample_eased, but kind 16 is a straight line in the remaining fraction.
    float sample() const;
    // For angles kept in hundredths of a degree.
    float sample_hundredths() const;

    // One animation tick: progress + step, kept while the step is negative and the
    // sum positive; otherwise the tween finishes (progress and step 0).
    void tick();

    bool operator==(const Tween&) const = default;
};

}  // namespace ostrel::motion
