#include "game/model/script_vars.hpp"

#include <charconv>

#include "base/numeric.hpp"

namespace ostrel::game {
namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

template <typename T>
T parse_or_zero(std::string_view digits) {
    T v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return ec == std::errc() && end == digits.data() + digits.size() ? v : T(0);
}

}  // namespace

std::string name_to_ascii_uppercase(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (out.size() >= 2 && (out[0] == 'F' || out[0] == 'G' || out[0] == 'Z') &&
        all_digits(std::string_view(out).substr(1))) {
        const uint32_t n = parse_or_zero<uint32_t>(std::string_view(out).substr(1));
        char buf[16];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        const size_t len = size_t(end - buf);
        out.resize(1);
        if (len < 3) out.append(3 - len, '0');
        out.append(buf, len);
    }
    return out;
}

std::string resolve_var_name(std::string_view name, int32_t f823) {
    if (name.size() >= 2 && (name[0] == 'C' || name[0] == 'c') && all_digits(name.substr(1))) {
        const int32_t n = wrap_add(parse_or_zero<int32_t>(name.substr(1)), f823);
        char buf[16];
        buf[0] = 'F';
        const auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, n);
        return name_to_ascii_uppercase(std::string_view(buf, size_t(end - buf)));
    }
    return name_to_ascii_uppercase(name);
}

}  // namespace ostrel::game
