#include "ui/orvain/backlog.hpp"

namespace ostrel::ui {

bool orvain_backlog_available(const game::Game&) { return false; }

void OrvainBacklog::open(Ui&, game::Game&, render::Renderer&) {}

}  // namespace ostrel::ui
