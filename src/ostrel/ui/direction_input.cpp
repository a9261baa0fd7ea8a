// The directional and confirm input of the screens.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

// The intro and title sequences it skips join with their update.
void Ui::skip_input(game::Game&, render::Renderer&) {}

}  // namespace ostrel::ui
