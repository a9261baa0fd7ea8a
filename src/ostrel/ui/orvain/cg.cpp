#include "ui/orvain/cg.hpp"

namespace ostrel::ui {

void OrvainCg::open(Ui&, game::Game&, render::Renderer&) {}

}  // namespace ostrel::ui
