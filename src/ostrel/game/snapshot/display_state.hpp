#pragma once
// The stage of a position in the save file's display block: the capture from saved
// layers and the rebuild of saved layers from a block. Which layer field feeds which
// array is written down once, in display_state.cpp.

#include <cstdint>
#include <span>
#include <vector>

#include "game/model/snapshot.hpp"
#include "savedata/display_block.hpp"
#include "stage/layer_table.hpp"

namespace ostrel::game {

class Game;

// The block of a stage: `layers` (at most 40 are read), the layer table's side list of
// cleared slots (40 entries), the display value and the scene number. Starts from the
// blank block, so arrays no layer field feeds keep their blanks.
savedata::DisplayStateBlock capture_display_block(const Game& game, std::span<const SavedLayer> layers,
                                                  std::span<const stage::SlotMemo> memos, uint8_t display_value,
                                                  uint64_t scene_number);

struct RebuiltStage {
    std::vector<SavedLayer> layers;  // 40; empty for a slot without a known image
    std::vector<stage::SlotMemo> slot_memos;  // 40
    uint8_t display_value = 0;
};
// The inverse of the capture. Every index read from the block is checked: an image
// index outside the image table leaves its slot empty, parent links outside 0..39 and
// motions the motion tables do not know are dropped.
RebuiltStage rebuild_stage(const Game& game, const savedata::DisplayStateBlock& block);

}  // namespace ostrel::game
