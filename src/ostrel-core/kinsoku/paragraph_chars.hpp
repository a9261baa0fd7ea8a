#pragma once
// Character reading over the paragraph byte text, shared by the kinsoku decision and
// the paragraph breaker (internal to kinsoku/).

#include <algorithm>

#include "kinsoku/kinsoku.hpp"
#include "linebreak/code_points.hpp"

namespace ostrel::kinsoku_detail {

// One character of the paragraph text. A position at or past the end gives the empty
// character (length 0), which belongs to no set.
struct PChar {
    size_t pos = 0;
    size_t len = 0;
    uint32_t packed = 0;

    bool empty() const { return len == 0; }
    bool single() const { return len == 1; }
    size_t end() const { return pos + len; }
    uint8_t lead() const { return static_cast<uint8_t>(packed & 0xFF); }
    bool is_byte(uint8_t b) const { return len == 1 && lead() == b; }
};

// A character is single-byte when its lead is no multi-byte lead or the byte after the
// lead is 0 or past the end; a multi-byte character never reaches past the end.
inline size_t char_length(const ParagraphText& t, size_t pos) {
    if (pos >= t.size()) return 0;
    const uint8_t lead = t.bytes[pos];
    size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (n > 1 && t.byte_at(pos + 1) == 0) n = 1;
    return std::min(n, t.size() - pos);
}

inline PChar read_char(const ParagraphText& t, size_t pos) {
    PChar c;
    c.pos = pos;
    c.len = char_length(t, pos);
    for (size_t i = 0; i < c.len; ++i) c.packed |= uint32_t{t.bytes[pos + i]} << (8 * i);
    return c;
}

inline bool in_set(std::string_view set, const PChar& c) {
    return !c.empty() && set_contains_utf8(set, c.packed);
}

inline bool markers_extended(const KinsokuRules& r) { return r.second_variant || r.extra_span_markers; }

// 0x10 and 0x11 always; 0x1A and 0x1B under the second title's or the multi-language
// edition's rules.
inline bool is_span_marker(const KinsokuRules& r, const PChar& c) {
    if (!c.single()) return false;
    const uint8_t b = c.lead();
    return b == 0x10 || b == 0x11 || ((b == 0x1A || b == 0x1B) && markers_extended(r));
}

// The code point of a character; a stray byte from 0x80 up reads as U+FFFD.
inline char32_t code_point_of(const ParagraphText& t, const PChar& c) {
    if (c.empty()) return 0;
    const uint8_t lead = c.lead();
    if (c.len == 1) return lead < 0x80 ? lead : 0xFFFD;
    char32_t cp = lead & (c.len == 2 ? 0x1F : c.len == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < c.len; ++i) cp = (cp << 6) | (t.bytes[c.pos + i] & 0x3F);
    return cp;
}

// Characters from `pos` to the end of the text.
inline size_t chars_from(const ParagraphText& t, size_t pos) {
    size_t n = 0;
    while (pos < t.size()) {
        pos += char_length(t, pos);
        ++n;
    }
    return n;
}

}  // namespace ostrel::kinsoku_detail
