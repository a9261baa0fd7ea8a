#pragma once
// Audited number conversions: rounding and truncation with saturation, wrapping
// integer arithmetic, Euclidean modulo and shortest round-trip float formatting.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace ostrel {

// Float to integer, rounding half away from zero, saturating at T's range; NaN gives 0.
template <std::integral T, std::floating_point F>
constexpr T round_sat(F v) {
    if (std::isnan(v)) return 0;
    F r = std::round(v);
    if (r <= static_cast<F>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<F>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

// Float to integer, truncating toward zero, saturating; NaN gives 0.
template <std::integral T, std::floating_point F>
constexpr T trunc_sat(F v) {
    if (std::isnan(v)) return 0;
    F r = std::trunc(v);
    if (r <= static_cast<F>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<F>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

// Two's-complement wrapping arithmetic without signed overflow.
template <std::integral T>
constexpr T wrap_add(T a, T b) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}
template <std::integral T>
constexpr T wrap_sub(T a, T b) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}
template <std::integral T>
constexpr T wrap_mul(T a, T b) {
    using U = std::make_unsigned_t<T>;
    using W = std::conditional_t<(sizeof(U) < sizeof(unsigned)), unsigned, U>;  // no int promotion
    return static_cast<T>(static_cast<U>(static_cast<W>(static_cast<U>(a)) * static_cast<W>(static_cast<U>(b))));
}
template <std::integral T>
constexpr T wrap_neg(T a) {
    return wrap_sub<T>(T(0), a);
}

// Euclidean remainder: always in [0, |m|). m must not be 0.
template <std::integral T>
constexpr T rem_euclid(T a, T m) {
    if constexpr (std::is_signed_v<T>) {
        if (m == -1) return 0;  // avoids MIN % -1
        T r = a % m;
        return r < 0 ? (m < 0 ? r - m : r + m) : r;
    } else {
        return a % m;
    }
}
template <std::floating_point F>
F rem_euclid(F a, F m) {
    F r = std::fmod(a, m);
    return r < 0 ? r + std::abs(m) : r;
}
// Euclidean division matching rem_euclid. MIN / -1 wraps to MIN (the one quotient
// that does not fit) instead of overflowing.
template <std::integral T>
constexpr T div_euclid(T a, T m) {
    if constexpr (std::is_signed_v<T>) {
        if (m == -1) return wrap_neg(a);
        T q = a / m;
        if (a % m < 0) return m > 0 ? q - 1 : q + 1;
        return q;
    } else {
        return a / m;
    }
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
