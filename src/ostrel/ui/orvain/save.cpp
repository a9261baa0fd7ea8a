#include "ui/orvain/save.hpp"

namespace ostrel::ui {

void OrvainSave::open(Ui&, game::Game&, render::Renderer&, bool) {}
// Until the page is built it never opens, so a step finds it closed.
OrvainSave::Update OrvainSave::update(Ui&, game::Game&, render::Renderer&) { return Closed; }
void OrvainSave::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
