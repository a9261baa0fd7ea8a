// The second title's UI drawing: the shown page, then the dialog box and pop-up over it.
#include "ui/model/orvain_ui.hpp"

#include "ui/core/ui.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/orvain/archive/archive.hpp"
#include "ui/orvain/backlog/backlog.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/menu/menu.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/sound/sound.hpp"

namespace ostrel::ui {

namespace {

// The page between the save and load page and the gallery: only the mode panel shows.
constexpr uint8_t kModePanelPage = 16;

}  // namespace

void OrvainUi::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    switch (ui.orvain->page) {
        case kOrvainNoPage: break;
        case kOrvainMenuPage: OrvainMenu::draw(ui, game, renderer, items); break;
        case kOrvainSaveLoadPage: OrvainSave::draw(ui, game, renderer, items); break;
        case kOrvainArchivePage: OrvainArchive::draw(ui, game, renderer, items); break;
        case kOrvainBacklogPage: OrvainBacklog::draw(ui, game, renderer, items); break;
        case kOrvainMusicPage: OrvainSound::draw(ui, game, renderer, items); break;
        case kOrvainCgPage: OrvainCg::draw(ui, game, renderer, items); break;
        default:
            // A confirmation waiting behind its dialog shows the mode panel under it.
            if (ui.orvain->page < ConfirmAction::kKinds || ui.orvain->page == kModePanelPage)
                ui.mode_panel->draw(ui, game, renderer, items);
            break;
    }
    OrvainDialog::draw(ui, game, renderer, items);
    OrvainPopup::draw(ui, game, renderer, items);
}

}  // namespace ostrel::ui
