#include "ui/orvain/save.hpp"

namespace ostrel::ui {

void OrvainSave::open(Ui&, game::Game&, render::Renderer&, bool) {}
OrvainSave::Update OrvainSave::update(Ui&, game::Game&, render::Renderer&) { return Nothing; }
void OrvainSave::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
