#pragma once
// Writes BFFNT bitmap fonts (the inverse of format::parse_bffnt): FINF, TGLP with an
// embedded BNTX sheet, and CWDH and CMAP chains of any length and mapping method.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ostrel::testing {

struct BffntWidths {
    uint16_t first = 0;
    uint16_t last = 0;
    // One (left bearing, glyph width, character width) entry per index first..last.
    std::vector<std::array<int, 3>> entries;
};

struct BffntMap {
    uint32_t first = 0;
    uint32_t last = 0;
    uint16_t method = 0;  // 0 direct, 1 table, anything else scan
    uint16_t direct_index = 0;
    std::vector<uint16_t> table;
    std::vector<std::pair<uint32_t, uint16_t>> scan;
};

struct BffntWriterFont {
    uint8_t height = 30;
    uint8_t width = 24;
    uint8_t ascent = 24;
    int16_t line_feed = 32;
    uint16_t alternate = 0xFFFF;
    uint8_t cell_width = 24;
    uint8_t cell_height = 28;
    uint8_t sheet_count = 1;
    uint16_t baseline = 22;
    uint16_t cells_per_row = 10;
    std::vector<uint8_t> sheet;  // a whole BNTX file
    std::vector<BffntWidths> widths;
    std::vector<BffntMap> maps;
};

// Where the parts of a written file lie (for tests that damage one of them).
struct BffntLayout {
    size_t finf = 0;
    size_t tglp_data = 0;
    std::vector<size_t> widths_data;
    std::vector<size_t> map_data;
    size_t sheet = 0;
};

std::vector<uint8_t> write_bffnt(const BffntWriterFont& font, BffntLayout* layout = nullptr);

// A small one-texture R8 sheet for fonts under test.
std::vector<uint8_t> small_font_sheet(uint32_t width = 64, uint32_t height = 32);

}  // namespace ostrel::testing
