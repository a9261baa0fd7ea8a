#include "ui/orvain/archive.hpp"

namespace ostrel::ui {

void OrvainArchive::enter(Ui&, game::Game&, bool) {}

}  // namespace ostrel::ui
