#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {

void OrvainUi::update(Ui&, game::Game&, render::Renderer&, float) {}
void OrvainUi::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}
void OrvainUi::return_to_title(Ui&, game::Game&, render::Renderer&) {}
void OrvainUi::reload_language(Ui&, game::Game&, render::Renderer&) {}

}  // namespace ostrel::ui
