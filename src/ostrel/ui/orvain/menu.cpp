#include "ui/orvain/menu.hpp"

namespace ostrel::ui {

void OrvainMenu::open(Ui&, game::Game&, const assets::AssetStore&) {}

}  // namespace ostrel::ui
