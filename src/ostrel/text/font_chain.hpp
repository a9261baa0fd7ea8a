#pragma once
// A font set from a chain of candidate font files, as the screens build theirs: the
// first file the set accepts is font 0, every later one a fallback.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "text/font_set.hpp"

namespace ostrel::text {

// Rejected candidates are logged and skipped; each fallback's kind is the number of
// fonts already in the set; kerning uses the classic table only (no positioning
// table). Fails with "no usable font" when no candidate is accepted.
Result<FontSet> load_font_with_fallbacks(std::span<const std::vector<uint8_t>> candidates);

}  // namespace ostrel::text
