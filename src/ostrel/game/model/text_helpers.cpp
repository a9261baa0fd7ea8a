/*
 * Stateless helpers that cut and expand message text, turn scene names into numbers, and map
 * script numbers through fixed tables that differ by title. The text functions share one marker
 * search, so they agree on where a line's head ends. A scene name's code gives a group, and the
 * option-bit tables are indexed by group number. Inputs outside a table or of the wrong shape give
 * a fallback value or an empty optional. The bit helpers work on a word vector the caller owns.
 */
#include "game/model/text_helpers.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/utf8.hpp"

namespace ostrel::game {
namespace {

// Finds the first "@n" or "@e". Stopping one byte early keeps the look-ahead in range, so a lone
// '@' at the end is not a marker.
std::optional<size_t> find_marker(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '@' && (text[i + 1] == 'n' || text[i + 1] == 'e')) return i;
    return std::nullopt;
}

// Gives -1 for a non-hex character, which parse_code_list tests for.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct GroupCode {
    std::string_view code;
    uint8_t group;
};

// Codes are stored in upper case and searched from the top, so the first match wins. An entry with
// group 0 gives the same result as a code that is not listed.
constexpr GroupCode kFirstTitleGroups[] = {
    {"ZZZ", 0},  {"A00", 1},  {"A10", 2},  {"A11", 2},  {"A12", 2},  {"A20", 3},  {"A21", 3},  {"A22", 3},
    {"A23", 3},  {"A24", 3},  {"B00", 4},  {"B10", 5},  {"B20", 6},  {"B30", 7},  {"B40", 8},  {"B50", 9},
    {"B60", 10}, {"B70", 11}, {"B80", 12}, {"B90", 13}, {"C00", 14}, {"C10", 15}, {"C20", 16}, {"C30", 17},
    {"C40", 18}, {"C50", 19}, {"C60", 20}, {"C70", 21}, {"C80", 0},  {"C90", 22}, {"D00", 0},  {"D10", 0},
    {"D20", 0},  {"D30", 0},  {"D40", 0},  {"D50", 0},  {"D60", 0},  {"D70", 0},  {"D80", 0},  {"D90", 0},
    {"D91", 0},  {"D92", 0},  {"M00", 23}, {"M01", 23}, {"M02", 23}, {"M03", 23}, {"M04", 0},  {"M05", 0},
    {"M06", 0},  {"M07", 0},  {"M08", 0},  {"M09", 0},  {"M10", 0},  {"M11", 23}, {"M12", 23},
};
static_assert(std::size(kFirstTitleGroups) == 55);

constexpr GroupCode kSecondTitleGroups[] = {
    {"ZZZ", 0}, {"A10", 1}, {"A11", 1}, {"A40", 2},  {"A30", 3},  {"B70", 4},  {"B10", 5},  {"B11", 5},
    {"B50", 6}, {"B60", 7}, {"B40", 8}, {"B41", 8},  {"B30", 9},  {"B20", 10}, {"A20", 11}, {"A21", 11},
    {"A50", 12}, {"B80", 13}, {"B81", 13}, {"B90", 14}, {"BA0", 0}, {"C70", 0},
};
static_assert(std::size(kSecondTitleGroups) == 22);

// Indexed by group, with one entry for each group number the code tables can give (0..23 here,
// 0..14 for the second title). A new group number needs a new entry. Several groups may share a
// bit: 1 and 13 both give 0.
constexpr std::array<uint8_t, 24> kFirstTitleOptionBits{18, 0, 1, 2, 9, 16, 4, 5, 3, 7, 12, 15,
                                                        17, 0, 10, 13, 14, 11, 6, 18, 18, 8, 18, 18};
constexpr std::array<uint8_t, 15> kSecondTitleOptionBits{14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Indexed by script number minus one: number 4 gives 2 here and 20 in the second title's table.
constexpr std::array<uint8_t, 30> kFirstTitleBlends{1,  25, 25, 2,  7,  3,  28, 18, 29, 15, 1,  5,  2,  8,  9,
                                                    6,  7,  10, 11, 3,  28, 13, 29, 14, 4,  12, 25, 16, 17, 26};
constexpr std::array<uint8_t, 30> kSecondTitleBlends{26, 25, 25, 20, 7,  21, 23, 18, 22, 15, 1,  5,  2,  8,  9,
                                                     6,  7,  10, 11, 3,  28, 13, 29, 14, 4,  24, 25, 16, 24, 26};

}  // namespace

// The flag is true when no marker was found and the whole text is returned, the opposite sense of
// `marker_found` in join_message_head.
MarkerCut text_until_marker(std::string_view text) {
    if (const auto at = find_marker(text)) return {text.substr(0, *at), false};
    return {text, true};
}

HeadCut join_message_head(std::string_view text, std::string_view previous) {
    HeadCut out;
    const auto at = find_marker(text);
    // Only the new text is searched, so an '@' ending `previous` and an 'n' starting `text` do not
    // form a marker.
    const std::string_view head = at ? text.substr(0, *at) : text;
    out.marker_found = at.has_value();
    out.marker = at ? text[*at + 1] : 0;
    out.text.reserve(previous.size() + head.size());
    out.text.append(previous);
    out.text.append(head);
    // Cuts at a character boundary so that the limit never leaves half a UTF-8 sequence at the
    // end.
    if (out.text.size() > kMessageTextLimit) out.text.resize(utf8::floor_char_boundary(out.text, kMessageTextLimit));
    return out;
}

std::string_view clamp_stored_text(std::string_view text) { return utf8::truncate(text, kStoredTextLimit); }

bool holds_g_span(std::span<const text::MarkupToken> tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](const text::MarkupToken& t) {
        const auto* s = t.get_if<text::MarkupToken::FontSpan>();
        return s && s->edge == 1;
    });
}

std::string text_expand_variables(const std::vector<std::string>& lines, std::string_view text) {
    std::string out;
    text_expand_variables(lines, text, out);
    return out;
}

// Replaces "$" and its digits with the line of that zero-based index. With lines {"a", "b"},
// "x$1y$7$" becomes "xby$": index 7 is past the end and vanishes, and a '$' without digits stays.
// Inserted lines are not expanded again. `out` is cleared first, so it must not hold `text` or be
// one of `lines`.
void text_expand_variables(const std::vector<std::string>& lines, std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out.push_back(text[i++]);
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == i + 1) {
            out.push_back('$');
            ++i;
            continue;
        }
        uint64_t n = 0;
        const auto [p, ec] = std::from_chars(text.data() + i + 1, text.data() + end, n);
        // A number too large for 64 bits is kept as written, unlike an index that is merely past
        // the end.
        if (ec != std::errc() || p != text.data() + end)
            out.append(text.substr(i, end - i));
        else if (n < lines.size())
            out.append(lines[n]);
        i = end;
    }
}

// Reads characters 2 to 6 as three and two hex digits, ignoring the first two and anything after:
// "ab12C0F" gives 300 and 15.
std::optional<ReadMarkCode> parse_code_list(std::string_view name) {
    if (name.size() < 7) return std::nullopt;
    std::array<int, 5> d{};
    for (size_t k = 0; k < 5; ++k) {
        d[k] = hex_digit(name[2 + k]);
        if (d[k] < 0) return std::nullopt;
    }
    return ReadMarkCode{uint32_t(d[0] * 256 + d[1] * 16 + d[2]), uint32_t(d[3] * 16 + d[4])};
}

uint32_t scene_code_index(std::string_view name, bool second_title) {
    if (name.size() < 3) return 0;
    // Byte 3 must start a character (not a UTF-8 continuation byte).
    if (name.size() > 3 && (uint8_t(name[3]) & 0xC0) == 0x80) return 0;
    std::array<char, 3> code{name[0], name[1], name[2]};
    // Only the first title ignores case: "a11" is group 2 there but 0 in the second title, where
    // "A11" is 1.
    if (!second_title)
        for (char& c : code)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const std::string_view key(code.data(), 3);
    if (second_title) {
        for (const auto& g : kSecondTitleGroups)
            if (g.code == key) return g.group;
    } else {
        for (const auto& g : kFirstTitleGroups)
            if (g.code == key) return g.group;
    }
    return 0;
}

std::optional<uint32_t> voice_group_option_bit(uint32_t group, bool second_title) {
    if (second_title) return group < kSecondTitleOptionBits.size() ? std::optional<uint32_t>(kSecondTitleOptionBits[group]) : std::nullopt;
    return group < kFirstTitleOptionBits.size() ? std::optional<uint32_t>(kFirstTitleOptionBits[group]) : std::nullopt;
}

// Grows the vector to reach the bit: bit 130 is bit 2 of word 2, so at least three words are kept.
// The result is the bit's value before the call.
bool bitset_test_and_set(std::vector<uint64_t>& bits, uint64_t bit) {
    const uint64_t word = bit / 64;
    if (word >= bits.size()) bits.resize(word + 1, 0);
    const uint64_t mask = uint64_t{1} << (bit % 64);
    const bool old = (bits[word] & mask) != 0;
    bits[word] |= mask;
    return old;
}

// A bit past the end reads as clear, and the vector is not grown.
bool bitset_test(const std::vector<uint64_t>& bits, uint64_t bit) {
    const uint64_t word = bit / 64;
    return word < bits.size() && (bits[word] >> (bit % 64) & 1) != 0;
}

uint8_t script_blend_mode(int32_t number, bool second_title) {
    // This check keeps the index below within the 30 entries; other numbers get mode 25.
    if (number < 1 || number > 30) return 25;
    return (second_title ? kSecondTitleBlends : kFirstTitleBlends)[size_t(number - 1)];
}

std::string int_to_decimal_string(int32_t value) {
    // The longest value, "-2147483648", takes 11 characters, so the conversion cannot run out of
    // room and `ec` needs no check.
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

// Appends to what `out` already holds, in the form name(a,b), or name() without arguments.
// Arguments are neither quoted nor escaped.
void append_command_text(const vm::ScriptCommand& cmd, std::string& out) {
    out.append(cmd.name);
    out.push_back('(');
    for (size_t i = 0; i < cmd.args.size(); ++i) {
        if (i) out.push_back(',');
        out.append(cmd.args[i]);
    }
    out.push_back(')');
}

}  // namespace ostrel::game
