#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {

void OrvainUi::update(Ui&, game::Game&, render::Renderer&, float) {}
void OrvainUi::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

bool orvain_all_unlock_flags_set(const game::Game&) { return false; }

}  // namespace ostrel::ui
