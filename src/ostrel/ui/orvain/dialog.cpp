#include "ui/orvain/dialog.hpp"

namespace ostrel::ui {

void OrvainDialog::open(Ui&, game::Game&, uint32_t) {}
void OrvainDialog::open_for_action(Ui&, game::Game&, ConfirmAction::Kind) {}
void OrvainDialog::tick(Ui&, game::Game&) {}
bool OrvainDialog::shown(const Ui&) { return false; }
void OrvainDialog::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

void OrvainPopup::tick(Ui&, game::Game&) {}
bool OrvainPopup::shown(const Ui&) { return false; }
void OrvainPopup::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
