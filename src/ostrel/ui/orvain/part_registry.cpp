#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {

void OrvainPartRegistry::register_parts(Ui&, game::Game&, render::Renderer&, std::span<const uint16_t>) {}

void orvain_draw_part(const Ui&, std::vector<render::DrawItem>&, uint16_t, float, float, uint32_t, float) {}
void orvain_draw_mode_panel_button(const Ui&, std::vector<render::DrawItem>&, uint32_t, float, float, float) {}

}  // namespace ostrel::ui
