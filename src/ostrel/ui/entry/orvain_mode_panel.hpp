#pragma once
// The second title's side of the mode panel: its questions and its drawing, which reach
// the second title's dialogs and part registry.

#include <vector>

#include "ui/model/confirm_action.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// Asks the question of a panel button through the second title's dialogs, over OrvainUi.
void orvain_ask_from_mode_panel(Ui& ui, game::Game& game, render::Renderer& renderer, ConfirmAction question);
// Appends the panel's window and buttons at the window top `w` and row top `t` (layout
// units), each button cross-fading from its previous sprite state to its current one;
// nothing of a part the registry lacks.
void orvain_draw_mode_panel(const Ui& ui, std::vector<render::DrawItem>& items, float w, float t);

}  // namespace ostrel::ui
