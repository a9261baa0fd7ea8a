#pragma once
// Small operations on script text and the titles' fixed tables: the message markers
// and the cuts that keep texts within what the save format holds, "$" references,
// read-mark codes in label names, voice-name groups and their option bits, a growable
// bit set and the script blend numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <utility>
#include <vector>

#include "text/markup.hpp"
#include "vm/scene_script.hpp"

namespace ostrel::game {

// The bytes a message's running text (its line and the text MSAD appends) keeps.
inline constexpr size_t kMessageTextLimit = 767;
// The bytes of that text a snapshot (a backlog entry, a save) keeps.
inline constexpr size_t kStoredTextLimit = 510;

struct MarkerCut {
    std::string_view head;
    bool complete = true;  // no "@n" / "@e" marker in the text
};
// The text before its first "@n" or "@e".
MarkerCut text_until_marker(std::string_view text);

struct HeadCut {
    std::string text;
    bool marker_found = false;
    char marker = 0;  // 'n' or 'e' when found
};
// `previous` joined with the text before its first marker, cut to kMessageTextLimit
// bytes on a character boundary.
HeadCut join_message_head(std::string_view text, std::string_view previous);
// The longest prefix of at most kStoredTextLimit bytes that ends on a character boundary.
std::string_view clamp_stored_text(std::string_view text);

// Whether the tokens hold an "@g" span start.
bool holds_g_span(std::span<const text::MarkupToken> tokens);

// Replaces "$n" by script-text line n (nothing when n is past the lines); a "$" without
// digits, or with a number beyond 64 bits, stays as written.
std::string text_expand_variables(const std::vector<std::string>& lines, std::string_view text);
// The same into `out` (emptied first), whose storage a caller keeps from call to call.
void text_expand_variables(const std::vector<std::string>& lines, std::string_view text, std::string& out);

struct ReadMarkCode {
    uint32_t position = 0;  // 0..4095
    uint32_t level = 0;     // 0..255
    bool operator==(const ReadMarkCode&) const = default;
};
// Bytes 2..6 of a name of at least 7 bytes as five hexadecimal digits.
std::optional<ReadMarkCode> parse_code_list(std::string_view name);

// The voice-name group of a voice file name's first three characters; 0 for none.
uint32_t scene_code_index(std::string_view name, bool second_title);
// The option bit of a voice-name group; none past the title's table.
std::optional<uint32_t> voice_group_option_bit(uint32_t group, bool second_title);

// Returns the bit's previous value and sets it, growing the set as needed.
bool bitset_test_and_set(std::vector<uint64_t>& bits, uint64_t bit);
// Reads a bit; bits past the end read clear.
bool bitset_test(const std::vector<uint64_t>& bits, uint64_t bit);

// Appends a command as scripts print it: "NAME(arg,arg)".
void append_command_text(const vm::ScriptCommand& cmd, std::string& out);

// The blend-mode byte of a script blend number (25, alpha, outside 1..30).
uint8_t script_blend_mode(int32_t number, bool second_title);

std::string int_to_decimal_string(int32_t value);

}  // namespace ostrel::game
