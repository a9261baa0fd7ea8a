// Hover hints: which item has one, the hover record that fades it in, and its panel.
#include "ui/hover_hint.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

HoverHint Ui::hover_hint() const { return {}; }

void Ui::step_hover_record(const game::Game&, float) {}

void draw_mode_help_panel(Ui&, game::Game&, render::Renderer&, std::vector<render::DrawItem>&, uint64_t,
                          std::array<float, 2>, float, std::array<float, 4>, uint32_t) {}

}  // namespace ostrel::ui
