/*
 * Turns a confirmation into the pending page and pushes a screen for it without opening a dialog;
 * the other methods do nothing, and no dialog is reported as shown.
 */
#include "ui/orvain/dialog.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

void OrvainDialog::ensure_parts(Ui&, game::Game&, render::Renderer&) {}
void OrvainDialog::open(Ui&, game::Game&, render::Renderer&, uint32_t, int32_t, bool) {}
void OrvainDialog::open_for_action(Ui& ui, game::Game&, render::Renderer&, const ConfirmAction& action) {
    if (action.kind == ConfirmAction::FlowchartJump || action.kind == ConfirmAction::ReplayEnding ||
        action.kind == ConfirmAction::ResetConfig || action.kind >= ConfirmAction::kKinds)
        return;
    // Both fields are set before the push, so they are in place when the screen goes on.
    ui.orvain.pending_action = action;
    ui.orvain.page = uint8_t(action.kind);
    ui.push_screen(Screen::OrvainUi{});
}
void OrvainDialog::tick(Ui&, game::Game&) {}
bool OrvainDialog::shown(const Ui&) { return false; }
void OrvainDialog::draw(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
