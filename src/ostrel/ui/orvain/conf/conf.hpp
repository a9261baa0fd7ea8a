#pragma once
// The second title's configuration page (its record and entry points are in
// ui/model/orvain_conf.hpp).

#include <cstdint>
#include <optional>

#include "ui/model/orvain_conf.hpp"
#include "ui/orvain/conf/conf_table.hpp"

namespace ostrel::ui {

// A range of cells or rows, [first, end).
struct ConfRange {
    int32_t first = 0;
    int32_t end = 0;
};

// The first cell of the sound tab's grid in `cells` that the layout point hits: cell k
// (column k mod 3, row k div 3) spans 125 + 190c < x < 220 + 190c and
// 100 + 50r < y < 131 + 50r. The range's start moves past the cell returned.
std::optional<int32_t> orvain_conf_grid_hit_test(ConfRange& cells, int32_t y, int32_t x);
// The slider row among `rows` of the tab whose bar is `object`.
std::optional<int32_t> orvain_conf_next_enabled_row(ConfRange rows, const ConfTab& tab, int32_t object);

// The options block's fields: signed 16-bit little-endian at a byte offset.
int32_t conf_block_read(const Ui& ui, uint32_t offset);
void conf_block_write(Ui& ui, uint32_t offset, int32_t value);
// The channels' on bits: the 32-bit mask over the two fields at offset 60.
uint32_t conf_channel_mask(const Ui& ui);
void conf_set_channel_mask(Ui& ui, uint32_t mask);

}  // namespace ostrel::ui
