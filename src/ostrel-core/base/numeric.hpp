#pragma once
// Audited number conversions: rounding and truncation with saturation, the Euclidean
// modulo of floats and shortest round-trip float formatting; the integer arithmetic
// (wrapping, Euclidean division) is in base/wrapping.hpp, which this includes.

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "base/wrapping.hpp"

namespace ostrel {

// The three conversions below use the compiler's builtins, which are what <cmath>'s
// std::round, std::trunc, std::fmod and std::abs call, so that this header, included
// nearly everywhere, does not bring <cmath> with it.
namespace numeric_detail {
template <std::floating_point F>
constexpr F numeric_round(F v) {
    if constexpr (std::same_as<F, float>) return __builtin_roundf(v);
    else if constexpr (std::same_as<F, double>) return __builtin_round(v);
    else return __builtin_roundl(v);
}
template <std::floating_point F>
constexpr F numeric_trunc(F v) {
    if constexpr (std::same_as<F, float>) return __builtin_truncf(v);
    else if constexpr (std::same_as<F, double>) return __builtin_trunc(v);
    else return __builtin_truncl(v);
}
template <std::floating_point F>
F numeric_fmod(F a, F m) {
    if constexpr (std::same_as<F, float>) return __builtin_fmodf(a, m);
    else if constexpr (std::same_as<F, double>) return __builtin_fmod(a, m);
    else return __builtin_fmodl(a, m);
}
template <std::floating_point F>
F numeric_fabs(F v) {
    if constexpr (std::same_as<F, float>) return __builtin_fabsf(v);
    else if constexpr (std::same_as<F, double>) return __builtin_fabs(v);
    else return __builtin_fabsl(v);
}
}  // namespace numeric_detail

// Float to integer, rounding half away from zero, saturating at T's range; NaN gives 0.
template <std::integral T, std::floating_point F>
constexpr T round_sat(F v) {
    if (__builtin_isnan(v)) return 0;
    F r = numeric_detail::numeric_round(v);
    if (r <= static_cast<F>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<F>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

// Float to integer, truncating toward zero, saturating; NaN gives 0.
template <std::integral T, std::floating_point F>
constexpr T trunc_sat(F v) {
    if (__builtin_isnan(v)) return 0;
    F r = numeric_detail::numeric_trunc(v);
    if (r <= static_cast<F>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<F>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

// The Euclidean remainder of floats: always in [0, |m|).
template <std::floating_point F>
F rem_euclid(F a, F m) {
    F r = numeric_detail::numeric_fmod(a, m);
    return r < 0 ? r + numeric_detail::numeric_fabs(m) : r;
}

// Shortest text that reads back as the same value. `format_float` writes whole values
// with ".0" ("2.0", as in JSON documents and debug texts); `format_float_plain` without
// it ("2", as in cache keys). Infinities and NaN are "inf", "-inf" and "NaN".
// Always positional, never an exponent: 100000.0 gives "100000.0", 1e-7 "0.0000001".
std::string format_float(double v);
std::string format_float(float v);
std::string format_float_plain(double v);
std::string format_float_plain(float v);
// The debug-text form of a float: its shortest digits, ".0" on whole values, and the
// exponent form at a magnitude of at least 1e16 or below 1e-4 (not 0): "1e16", "1.5e-5".
std::string format_float_debug(float v);

}  // namespace ostrel
