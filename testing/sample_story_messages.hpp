#pragma once
// The first title's system messages with real texts: what its screens, notices and
// questions show, in Japanese, English, simplified and traditional Chinese. Messages the
// sample's screens never show keep their numbered placeholders.

#include <string>
#include <vector>

namespace ostrel::testing {

// Replaces the messages the first title's screens show in `strings` (engine order,
// language `code`: "ja", "en", "zc" or "zt").
void apply_first_title_messages(std::vector<std::string>& strings, const std::string& code);

// The multi-language edition's option labels: its script text holds the label of row n
// (n < 9) at line kOptionLabelLine + n and the label of every later row one line before.
inline constexpr size_t kOptionLabelLine = 43960;
// Pads `lines` (one list per language, in the order of `codes`) with empty lines up to
// the option labels and appends them.
void append_option_label_lines(std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& codes);

}  // namespace ostrel::testing
