#include "ui/orvain/conf.hpp"

namespace ostrel::ui {

bool OrvainConf::update(Ui&, game::Game&, render::Renderer&) { return false; }
void OrvainConf::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
