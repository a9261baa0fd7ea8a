/*
 * Scans the script bytes once from front to back, turns each "_NAME(args)" it recognises into a
 * command, and offers readers that take a command's arguments as views or numbers. The scan goes
 * from an underscore to the next opening bracket and on to the end of the argument list, and
 * records the labels' positions as it goes. The readers hand out views into the command's own
 * strings, so a view must not outlive the command. A number that is absent, empty or malformed
 * reads as an empty optional, or as the caller's fallback.
 */
#include "vm/scene_script.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/utf8.hpp"

namespace ostrel::vm {
namespace {

constexpr size_t kMaxNameLength = 16;

bool is_name_byte(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}

size_t find_byte(std::span<const uint8_t> s, size_t from, uint8_t value) {
    if (from >= s.size()) return s.size();
    const void* p = std::memchr(s.data() + from, value, s.size() - from);
    return p ? size_t(static_cast<const uint8_t*>(p) - s.data()) : s.size();
}

// The ")" that ends an argument list: followed by ";" or the last byte of the script.
size_t find_list_end(std::span<const uint8_t> s, size_t from) {
    for (size_t i = find_byte(s, from, ')'); i < s.size(); i = find_byte(s, i + 1, ')'))
        if (i + 1 == s.size() || s[i + 1] == ';') return i;
    return s.size();
}

// Splits at each comma and keeps empty pieces, so that an argument's index is its place in the
// list: "a,,b" gives "a", "" and "b". An empty text gives no arguments at all.
std::vector<std::string> split_args(const std::string& text) {
    std::vector<std::string> args;
    if (text.empty()) return args;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            args.push_back(text.substr(start));
            return args;
        }
        args.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Decimal digits with an optional sign, no overflow; nothing else.
template <typename T>
std::optional<T> parse_decimal(std::string_view s, bool allow_minus) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || (allow_minus && s[0] == '-'))) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Accumulate in 64 bits; 10 digits of any value fit, and longer texts overflow.
    if (s.size() > 11) {
        // Leading zeros don't count toward the length, so "000000000042" is cut to "42". What
        // still has more than 11 digits is far outside 32 bits, while 11 digits fit easily in the
        // 64-bit sum.
        const size_t first = s.find_first_not_of('0');
        if (first == std::string_view::npos) s = "0";
        else s.remove_prefix(first);
        if (s.size() > 11) return std::nullopt;
    }
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    // Checked after the sign is applied, so -2147483648 passes for int32_t while 2147483648
    // doesn't.
    if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max())) return std::nullopt;
    return T(v);
}

}  // namespace

std::optional<uint64_t> ParsedScene::label_index(std::string_view name) const {
    const auto it = labels.find(std::string(name));
    if (it == labels.end()) return std::nullopt;
    return it->second;
}

ParsedScene parse_scene_script(std::span<const uint8_t> s) {
    ParsedScene scene;
    size_t pos = 0;
    size_t prev_underscore = 0;
    uint64_t ff_count = 0;
    while (pos < s.size()) {
        const size_t us = find_byte(s, pos, '_');
        if (us == s.size()) break;
        // Counts from the previous underscore visited, so each byte is counted once even where the
        // scan skipped an argument list.
        ff_count += uint64_t(std::count(s.begin() + ptrdiff_t(prev_underscore), s.begin() + ptrdiff_t(us), uint8_t(0xFF)));
        prev_underscore = us;

        const size_t paren = find_byte(s, us, '(');
        if (paren == s.size()) break;
        const size_t name_len = paren - us - 1;
        const auto name_bytes = s.subspan(us + 1, name_len);
        if (name_len == 0 || name_len > kMaxNameLength || !std::all_of(name_bytes.begin(), name_bytes.end(), is_name_byte)) {
            // Steps past this underscore only, so that a later one inside the rejected text is
            // still tried: in "_ _SELR(1);" the first fails on the space and the second gives the
            // command.
            pos = us + 1;
            continue;
        }
        // Without a closing bracket this is the script's size, and the rest of the script becomes
        // the arguments.
        const size_t end = find_list_end(s, paren + 1);
        const std::string name(name_bytes.begin(), name_bytes.end());
        const bool message = name.starts_with("ZM");

        CommandKind kind;
        if (name_len == 4) kind = CommandKind::Command;
        else if (name_len < 4 || name[0] != 'Z') {
            pos = end + 1;
            continue;
        } else kind = message ? CommandKind::Message : CommandKind::Label;

        std::string text = utf8::decode_lossy(s.subspan(paren + 1, end - paren - 1));
        ScriptCommand cmd;
        // The text stays whole, commas included, and gives exactly one argument even when it is
        // empty.
        if (message) cmd.args.push_back(std::move(text));
        else cmd.args = split_args(text);
        // The index is the place this label's own command takes when it is pushed below. Of two
        // labels with the same name the first wins, since try_emplace leaves an existing entry
        // alone.
        if (kind == CommandKind::Label && !cmd.args.empty() && !cmd.args[0].empty())
            scene.labels.try_emplace(cmd.args[0], scene.commands.size());
        cmd.code = kind == CommandKind::Command ? command_code(name) : 0;
        cmd.name = name;
        cmd.offset = us;
        cmd.adjusted_offset = us + 2 * ff_count;
        cmd.kind = kind;
        scene.commands.push_back(std::move(cmd));
        pos = end + 1;
    }
    return scene;
}

std::optional<int32_t> parse_trimmed_i32(std::string_view text) {
    // A text that starts with a printable ASCII byte other than a sign or digit (a
    // variable or label name) keeps it after trimming and is no number.
    if (!text.empty()) {
        const char c = text[0];
        if (c > ' ' && c < 0x7F && c != '+' && c != '-' && (c < '0' || c > '9')) return std::nullopt;
    }
    // No separate UTF-8 check: trimming removes only whole, well-formed white-space
    // characters, so any broken byte stays in what is left and is not a digit.
    return parse_decimal<int32_t>(utf8::trim(text), true);
}

std::optional<std::string_view> CommandArgs::get(const ScriptCommand& cmd, size_t i) {
    if (i >= cmd.args.size() || cmd.args[i].empty()) return std::nullopt;
    return cmd.args[i];
}

std::optional<int32_t> CommandArgs::int_(const ScriptCommand& cmd, size_t i) {
    const auto arg = get(cmd, i);
    return arg ? parse_trimmed_i32(*arg) : std::nullopt;
}

int32_t CommandArgs::int_or(const ScriptCommand& cmd, size_t i, int32_t fallback) {
    return int_(cmd, i).value_or(fallback);
}

std::optional<std::string_view> CommandArgs::find_named(const ScriptCommand& cmd, uint32_t n) {
    for (const std::string& arg : cmd.args) {
        if (arg.empty() || arg[0] != '`') continue;
        // In "`12:7" the colon is at 3, so the characters between it and the backquote give 12 and
        // the value is "7". A colon before position 2 leaves no room for a number. The value may
        // be empty, which named_int reads as absent.
        const size_t colon = arg.find(':');
        if (colon == std::string::npos || colon < 2) continue;
        const auto number = parse_decimal<uint32_t>(std::string_view(arg).substr(1, colon - 1), false);
        if (number && *number == n) return std::string_view(arg).substr(colon + 1);
    }
    return std::nullopt;
}

std::optional<int32_t> CommandArgs::named_int(const ScriptCommand& cmd, uint32_t n) {
    const auto value = find_named(cmd, n);
    return value ? parse_trimmed_i32(*value) : std::nullopt;
}

}  // namespace ostrel::vm
