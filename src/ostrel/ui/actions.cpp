// The actions of the first title's screens and the cancel key.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::run_action(game::Game&, render::Renderer&, UiAction) {}

void Ui::on_cancel(game::Game&, render::Renderer&) {}

void Ui::return_to_title(game::Game& game, bool) { enter_title_screen(game); }

void Ui::open_confirm(game::Game&, ConfirmAction question) { push_screen(question); }

}  // namespace ostrel::ui
