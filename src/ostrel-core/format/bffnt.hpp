#pragma once
// BFFNT bitmap fonts (the little-endian revision): font metrics, the glyph sheet
// (an embedded BNTX file) and the map from character codes to glyph cells.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "format/bntx.hpp"

namespace ostrel::format {

// A glyph cell: the pixel position of its top-left corner in the sheet and its widths.
struct BffntCell {
    uint32_t cell_x = 0;
    uint32_t cell_y = 0;
    int8_t left = 0;
    uint8_t glyph_width = 0;
    uint8_t char_width = 0;
    bool operator==(const BffntCell&) const = default;
};

struct BffntGlyph {
    uint32_t code = 0;
    uint32_t cell_x = 0;
    uint32_t cell_y = 0;
    int8_t left = 0;
    uint8_t glyph_width = 0;
    uint8_t char_width = 0;  // the advance
    bool operator==(const BffntGlyph&) const = default;
};

// The glyph map holds at most one entry per Unicode code point: a "direct" mapping
// section produces glyphs from a code range alone, so its size is not bounded by
// the file's.
inline constexpr uint64_t kMaxBffntGlyphs = 0x110000;

struct BffntFont {
    BntxTexture sheet;
    // In the order the mapping sections produced them.
    std::vector<BffntGlyph> glyphs;
    std::optional<BffntCell> alternate;
    int16_t line_feed = 0;
    uint16_t baseline = 0;
    uint8_t height = 0;
    uint8_t ascent = 0;
    uint8_t width = 0;
    uint8_t cell_width = 0;
    uint8_t cell_height = 0;

    // The first glyph mapped for `code` (earlier mapping sections win).
    std::optional<BffntGlyph> glyph(uint32_t code) const;
};

Result<BffntFont> parse_bffnt(std::span<const uint8_t> bytes);

}  // namespace ostrel::format
