#pragma once
// The second title's side of the mode panel and its controller: its questions, its
// registered parts and its drawing. The files directly in ui/ do not include the second
// title's headers, so these are defined in ui/entry/ and declared here, below both.

#include <span>
#include <vector>

#include "ui/model/confirm_action.hpp"
#include "ui/model/mode_panel_state.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// Asks the question of a panel button through the second title's dialogs, over OrvainUi.
void orvain_ask_from_mode_panel(Ui& ui, game::Game& game, render::Renderer& renderer, ConfirmAction question);
// Appends the panel's window and buttons at the window top `w` and row top `t` (layout
// units), each button cross-fading from its previous sprite state in `sprites` to its
// current one; nothing of a part the registry lacks.
void orvain_draw_mode_panel(const Ui& ui, std::span<const OrvainPanelSprite, kModePanelButtons> sprites,
                            std::vector<render::DrawItem>& items, float w, float t);
// Registers the panel's and the status parts (MODEPNL_PARTS, DISP_PARTS) in the second
// title's registry unless both were registered before (bound or not).
void orvain_register_mode_parts(Ui& ui, game::Game& game, render::Renderer& renderer);
// Appends the rotating auto indicator: part 83 while a rewind runs, else 82, centred on
// its pivot and turned by its angle; nothing at alpha 0 or while the part is unbound.
void orvain_draw_auto_indicator(const Ui& ui, const OrvainAutoIndicator& indicator,
                                std::vector<render::DrawItem>& items);

}  // namespace ostrel::ui
