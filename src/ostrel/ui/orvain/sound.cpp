/*
 * Gives OrvainSound empty bodies for open, update and draw, so calling them changes nothing.
 */
#include "ui/orvain/sound.hpp"

namespace ostrel::ui {

void OrvainSound::open(Ui&, game::Game&, render::Renderer&) {}
void OrvainSound::update(Ui&, game::Game&, render::Renderer&) {}
void OrvainSound::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
