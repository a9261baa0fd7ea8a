// The second title's pages that the first title's actions and cancel reach; the calls
// live here because the screens' own files do not include the second title's.
#include "game/screen_face.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/second_title_calls.hpp"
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

// Fetches the asset store from the game here, so callers need to hold neither it nor its header.
void orvain_open_menu(Ui& ui, game::Game& game) { OrvainMenu::open(ui, game, game::asset_store(game)); }

// Cancel goes through the title's ordinary button handler as a first press, since the last
// argument is the repeat flag.
void orvain_title_cancel(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainTitle::on_button(ui, game, renderer, kPadCancel, false);
}

void orvain_enter_archive(Ui& ui, game::Game& game, bool after_replay) { OrvainArchive::enter(ui, game, after_replay); }

// The slot is handed on unchanged and unchecked; its meaning is left to the title.
void orvain_title_begin_exit(Ui& ui, game::Game& game, int64_t slot) { OrvainTitle::begin_exit(ui, game, slot); }

void orvain_title_update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms) {
    OrvainTitle::update(ui, game, renderer, elapsed_ms);
}

// Either a dialog or a popup counts as an overlay.
bool orvain_overlay_shown(const Ui& ui) { return OrvainDialog::shown(ui) || OrvainPopup::shown(ui); }

// Draws the dialog but not the popup, so a true orvain_overlay_shown does not mean that items are
// appended here.
void orvain_draw_dialog(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    if (OrvainDialog::shown(ui)) OrvainDialog::draw(ui, game, renderer, items);
}

void orvain_reload_language(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi::reload_language(ui, game, renderer);
}

// One page serves both uses; save_mode is passed through to tell them apart.
void orvain_open_save_page(Ui& ui, game::Game& game, render::Renderer& renderer, bool save_mode) {
    OrvainSave::open(ui, game, renderer, save_mode);
}

// Unlike orvain_title_cancel, the caller supplies both the button and whether it is a held repeat.
void orvain_title_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    OrvainTitle::on_button(ui, game, renderer, button, repeat);
}

void orvain_draw_title_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                              std::vector<render::DrawItem>& items) {
    OrvainTitle::draw_screen(ui, game, renderer, items);
}

// Does nothing while the backlog is unavailable, and the caller is not told, so it must not assume
// that the page opened.
void orvain_open_backlog_if_available(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (orvain_backlog_available(game)) OrvainBacklog::open(ui, game, renderer);
}

}  // namespace ostrel::ui
