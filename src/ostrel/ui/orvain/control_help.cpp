#include "ui/orvain/control_help.hpp"

namespace ostrel::ui {

void orvain_draw_control_help(const Ui&, std::vector<render::DrawItem>&, const OrvainDrawContext&, uint32_t) {}

}  // namespace ostrel::ui
