#pragma once
// Writes script_text.mrg: per language an offset table (big-endian u32) and a text block.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::testing {

// languages[b] holds the lines of language block b; each line is stored followed by
// `terminator` (which the reader strips).
std::vector<uint8_t> write_script_text(const std::vector<std::vector<std::string>>& languages,
                                       const std::string& terminator = "\r\n");

}  // namespace ostrel::testing
