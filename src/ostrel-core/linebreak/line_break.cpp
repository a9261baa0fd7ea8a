// Break-class lookup and the two break finders, plus the small code-point helpers
// the line breakers share.

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "linebreak/code_points.hpp"
#include "linebreak/line_break_tables.hpp"

namespace ostrel {

namespace {

constexpr uint8_t kClassOutsideRanges = 14;
constexpr uint8_t kSpaceClass = 39;
constexpr size_t kPairColumns = 30;

bool is_forced_break_class(uint8_t c) { return c == 31 || c == 34 || c == 35 || c == 36; }

// The class used for the pair lookup of a character after the line's first one.
uint32_t resolve_later_class(uint8_t c) {
    // Pair columns run from 0 to 29, and an unfolded class 30 would read the first cell of the
    // next row: 5 * 30 + 30 is 6 * 30.
    switch (c) {
        case 29:
        case 30:
        case 37:
        case 38:
            return 12;
        case 32:
            return 14;
        case 33:
            return 5;
        default:
            return c;
    }
}

// The line's first character resolves like a later one, except that class 29 keeps
// its own row and the space class reads as class 22.
uint32_t resolve_start_class(uint8_t c) {
    if (c == 29) return 29;
    if (c == kSpaceClass) return 22;
    return resolve_later_class(c);
}

bool in_any(char32_t cp, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
    for (auto [lo, hi] : ranges)
        if (cp >= lo && cp <= hi) return true;
    return false;
}

bool is_wide_break_char(char32_t cp) {
    return in_any(cp, {{0x3040, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFF00, 0xFFEF}});
}

bool is_hanging_char(char32_t cp) {
    // Built on the first call, and sorted because binary_search needs an order that kHangingChars
    // does not have.
    static const std::vector<char32_t> set = [] {
        auto v = code_points_of(kHangingChars);
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(set.begin(), set.end(), cp);
}

}  // namespace

uint8_t LineBreakTables::class_by_search(char32_t cp) const {
    if (ranges_.empty()) return kClassOutsideRanges;
    // Keeps the greatest `first` not above cp; a code point below every range lands on
    // the first range and is then judged by its `last` alone, as the titles do.
    size_t lo = 0;
    // The answer stays in [lo, hi), so the ranges must be sorted by `first`. A code point in a gap
    // between two ranges lands on the lower one and fails its `last`.
    size_t hi = ranges_.size();
    while (hi - lo >= 2) {
        size_t mid = lo + (hi - lo) / 2;
        if (cp >= ranges_[mid].first)
            lo = mid;
        else
            hi = mid;
    }
    const LineBreakRange& r = ranges_[lo];
    return cp <= r.last ? r.cls : kClassOutsideRanges;
}

// Returns the index of the last character to keep on the line, with `limit` inclusive. The scan
// goes on past `limit` to the next non-space character, because that one decides whether the line
// may end there. With no opportunity the result is `limit` itself, which may lie past the text, so
// break_candidate checks it against the size.
size_t LineBreakTables::next_break(std::span<const char32_t> text, size_t start, size_t limit) const {
    const size_t n = text.size();
    if (start >= n) return start;
    const size_t last = std::max(limit, start);
    size_t candidate = last;
    bool space_seen = false;
    bool last_was_space = false;

    const uint8_t first = class_of(text[start]);
    if (is_forced_break_class(first)) return start;
    uint32_t prev = resolve_start_class(first);

    for (size_t i = start + 1; i < n; ++i) {
        const uint8_t stored = class_of(text[i]);
        // Spaces leave `prev` alone, so the pair is formed by the characters on both sides of the
        // run.
        if (stored == kSpaceClass) {
            space_seen = true;
            last_was_space = true;
            continue;
        }
        last_was_space = false;
        // A forced break within the limit is itself the end of the line; beyond the limit, the
        // line ends just before it.
        if (is_forced_break_class(stored)) return i <= last ? i : i - 1;
        const uint32_t c = resolve_later_class(stored);
        const size_t cell = size_t{prev} * kPairColumns + c;
        bool opportunity = false;
        uint32_t v = 0;
        if (cell < kPairCount && cell < pairs_.size()) {
            v = pairs_[cell];
            // 0 permits a break with or without a space, 1 and 2 need one, and higher values
            // forbid it.
            opportunity = v == 0 || ((v == 1 || v == 2) && space_seen);
        }
        if (opportunity) {
            candidate = i - 1;
            // With spaces across the limit, value 0 ends the line at the limit, while 1 and 2 keep
            // the whole run: for `ab  c` and limit 2 that is 2 against 3.
            if (i > last) return (v == 0 && space_seen) ? last : i - 1;
        } else if (i > last) {
            return candidate;
        }
        prev = c;
        space_seen = false;
    }
    // When spaces run to the end of the text no further pair is formed, and the limit is returned
    // in place of an earlier candidate.
    return last_was_space ? last : candidate;
}

bool is_break_white_space(char32_t cp) {
    return in_any(cp, {{0x09, 0x0D},
                       {0x20, 0x20},
                       {0x85, 0x85},
                       {0xA0, 0xA0},
                       {0x1680, 0x1680},
                       {0x2000, 0x200A},
                       {0x2028, 0x2029},
                       {0x202F, 0x202F},
                       {0x205F, 0x205F},
                       {0x3000, 0x3000}});
}

// Here `limit` is exclusive, unlike in next_break. The last candidate before it wins, and with
// none the line is cut at the last character in reach: `ab cd` with limit 4 gives 2, `abcdef` with
// limit 4 gives 3.
size_t fallback_break(std::span<const char32_t> text, size_t start, size_t limit) {
    const size_t n = text.size();
    if (start >= n) return start;
    const size_t bound = std::min(n, limit);
    const size_t last = bound == 0 ? 0 : bound - 1;
    if (start > last) return start;
    size_t best = last;
    for (size_t i = start; i <= last; ++i) {
        const char32_t c = text[i];
        // The look-ahead uses the whole text, not the limit, so a hanging character just past the
        // limit still bars a break before it.
        const bool has_next = i + 1 < n;
        const char32_t next = has_next ? text[i + 1] : 0;
        bool candidate = false;
        if (is_break_white_space(c))
            candidate = !has_next || !is_break_white_space(next);
        else if (is_wide_break_char(c) || c == U'-' || c == U'/' || c == 0x2014)
            candidate = !has_next || !is_hanging_char(next);
        if (candidate) best = i;
    }
    return std::max(best, start);
}

std::vector<char32_t> code_points_of(std::string_view text) {
    std::vector<char32_t> out;
    code_points_of(text, out);
    return out;
}

void code_points_of(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    if (!utf8::is_valid(text)) {
        const std::string clean = utf8::decode_lossy(text);
        code_points_of(clean, out);
        return;
    }
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        auto cp = utf8::next(text, pos);
        if (!cp) break;
        out.push_back(cp->value);
        pos += cp->length;
    }
}

std::string string_from_code_points(std::span<const char32_t> code_points) {
    std::string out;
    string_from_code_points(code_points, out);
    return out;
}

void string_from_code_points(std::span<const char32_t> code_points, std::string& out) {
    out.clear();
    out.reserve(code_points.size());
    for (char32_t cp : code_points) utf8::append(out, cp);
}

PackedChar pack_utf8_char(std::string_view bytes) {
    if (bytes.empty()) return {};
    const auto lead = static_cast<uint8_t>(bytes[0]);
    // The lead byte alone sets the length, and a cut-off character falls back to 1, so non-empty
    // input takes at least one byte and the loop in set_contains_utf8 ends. E3 80 81 packs to
    // 0x8180E3.
    size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (len > bytes.size()) len = 1;
    uint32_t packed = 0;
    for (size_t i = 0; i < len; ++i) packed |= uint32_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
    return {packed, len};
}

bool set_contains_utf8(std::string_view set, uint32_t packed) {
    for (size_t pos = 0; pos < set.size();) {
        PackedChar c = pack_utf8_char(set.substr(pos));
        if (c.packed == packed) return true;
        pos += c.length;
    }
    return false;
}

}  // namespace ostrel
