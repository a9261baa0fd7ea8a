#pragma once
// The second title's parts the mode panel's controller reaches: the files directly in
// ui/ do not include the second title's headers, so these calls live in ui/entry/.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// Registers the panel's and the status parts (MODEPNL_PARTS, DISP_PARTS) in the second
// title's registry unless both are bound already.
void orvain_register_mode_parts(Ui& ui, game::Game& game, render::Renderer& renderer);
// Appends the rotating auto indicator: part 83 while a rewind runs, else 82, centred on
// its pivot and turned by its angle; nothing at alpha 0 or while the part is unbound.
void orvain_draw_auto_indicator(const Ui& ui, std::vector<render::DrawItem>& items);

}  // namespace ostrel::ui
