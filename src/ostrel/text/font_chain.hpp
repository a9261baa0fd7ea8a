#pragma once
// A font set from a chain of candidate font files, as the screens build theirs: the
// first file is font 0, every later one a fallback.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "text/font_set.hpp"

namespace ostrel::text {

// The first candidate must load: when it does not, the result is "no usable font" with
// one warning, even when a later candidate would load. A later candidate that fails is
// skipped with a warning. Each fallback's kind is the number of fonts already in the
// set; kerning uses the classic table only (no positioning table). An empty chain
// fails without a message.
Result<FontSet> load_font_with_fallbacks(std::span<const std::vector<uint8_t>> candidates);

}  // namespace ostrel::text
