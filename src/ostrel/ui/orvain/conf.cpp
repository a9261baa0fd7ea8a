#include "ui/orvain/conf.hpp"

namespace ostrel::ui {

// Until the page is built it never opens, so a step finds it closed.
void OrvainConf::open(Ui&, game::Game&, render::Renderer&) {}
bool OrvainConf::update(Ui&, game::Game&, render::Renderer&) { return true; }
void OrvainConf::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
