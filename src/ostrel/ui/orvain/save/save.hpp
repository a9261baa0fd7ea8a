#pragma once
// The second title's save and load page (its record and entry points are in
// ui/model/orvain_save.hpp).

#include <cstdint>

#include "ui/model/orvain_save.hpp"

namespace ostrel::game {
struct GameSnapshot;
}

namespace ostrel::ui {

// Saves the position into manual slot `slot` (0..119) and writes the save file; false,
// with a warning naming the slot, when either fails. The image keeps the slot even when
// the file write failed.
bool orvain_save_write_slot(Ui& ui, game::Game& game, uint64_t slot, const game::GameSnapshot& snapshot);

}  // namespace ostrel::ui
