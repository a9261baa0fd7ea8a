/*
 * Gives the gallery's open, update and draw empty bodies that ignore their arguments.
 */
#include "ui/orvain/cg.hpp"

namespace ostrel::ui {

void OrvainCg::open(Ui&, game::Game&, render::Renderer&) {}
void OrvainCg::update(Ui&, game::Game&, render::Renderer&) {}
void OrvainCg::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
