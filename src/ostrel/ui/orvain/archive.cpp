#include "ui/orvain/archive.hpp"

namespace ostrel::ui {

void OrvainArchive::enter(Ui&, game::Game&, bool) {}
void OrvainArchive::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
