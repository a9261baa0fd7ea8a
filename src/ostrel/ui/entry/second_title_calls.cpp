// The second title's pages that the first title's actions and cancel reach; the calls
// live here because the screens' own files do not include the second title's.
#include "game/screen_face.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/archive/archive.hpp"
#include "ui/orvain/backlog/backlog.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/menu/menu.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/title/title.hpp"

namespace ostrel::ui {

void Ui::orvain_open_menu(game::Game& game) { OrvainMenu::open(*this, game, game::asset_store(game)); }

void Ui::orvain_title_cancel(game::Game& game, render::Renderer& renderer) {
    OrvainTitle::on_button(*this, game, renderer, kPadCancel, false);
}

void Ui::orvain_enter_archive(game::Game& game, bool after_replay) { OrvainArchive::enter(*this, game, after_replay); }

void Ui::orvain_title_begin_exit(game::Game& game, int64_t slot) { OrvainTitle::begin_exit(*this, game, slot); }

void Ui::orvain_title_update(game::Game& game, render::Renderer& renderer, float elapsed_ms) {
    OrvainTitle::update(*this, game, renderer, elapsed_ms);
}

bool Ui::orvain_overlay_shown() const { return OrvainDialog::shown(*this) || OrvainPopup::shown(*this); }

void Ui::orvain_draw_dialog(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    if (OrvainDialog::shown(*this)) OrvainDialog::draw(*this, game, renderer, items);
}

void Ui::orvain_reload_language(game::Game& game, render::Renderer& renderer) {
    OrvainUi::reload_language(*this, game, renderer);
}

void Ui::orvain_open_save_page(game::Game& game, render::Renderer& renderer, bool save_mode) {
    OrvainSave::open(*this, game, renderer, save_mode);
}

void Ui::orvain_title_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    OrvainTitle::on_button(*this, game, renderer, button, repeat);
}

void Ui::orvain_draw_title_screen(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainTitle::draw_screen(*this, game, renderer, items);
}

void Ui::orvain_open_backlog_if_available(game::Game& game, render::Renderer& renderer) {
    if (orvain_backlog_available(game)) OrvainBacklog::open(*this, game, renderer);
}

}  // namespace ostrel::ui
