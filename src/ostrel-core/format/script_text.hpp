#pragma once
// script_text.mrg: per language b, entry 2b holds big-endian line offsets and entry
// 2b + 1 the UTF-8 text block they point into.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace ostrel::format {

struct ScriptText {
    std::vector<std::string> lines;
};

// Errors: those of the MZP reader, "missing offset table", "missing text block".
Result<ScriptText> read_script_text(std::span<const uint8_t> bytes, uint64_t block);

}  // namespace ostrel::format
