// The screens' drawing frame: the overlay's order of layers, the dispatch over the
// current screen with the screen underneath, the control-help bar and the layers above
// every screen.
#include "ui/draw_items.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::draw_overlay(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

void Ui::draw_screen(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

void Ui::draw_control_help(game::Game&, render::Renderer&, std::vector<render::DrawItem>&, uint64_t, float) {}

void Ui::draw_dialog_message_text(game::Game&, render::Renderer&, std::vector<render::DrawItem>&, std::string_view,
                                  float, float) {}

}  // namespace ostrel::ui
