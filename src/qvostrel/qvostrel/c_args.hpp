#pragma once
// Conversion of the C string arguments that the host passes to the entry points.

#include <optional>
#include <string>

#include "base/error.hpp"

namespace qvostrel {

// A host text argument: absent (null, or empty once white space is trimmed from both
// ends), an error "non-UTF-8 string argument" caused by the UTF-8 decoding error, or
// the trimmed text.
ostrel::Result<std::optional<std::string>> c_string_arg_to_string(const char* text);

// The game folder named by the options of a save-data inspection: the "game_root"
// string of a JSON object, kept only when the options are valid UTF-8, non-empty JSON
// and the string has no NUL byte.
std::optional<std::string> savedata_game_root_from_options(const char* options_json);

}  // namespace qvostrel
