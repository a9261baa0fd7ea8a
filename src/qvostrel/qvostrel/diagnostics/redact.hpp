#pragma once
// Redaction of local file paths in diagnostic texts that leave the engine (log lines
// kept for the host, fault messages, state documents).

#include <cstddef>
#include <string>
#include <string_view>

namespace qvostrel {

// Rewrites every word that names an absolute local path as "<path>/" and its last
// component (also the value of a key=value word), joins the words with single spaces,
// turns control characters into spaces and cuts the text to at most `limit` bytes on
// a character boundary.
std::string redact_paths_in_text(std::string_view text, size_t limit);
// The limit of redacted texts in the state documents.
inline constexpr size_t kRedactLimit = 512;

// A drive-letter path ("C:\\..." or "C:/...") or any path from the root with two or
// more components ("/a/b"); web addresses are not paths.
bool looks_like_absolute_path(std::string_view text);

}  // namespace qvostrel
