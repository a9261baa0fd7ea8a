#include "base/utf8.hpp"

namespace ostrel::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr const char kReplacementUtf8[] = "\xEF\xBF\xBD";

enum class StepKind { Ok, Invalid, Incomplete };

struct Step {
    StepKind kind;
    char32_t value;  // the scalar when kind is Ok
    size_t length;   // bytes decoded, or the maximal invalid subpart / incomplete tail
};

// Decodes one sequence at p[0..n) (n >= 1) following the well-formed byte ranges of
// UTF-8. A failure covers the longest prefix that could still have begun a valid
// sequence (the "maximal subpart"), so each one becomes exactly one U+FFFD.
inline Step decode_step(const uint8_t* p, size_t n) {
    const uint8_t b0 = p[0];
    if (b0 < 0x80) return {StepKind::Ok, b0, 1};

    size_t need;        // total sequence length
    uint8_t lo = 0x80;  // allowed range of the second byte
    uint8_t hi = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;       // no overlongs
        else if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;       // no overlongs
        else if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {StepKind::Invalid, 0, 1};  // continuation byte, C0, C1 or F5..FF
    }

    for (size_t i = 1; i < need; ++i) {
        if (i >= n) return {StepKind::Incomplete, 0, n};
        const uint8_t b = p[i];
        const uint8_t first_lo = i == 1 ? lo : uint8_t(0x80);
        const uint8_t first_hi = i == 1 ? hi : uint8_t(0xBF);
        if (b < first_lo || b > first_hi) return {StepKind::Invalid, 0, i};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {StepKind::Ok, cp, need};
}

inline size_t sequence_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

inline bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string decode_lossy(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Runs of valid text are copied as they are.
        size_t start = i;
        while (i < n) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            Step s = decode_step(p + i, n - i);
            if (s.kind != StepKind::Ok) break;
            i += s.length;
        }
        out.append(reinterpret_cast<const char*>(p + start), i - start);
        if (i < n) {
            Step s = decode_step(p + i, n - i);
            out.append(kReplacementUtf8, 3);
            i += s.length;
        }
    }
    return out;
}

std::string decode_lossy(std::string_view bytes) {
    return decode_lossy(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Result<void> validate(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        Step s = decode_step(p + i, n - i);
        if (s.kind == StepKind::Invalid) return fail("invalid utf-8 sequence of {} bytes from index {}", s.length, i);
        if (s.kind == StepKind::Incomplete) return fail("incomplete utf-8 byte sequence from index {}", i);
        i += s.length;
    }
    return {};
}

bool is_valid(std::string_view bytes) { return validate(bytes).has_value(); }

std::optional<CodePoint> next(std::string_view text, size_t pos) {
    if (pos >= text.size()) return std::nullopt;
    Step s = decode_step(reinterpret_cast<const uint8_t*>(text.data()) + pos, text.size() - pos);
    if (s.kind != StepKind::Ok) return std::nullopt;
    return CodePoint{s.value, s.length};
}

void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

std::u32string to_u32(std::string_view valid_text) {
    // Invalid input is not expected here; should it come anyway, each maximal invalid
    // subpart becomes U+FFFD as in decode_lossy rather than being misread.
    std::u32string out;
    out.reserve(valid_text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(valid_text.data());
    const size_t n = valid_text.size();
    size_t i = 0;
    while (i < n) {
        Step s = decode_step(p + i, n - i);
        out.push_back(s.kind == StepKind::Ok ? s.value : kReplacement);
        i += s.length;
    }
    return out;
}

std::string from_u32(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) append(out, cp);
    return out;
}

size_t floor_char_boundary(std::string_view text, size_t limit) {
    if (limit >= text.size()) return text.size();
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if (!is_continuation(p[limit])) return limit;
    // Step back over at most three continuation bytes to the lead byte; cut before it
    // only when its sequence would reach past the limit. Stray bytes of invalid text
    // are kept as they are.
    size_t back = 1;
    while (back <= 3 && back <= limit) {
        const size_t start = limit - back;
        const uint8_t b = p[start];
        if (!is_continuation(b)) return start + sequence_length(b) > limit ? start : limit;
        ++back;
    }
    return limit;
}

std::string_view truncate(std::string_view text, size_t limit) {
    return text.substr(0, floor_char_boundary(text, limit));
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// A printable ASCII byte other than the space: never white space.
bool plain_ascii(char c) { return static_cast<uint8_t>(static_cast<uint8_t>(c) - 0x21) < 0x5E; }

}  // namespace

std::string_view trim(std::string_view text) {
    // Most texts (script arguments among them) have nothing to trim: decode no characters.
    if (!text.empty() && plain_ascii(text.front()) && plain_ascii(text.back())) return text;
    size_t begin = 0;
    while (auto cp = next(text, begin)) {
        if (!is_white_space(cp->value)) break;
        begin += cp->length;
    }
    size_t end = text.size();
    while (end > begin) {
        // Find the start of the last character: at most three continuation bytes back.
        size_t start = end - 1;
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        while (start > begin && end - start < 4 && is_continuation(p[start])) --start;
        auto cp = next(text.substr(0, end), start);
        if (!cp || start + cp->length != end || !is_white_space(cp->value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace ostrel::utf8
