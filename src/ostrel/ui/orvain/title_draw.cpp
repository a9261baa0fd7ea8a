// The second title's title screen drawing.
#include "ui/orvain/title.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

// The title's drawing joins with its title screen.
void OrvainTitle::draw_screen(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}
void OrvainTitle::draw_menu_item(const Ui&, std::vector<render::DrawItem>&, uint32_t, uint32_t, float) {}
void OrvainTitle::draw_sheet_frame(const Ui&, std::vector<render::DrawItem>&, uint32_t, float, float, float, float) {}
void OrvainTitle::push_texture_quad(const std::vector<render::SharedTexture>&, uint32_t,
                                    std::vector<render::DrawItem>&, const std::array<float, 4>&,
                                    std::optional<std::array<float, 4>>, float) {}

}  // namespace ostrel::ui
