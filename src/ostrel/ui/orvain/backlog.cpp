/*
 * Reports the backlog as unavailable for every game, and leaves opening, updating and drawing
 * without any effect.
 */
#include "ui/orvain/backlog.hpp"

namespace ostrel::ui {

bool orvain_backlog_available(const game::Game&) { return false; }

void OrvainBacklog::open(Ui&, game::Game&, render::Renderer&) {}
void OrvainBacklog::update(Ui&, game::Game&, render::Renderer&) {}
void OrvainBacklog::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
