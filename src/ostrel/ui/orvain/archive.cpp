/*
 * Defines the archive page's enter, update and draw with empty bodies that do nothing.
 */
#include "ui/orvain/archive.hpp"

namespace ostrel::ui {

void OrvainArchive::enter(Ui&, game::Game&, bool) {}
void OrvainArchive::update(Ui&, game::Game&, render::Renderer&) {}
void OrvainArchive::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
