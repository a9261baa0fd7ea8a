// The intro's pages and the confirmation box with its message and buttons.
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::draw_intro_screen(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

void Ui::draw_confirm_screen(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

void Ui::draw_quick_slot_preview(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
