// The second title's UI drawing: the shown page, then the dialog box and pop-up over it.
#include "ui/model/orvain_ui.hpp"

#include "ui/orvain/dialog.hpp"
#include "ui/orvain/popup.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void OrvainUi::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    // The pages draw themselves once they are built; a confirmation shows the mode panel
    // under its dialog.
    if (ui.orvain.page < ConfirmAction::kKinds) ui.draw_mode_panel(game, renderer, items);
    OrvainDialog::draw(ui, game, renderer, items);
    OrvainPopup::draw(ui, game, renderer, items);
}

}  // namespace ostrel::ui
