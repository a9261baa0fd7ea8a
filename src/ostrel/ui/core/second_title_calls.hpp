#pragma once
// The second title's pages as the first title's core, actions, input and drawing reach
// them (ui/entry/second_title_calls.cpp, ui/entry/quick_load_dialog.cpp).

#include <cstdint>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The pages that actions and cancel reach.
void orvain_open_menu(Ui& ui, game::Game& game);
void orvain_title_cancel(Ui& ui, game::Game& game, render::Renderer& renderer);
void orvain_enter_archive(Ui& ui, game::Game& game, bool after_replay);
// The title leaving for a load of `slot`, and the save page opened.
void orvain_title_begin_exit(Ui& ui, game::Game& game, int64_t slot);
void orvain_open_save_page(Ui& ui, game::Game& game, render::Renderer& renderer, bool save_mode);
// The title sequence for one frame; whether one of its dialogs or pop-ups shows.
void orvain_title_update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms);
void orvain_draw_title_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                              std::vector<render::DrawItem>& items);
bool orvain_overlay_shown(const Ui& ui);
// The dialog over the second title's game screen, while one of its slots is active.
void orvain_draw_dialog(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
// The help lines, messages and part sets again under a new language.
void orvain_reload_language(Ui& ui, game::Game& game, render::Renderer& renderer);
// The title screen takes a press, or a repeat of a direction.
void orvain_title_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
// The backlog page (button 6 and the rightward flick), when it may open.
void orvain_open_backlog_if_available(Ui& ui, game::Game& game, render::Renderer& renderer);
// The quick-load question.
void orvain_quick_load_dialog(Ui& ui, game::Game& game, render::Renderer& renderer);

}  // namespace ostrel::ui
