// What a confirmation does once the player answered Yes.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::run_confirm_action(game::Game&, render::Renderer&, ConfirmAction) {}

void Ui::append_endings_targets(const game::Game&, std::vector<HitTarget>&) const {}

}  // namespace ostrel::ui
