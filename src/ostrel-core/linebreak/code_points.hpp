#pragma once
// Code-point helpers shared by the line breakers and the text layout: conversions
// between UTF-8 and code-point arrays, and membership of a character, given as its
// packed UTF-8 bytes, in a character set written as a UTF-8 string.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Characters that may not follow a break made by `fallback_break` (and that may hang
// past the end of a line when the message filler breaks English text): 138 bytes.
inline constexpr std::string_view kHangingChars =
    "、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}…―ぁぃぅぇぉっゃゅょァィゥェォッャュョ〟’”";

// The code points of UTF-8 text; invalid sequences read as U+FFFD.
std::vector<char32_t> code_points_of(std::string_view text);
// The same into `out` (emptied first), whose storage a caller keeps from call to call.
void code_points_of(std::string_view text, std::vector<char32_t>& out);
// The UTF-8 text of code points; values that are no Unicode scalar become U+FFFD.
std::string string_from_code_points(std::span<const char32_t> code_points);
// The same into `out` (emptied first), whose storage a caller keeps from call to call.
void string_from_code_points(std::span<const char32_t> code_points, std::string& out);

// The UTF-8 bytes of one character at the start of `bytes`, packed little-endian
// (first byte lowest) and zero-padded; an invalid or truncated sequence packs its
// first byte alone. Returns the packed value and the number of bytes taken.
struct PackedChar {
    uint32_t packed = 0;
    size_t length = 0;
};
PackedChar pack_utf8_char(std::string_view bytes);

// True when one character of `set` (UTF-8) packs to `packed`.
bool set_contains_utf8(std::string_view set, uint32_t packed);

// The white space that `fallback_break` breaks after.
bool is_break_white_space(char32_t cp);

}  // namespace ostrel
