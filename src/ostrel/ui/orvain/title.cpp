#include "ui/orvain/title.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

void OrvainTitle::enter(Ui& ui, game::Game&) {
    // The title's parts, continue state and sequence come with the second title's
    // title screen; until then entering it only makes it current.
    ui.screen = Screen::Title{};
    ui.screen_stack.clear();
}

void OrvainTitle::begin_exit(Ui&, game::Game&, int64_t) {}
void OrvainTitle::update(Ui&, game::Game&, render::Renderer&, float) {}
void OrvainTitle::on_button(Ui&, game::Game&, uint32_t, bool) {}
void OrvainTitle::on_pointer(Ui&, game::Game&) {}
void OrvainTitle::draw_menu_item(const Ui&, std::vector<render::DrawItem>&, uint32_t, uint32_t, float) {}
void OrvainTitle::draw_sheet_frame(const Ui&, std::vector<render::DrawItem>&, uint32_t, float, float, float, float) {}
void OrvainTitle::push_texture_quad(const PartSet&, uint32_t, std::vector<render::DrawItem>&,
                                    const std::array<float, 4>&, PartSource, float) {}

}  // namespace ostrel::ui
