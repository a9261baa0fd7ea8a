#pragma once
// The host's copy text of the latest message (the text-layout snapshot and the reveal
// status are members of `Game`).

#include <string_view>

namespace ostrel::game {

// Replaces the process-wide copy text with the plain display text of a script text; a
// text that is only markup keeps the previous copy text.
void set_copy_text(std::string_view script_text);

}  // namespace ostrel::game
