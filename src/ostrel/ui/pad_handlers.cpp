// The handlers only pad buttons reach: stick directions, jumps to a list's ends, slot
// deletion and the CG viewer's fit zoom.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::on_stick_direction(game::Game&, render::Renderer&, uint32_t) {}

void Ui::jump_to_end(game::Game&, render::Renderer&, int32_t) {}

void Ui::delete_focused_slot(game::Game&) {}

void Ui::cg_fit_zoom(const game::Game&) {}

}  // namespace ostrel::ui
