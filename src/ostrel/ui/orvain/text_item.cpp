#include "ui/orvain/text_item.hpp"

namespace ostrel::ui {

void orvain_draw_text_item(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&, std::string_view, float,
                           float, uint32_t, float, float, TextAlign, render::Color) {}

}  // namespace ostrel::ui
