#include "base/numeric.hpp"

#include <algorithm>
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

std::string format_float_debug(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0.0f) return std::signbit(v) ? "-0.0" : "0.0";
    // The shortest digits, as "d.ddde±x".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    const size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : std::string_view(text).substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    const int exponent = std::stoi(text.substr(e + 1));
    std::string out = negative ? "-" : "";
    const float mag = std::fabs(v);
    if (mag >= 1e16f || mag < 1e-4f) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        return out + "e" + std::to_string(exponent);
    }
    // Positional: the digits with the point moved by the exponent.
    if (exponent < 0) return out + "0." + std::string(size_t(-exponent - 1), '0') + digits;
    const size_t whole = size_t(exponent) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string format_float(double v) { return shortest(v, true); }
std::string format_float(float v) { return shortest(v, true); }
std::string format_float_plain(double v) { return shortest(v, false); }
std::string format_float_plain(float v) { return shortest(v, false); }

}  // namespace ostrel
