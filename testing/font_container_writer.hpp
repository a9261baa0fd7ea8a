#pragma once
// Writes console font containers under given settings (the inverse of
// format::unscramble_font_container).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/font_container.hpp"

namespace ostrel::testing {

// The container of `font`: the signature, the scrambled length word (`declared`, or
// the font's length) and the font as scrambled words, its last word padded with zeros.
std::vector<uint8_t> write_font_container(std::span<const uint8_t> font, const format::FontContainerSettings& s,
                                          std::optional<uint32_t> declared = std::nullopt);

}  // namespace ostrel::testing
