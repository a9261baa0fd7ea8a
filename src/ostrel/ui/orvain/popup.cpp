/*
 * Accepts the pop-up calls without acting on them; shown reports false, and draw appends no items.
 */
#include "ui/orvain/popup.hpp"

namespace ostrel::ui {

void OrvainPopup::show(Ui&, game::Game&, uint32_t, int32_t) {}
void OrvainPopup::tick(Ui&) {}
void OrvainPopup::dismiss(Ui&) {}
bool OrvainPopup::shown(const Ui&) { return false; }
void OrvainPopup::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
