#include "qvostrel/status.hpp"

#include <cstring>

namespace qvostrel {

namespace {

// How many bytes of `text` a field of `capacity` (at least 1) takes: at most
// capacity - 1, cut back to a character boundary.
size_t fixed_text_length(size_t capacity, std::string_view text) {
    size_t n = std::min(text.size(), capacity - 1);
    while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

void fill_fixed_text(char* field, size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    const size_t n = fixed_text_length(capacity, text);
    // Every status reply fills a few kilobytes of these: copied whole, then the rare NUL
    // found and replaced, rather than byte by byte.
    std::memcpy(field, text.data(), n);
    for (char* p = field; (p = static_cast<char*>(std::memchr(p, '\0', size_t(field + n - p)))) != nullptr;) *p++ = ' ';
    std::memset(field + n, 0, capacity - n);
}

void refill_fixed_text(char* field, size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    // A fill leaves its text without NULs and zeros after it: a field whose bytes up to
    // this text's end equal the text, followed by a zero, already holds exactly what a
    // fill would write, zero tail included.
    const size_t n = fixed_text_length(capacity, text);
    if (field[n] == '\0' && std::memchr(text.data(), '\0', n) == nullptr && std::memcmp(field, text.data(), n) == 0)
        return;
    fill_fixed_text(field, capacity, text);
}

const char* build_word(uint32_t variant) {
    switch (variant) {
        case 0: return "japanese";
        case 1: return "overseas";
        case 2: return "orvain";
        default: return "";
    }
}

const char* status_language_code(uint64_t language) {
    switch (language) {
        case 1: return "en";
        case 2: return "zc";
        case 3: return "zt";
        default: return "ja";
    }
}

const char* display_title(uint32_t variant, uint64_t language) {
    constexpr const char* kFirst = "Corvale -An ember of silent ash-";
    if (language >= 4) language = 0;
    if (variant == 1) return language == 1 ? "CORVALE An ember of silent ash" : kFirst;
    if (variant == 2) return language == 1 ? "ORVAIN OF THE STILL HOURS" : "Orvain";
    return kFirst;
}

}  // namespace qvostrel
