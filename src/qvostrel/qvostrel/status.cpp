#include "qvostrel/status.hpp"

#include <cstring>

namespace qvostrel {

void fill_fixed_text(char* field, size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    size_t n = std::min(text.size(), capacity - 1);
    while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    // Every status reply fills a few kilobytes of these: copied whole, then the rare NUL
    // found and replaced, rather than byte by byte.
    std::memcpy(field, text.data(), n);
    for (char* p = field; (p = static_cast<char*>(std::memchr(p, '\0', size_t(field + n - p)))) != nullptr;) *p++ = ' ';
    std::memset(field + n, 0, capacity - n);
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
