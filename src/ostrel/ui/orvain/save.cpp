#include "ui/orvain/save.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

void OrvainSave::open(Ui&, game::Game&, render::Renderer&, bool) {}
// Until the page is built it shows nothing; cancel or the back corner still leaves it.
OrvainSave::Update OrvainSave::update(Ui& ui, game::Game&, render::Renderer&) {
    const bool leave = (ui.touch.buttons_pressed & kOrvainCancel) != 0 || ui.orvain.back_tapped;
    return leave ? Closed : Nothing;
}

}  // namespace ostrel::ui
