#include "base/numeric.hpp"

#include <charconv>
#include <cmath>

namespace ostrel {

namespace {

// The shortest decimal that reads back as the same value, always in positional
// notation (the engine's keys and documents never use an exponent): 100000.0 prints
// "100000", 1e-7 "0.0000001". Infinities and NaN use the engine's spelling.
template <std::floating_point F>
std::string shortest(F v, bool whole_suffix) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[400];  // the longest positional double (denormals) needs about 330
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string out(buf, res.ptr);
    if (whole_suffix && out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

std::string format_float(double v) { return shortest(v, true); }
std::string format_float(float v) { return shortest(v, true); }
std::string format_float_plain(double v) { return shortest(v, false); }
std::string format_float_plain(float v) { return shortest(v, false); }

}  // namespace ostrel
