#pragma once
// UTF-8 helpers: lossy decoding, checked decoding, cutting at character boundaries,
// and the Unicode White_Space set used for trimming.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace ostrel::utf8 {

// Decodes bytes as UTF-8, replacing every maximal invalid subpart by U+FFFD.
std::string decode_lossy(std::span<const uint8_t> bytes);
std::string decode_lossy(std::string_view bytes);

// Fails with a description such as "invalid utf-8 sequence of 1 bytes from index 3"
// when the bytes are not valid UTF-8.
Result<void> validate(std::string_view bytes);
bool is_valid(std::string_view bytes);

// The next code point at `pos` of valid UTF-8 text and its length; nullopt at the end
// or on an invalid sequence.
struct CodePoint {
    char32_t value;
    size_t length;
};
std::optional<CodePoint> next(std::string_view text, size_t pos);
// Appends the UTF-8 encoding of `cp` (invalid scalars as U+FFFD).
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);
std::u32string to_u32(std::string_view valid_text);
std::string from_u32(std::u32string_view text);

// The largest length <= limit that ends on a character boundary of `text`.
size_t floor_char_boundary(std::string_view text, size_t limit);
// The text cut to at most `limit` bytes at a character boundary.
std::string_view truncate(std::string_view text, size_t limit);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);
// Removes leading and trailing White_Space characters of valid UTF-8 text.
std::string_view trim(std::string_view text);

}  // namespace ostrel::utf8
