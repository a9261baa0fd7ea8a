#include "ui/orvain/title.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

void OrvainTitle::enter(Ui& ui, game::Game&, render::Renderer&) {
    // The title's parts, continue state and sequence come with the second title's
    // title screen; until then entering it only makes it current.
    ui.screen = Screen::Title{};
    ui.screen_stack.clear();
}

void OrvainTitle::load_title_parts(Ui&, game::Game&, render::Renderer&) {}
void OrvainTitle::return_from_page(Ui& ui, game::Game&, render::Renderer&) {
    ui.screen = Screen::Title{};
    ui.screen_stack.clear();
}
void OrvainTitle::begin_exit(Ui&, game::Game&, int64_t) {}
void OrvainTitle::update(Ui&, game::Game&, render::Renderer&, float) {}
void OrvainTitle::on_button(Ui&, game::Game&, render::Renderer&, uint32_t, bool) {}
void OrvainTitle::on_pointer(Ui&, game::Game&, render::Renderer&) {}
void OrvainTitle::confirm_item(Ui&, game::Game&, render::Renderer&) {}

}  // namespace ostrel::ui
