#pragma once
// The second title's CG gallery (its record and entry points are in
// ui/model/orvain_cg.hpp): which pictures a player may see, and the gallery's fixed
// tables (ui/orvain/cg/cg_tables.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/orvain_cg_tables.hpp"
#include "ui/model/orvain_cg.hpp"

namespace ostrel::ui {

// The cells of each page: 20, and 1 on the last.
extern const std::array<uint8_t, OrvainCg::kPages> kCgPageCellCounts;
// The thumbnail part of each cell (20 page + cell); 0 past the last page's one cell.
extern const std::array<uint16_t, OrvainCg::kCells> kCgCellParts;
// The page numbers' glyphs in part 3631 (x0, y0, x1, y1), for 0..20.
extern const std::array<std::array<float, 4>, OrvainCg::kPages> kCgPageGlyphs;
// Cells whose thumbnail holds one band per language, stacked from the top.
extern const std::array<uint16_t, 12> kCgBandCells;

// When a cell starts to fade in during a page turn of direction `code` (0..9): top-left
// first for 0, 3, 4, 6, 9, bottom-right first for the others. Codes above 9 count as 9.
float cg_cell_delay(uint32_t code, int32_t cell);

// The number an "IMGdddd" name is unlocked by: "img" in any case and four characters read
// as a decimal number, a leading plus counting as one of them.
std::optional<uint32_t> cg_unlock_number(std::string_view name);

// The indexes of the cell's variants the player may see, in table order; `out` is cleared
// first.
void orvain_cg_cell_visible(std::span<const OrvainCgVariant> variants, const game::Game& game,
                            std::vector<uint32_t>& out);

}  // namespace ostrel::ui
