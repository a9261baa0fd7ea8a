/*
 * Pins down the edge behaviour of the numeric helpers: conversions from floating point that
 * saturate, integer arithmetic that wraps, Euclidean division, and float formatting. Most tests
 * walk a table of inputs with expected results and put the current input in the failure trace.
 * Integer cases crowd around the limits of each width, where plain C++ casts and signed arithmetic
 * would be undefined. The formatting tests check exact text, and one also parses the text back and
 * compares bits.
 */
#include "base/numeric.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Evaluated by the compiler, so the build breaks if either conversion stops being constexpr.
static_assert(round_sat<int>(2.5) == 3 && trunc_sat<int>(-2.5) == -2, "usable in constant expressions");

TEST(Numeric, RoundSatRoundsHalfAwayAndSaturates) {
    struct Case {
        double in;
        int32_t out;
    };
    // The value just below 0.5 catches rounding done as floor(x + 0.5): that sum rounds up to 1.0
    // and would give 1 instead of 0. 2147483646.5 rounds to exactly the maximum, while
    // -2147483648.5 rounds to -2147483649 and has to be clamped. NaN of either sign becomes 0.
    const std::vector<Case> cases = {
        {2.5, 3},           {-2.5, -3},         {0.5, 1},
        {-0.5, -1},         {0.49999999999999994, 0}, {-0.0, 0},
        {2147483646.4, 2147483646},             {2147483646.5, kMax32},
        {2147483647.5, kMax32},                 {1e300, kMax32},
        {-2147483648.4, kMin32},                {-2147483648.5, kMin32},
        {-1e300, kMin32},   {kNaN, 0},          {-kNaN, 0},
        {kInf, kMax32},     {-kInf, kMin32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(round_sat<int32_t>(c.in), c.out);
        // Widening a double to long double is exact, so the same expected value holds for this
        // type too.
        EXPECT_EQ(round_sat<int32_t>(static_cast<long double>(c.in)), c.out);
    }
}

TEST(Numeric, SaturationAtTheEdgesOfEveryWidth) {
    // 2^63 is the double nearest INT64_MAX: it must saturate, not overflow the cast.
    EXPECT_EQ(round_sat<int64_t>(9223372036854775808.0), kMax64);
    EXPECT_EQ(trunc_sat<int64_t>(9223372036854775808.0), kMax64);
    EXPECT_EQ(round_sat<int64_t>(9223372036854774784.0), 9223372036854774784);  // largest double below 2^63
    EXPECT_EQ(round_sat<int64_t>(-9223372036854775808.0), kMin64);
    EXPECT_EQ(trunc_sat<int64_t>(-1e19), kMin64);
    EXPECT_EQ(round_sat<uint64_t>(18446744073709551616.0), std::numeric_limits<uint64_t>::max());
    // Negative input clamps to 0 for unsigned targets and does not wrap to a huge value.
    EXPECT_EQ(round_sat<uint64_t>(-1.0), 0u);
    EXPECT_EQ(round_sat<uint64_t>(kNaN), 0u);

    EXPECT_EQ(round_sat<uint8_t>(255.4), 255);
    EXPECT_EQ(round_sat<uint8_t>(255.5), 255);
    // Rounds to -1 first and is then clamped, unlike a truncation, which would reach 0 by itself.
    EXPECT_EQ(round_sat<uint8_t>(-0.6), 0);
    EXPECT_EQ(round_sat<int16_t>(-32768.6f), -32768);
    EXPECT_EQ(round_sat<int16_t>(32767.5f), 32767);

    // float: 2^31 is the float nearest INT32_MAX.
    EXPECT_EQ(round_sat<int32_t>(2147483648.0f), kMax32);
    // The largest float below 2^31, so it converts exactly and must not be caught by the
    // saturation.
    EXPECT_EQ(round_sat<int32_t>(2147483520.0f), 2147483520);
    EXPECT_EQ(round_sat<int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(trunc_sat<int32_t>(-std::numeric_limits<float>::infinity()), kMin32);
}

TEST(Numeric, TruncSatTruncatesTowardZero) {
    struct Case {
        double in;
        int32_t out;
    };
    // 2147483647.9 and -2147483648.9 lie outside the int32_t limits as doubles but truncate to the
    // limits themselves; 2147483648.0 and -2147483649.0 are the first whole values that really
    // need clamping.
    const std::vector<Case> cases = {
        {2.7, 2},           {-2.7, -2},         {-0.9, 0},
        {2147483647.9, kMax32}, {2147483648.0, kMax32}, {-2147483648.9, kMin32},
        {-2147483649.0, kMin32}, {kNaN, 0},     {kInf, kMax32},
        {-kInf, kMin32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(trunc_sat<int32_t>(c.in), c.out);
    }
    EXPECT_EQ(trunc_sat<uint16_t>(65535.99), 65535);
    // The fraction is dropped before the range matters: -0.99 becomes 0, a valid unsigned value.
    EXPECT_EQ(trunc_sat<uint16_t>(-0.99), 0);
}

TEST(Numeric, WrappingArithmetic) {
    EXPECT_EQ(wrap_add(kMax32, 1), kMin32);
    EXPECT_EQ(wrap_add(kMin32, -1), kMax32);
    EXPECT_EQ(wrap_sub(kMin32, 1), kMax32);
    EXPECT_EQ(wrap_sub(kMax32, -1), kMin32);
    // The true product is 2^31, one past the maximum, which wraps back to the minimum. For the
    // same reason the minimum is its own negation below.
    EXPECT_EQ(wrap_mul(kMin32, -1), kMin32);
    // 2 * (2^31 - 1) is 2^32 - 2, which is -2 modulo 2^32.
    EXPECT_EQ(wrap_mul(kMax32, 2), -2);
    EXPECT_EQ(wrap_mul(65536, 65536), 0);
    EXPECT_EQ(wrap_neg(kMin32), kMin32);
    EXPECT_EQ(wrap_neg(5), -5);
    EXPECT_EQ(wrap_add(kMax64, int64_t{1}), kMin64);
    EXPECT_EQ(wrap_mul(kMin64, int64_t{-1}), kMin64);

    // The literals are ints, so the explicit type argument is what makes the sum wrap at 16 bits;
    // as an int it would be 32768.
    EXPECT_EQ(wrap_add<int16_t>(32767, 1), -32768);
    EXPECT_EQ(wrap_sub<int16_t>(-32768, 1), 32767);
    EXPECT_EQ(wrap_mul<int16_t>(300, 300), 24464);  // 90000 - 65536
    EXPECT_EQ(wrap_mul<int16_t>(-32768, -1), -32768);
    EXPECT_EQ(wrap_neg<int16_t>(-32768), -32768);
    EXPECT_EQ(wrap_add<int8_t>(127, 1), -128);
    // Unsigned 16-bit operands promote to int; the product must not overflow it.
    EXPECT_EQ(wrap_mul<uint16_t>(65535, 65535), 1);
    // (2^32 - 1)^2 is 2^64 - 2^33 + 1, and only the 1 remains modulo 2^32.
    EXPECT_EQ(wrap_mul<uint32_t>(0xFFFFFFFFu, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(wrap_sub<uint32_t>(0, 1), 0xFFFFFFFFu);
}

TEST(Numeric, EuclideanRemainderAndDivision) {
    struct Case {
        int32_t a, m, rem, div;
    };
    // The remainder is never negative, whatever the signs, and the quotient follows from it: -7 by
    // 3 is -3 remainder 2, and -7 by -3 is 3 remainder 2. C++'s own operators truncate and would
    // leave -1 in both cases.
    const std::vector<Case> cases = {
        {7, 3, 1, 2},
        {-7, 3, 2, -3},
        {7, -3, 1, -2},
        {-7, -3, 2, 3},
        {-6, 3, 0, -2},
        {kMin32, -1, 0, kMin32},  // the one quotient that does not fit wraps
        {kMin32, kMax32, kMax32 - 1, -2},
        {-1, kMin32, kMax32, 1},
        {kMin32, kMin32, 0, 1},
        {kMax32, kMin32, kMax32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " by " << c.m);
        EXPECT_EQ(rem_euclid(c.a, c.m), c.rem);
        EXPECT_EQ(div_euclid(c.a, c.m), c.div);
        // Checks a = m * div + rem. Wrapping operations are needed because the product can leave
        // int32_t: for kMin32 by kMax32, kMax32 * -2 wraps to 2, and adding kMax32 - 1 wraps to
        // kMin32.
        EXPECT_EQ(wrap_add(wrap_mul(c.m, c.div), c.rem), c.a);
    }
    EXPECT_EQ(rem_euclid<int16_t>(-32768, -1), 0);
    EXPECT_EQ(rem_euclid<int16_t>(-1, 7), 6);
    EXPECT_EQ(div_euclid<int16_t>(-32768, -1), -32768);
    EXPECT_EQ(rem_euclid<int64_t>(kMin64, -1), 0);
    EXPECT_EQ(div_euclid<int64_t>(kMin64, -1), kMin64);
    EXPECT_EQ(rem_euclid(7u, 3u), 1u);

    EXPECT_EQ(rem_euclid(-1.0, 3.0), 2.0);
    // The sign of the divisor does not matter to the remainder: 5.5 = -2 * -2 + 1.5.
    EXPECT_EQ(rem_euclid(5.5, -2.0), 1.5);
    EXPECT_EQ(rem_euclid(-0.5f, 2.0f), 1.5f);
    // This comparison treats -0.0 and 0.0 as equal, so the sign of a zero remainder is left open.
    EXPECT_EQ(rem_euclid(-4.0, 2.0), 0.0);
}

TEST(Numeric, FormatFloat) {
    struct Case {
        double in;
        const char* with_suffix;
        const char* plain;
    };
    // Both forms print the shortest digits that identify the double and no exponent, even for
    // 1e21. They differ only for finite whole values, where the first adds ".0". The sign of a
    // zero is kept, the sign of a NaN is not.
    const std::vector<Case> cases = {
        {2.0, "2.0", "2"},
        {0.1, "0.1", "0.1"},
        {1.5, "1.5", "1.5"},
        {-0.0, "-0.0", "-0"},
        {0.0, "0.0", "0"},
        {123456.0, "123456.0", "123456"},
        {1e-7, "0.0000001", "0.0000001"},
        {1e21, "1000000000000000000000.0", "1000000000000000000000"},
        {100000.0, "100000.0", "100000"},
        {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
                {kInf, "inf", "inf"},
        {-kInf, "-inf", "-inf"},
        {kNaN, "NaN", "NaN"},
        {-kNaN, "NaN", "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.with_suffix);
        EXPECT_EQ(format_float(c.in), c.with_suffix);
        EXPECT_EQ(format_float_plain(c.in), c.plain);
    }
}

TEST(Numeric, FormatFloatUsesTheFloatsOwnShortestForm) {
    struct Case {
        float in;
        const char* with_suffix;
        const char* plain;
    };
    // A float must not be widened to double before formatting: 0.1f would then print as
    // 0.10000000149011612, the digits needed to tell it from neighbouring doubles.
    const std::vector<Case> cases = {
        {0.1f, "0.1", "0.1"},
        {2.0f, "2.0", "2"},
        {-0.0f, "-0.0", "-0"},
        {1e-7f, "0.0000001", "0.0000001"},
        {16777216.0f, "16777216.0", "16777216"},
        {3.4028235e38f, "340282346638528859811704183484516925440.0", "340282346638528859811704183484516925440"},  // whole values print every digit
        {std::numeric_limits<float>::infinity(), "inf", "inf"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN", "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.with_suffix);
        EXPECT_EQ(format_float(c.in), c.with_suffix);
        EXPECT_EQ(format_float_plain(c.in), c.plain);
    }
}

TEST(Numeric, FormattedFloatsReadBackExactly) {
    // A fixed start and a linear congruential step give the same bit patterns on every run, spread
    // over all exponents and both signs.
    uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i) {
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        const double d = std::bit_cast<double>(bits);
        // Taken from the upper half because the low bits of such a generator repeat with short
        // periods.
        const float f = std::bit_cast<float>(static_cast<uint32_t>(bits >> 32));
        if (std::isfinite(d)) {
            // Comparing bits is stricter than comparing values, as it would also notice a lost
            // sign on zero. Infinities and NaNs are skipped, since the text "NaN" cannot carry a
            // sign or payload back.
            EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(format_float(d).c_str(), nullptr)), bits);
        }
        if (std::isfinite(f)) {
            EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof(format_float(f).c_str(), nullptr)), std::bit_cast<uint32_t>(f));
        }
    }
}

TEST(Numeric, FormatFloatDebugSwitchesToExponentsAtTheEnds) {
    struct Case {
        float in;
        const char* text;
    };
    // The cases bracket both switches: 1e-4 is still written out but 1.5e-5 is not, and 1e15 is
    // written out but 1e16 is not. The magnitude decides, so negative values switch alike, and
    // zero stays "0.0". An exponent form gets no ".0", as in "1e16". 1e-40f is subnormal and still
    // prints its short form.
    const std::vector<Case> cases = {
        {250.0f, "250.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.1"},
        {1e-4f, "0.0001"},
        {1.5e-5f, "1.5e-5"},
        {-1.5e-5f, "-1.5e-5"},
        {1e15f, "1000000000000000.0"},
        {1e16f, "1e16"},
        {-2.5e20f, "-2.5e20"},
        {1e-40f, "1e-40"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_float_debug(c.in), c.text);
    }
}

}  // namespace
}  // namespace ostrel
