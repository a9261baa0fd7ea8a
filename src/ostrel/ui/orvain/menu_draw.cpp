// The in-game menu page's drawing.
#include "ui/orvain/menu.hpp"

namespace ostrel::ui {

// The menu's drawing joins with the draw pass.
void OrvainMenu::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
