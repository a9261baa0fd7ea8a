#pragma once
// Integer arithmetic without undefined overflow: two's-complement wrapping operations
// and the Euclidean remainder and division. The float conversions are in base/numeric.hpp.

#include <concepts>
#include <type_traits>

namespace ostrel {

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

}  // namespace ostrel
