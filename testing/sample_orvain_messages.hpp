#pragma once
// The second title's system messages: the lines its pages, questions, notices and
// help bubbles show, in its four languages (ja, en, zc, zt). Every other line keeps
// its number ("M<n>").

#include <string>
#include <vector>

namespace ostrel::testing {

// The chapter names of the save page follow this line: chapter v (1, 2, ...) is line
// kOrvainChapterNameLine + v.
inline constexpr size_t kOrvainChapterNameLine = 213;

// Per language, `numbered` with the lines the second title shows in their own words.
std::vector<std::vector<std::string>> orvain_system_messages(const std::vector<std::string>& numbered);

}  // namespace ostrel::testing
