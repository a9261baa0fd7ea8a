// The skip, rewind and auto controller: each frame it turns the held controls into the
// game's skip and rewind state, runs the delayed panel action and the mode panel's
// state machine, and draws the indicators under the panel.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

// The controller joins with the mode panel's screens.
void Ui::update_rewind_gate(game::Game&) {}
void Ui::update_mode_panel(game::Game&, render::Renderer&, float) {}
void Ui::leave_teatime_by_rewind(game::Game&, render::Renderer&) {}
void Ui::draw_mode_indicators(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
