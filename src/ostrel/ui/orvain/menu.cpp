#include "ui/orvain/menu.hpp"

namespace ostrel::ui {

// The menu's steps join with the in-game menu.
void OrvainMenu::open(Ui&, game::Game&, const assets::AssetStore&) {}
void OrvainMenu::sync_flag_objects(Ui&, game::Game&) {}
bool OrvainMenu::update(Ui&, game::Game&, render::Renderer&) { return false; }

}  // namespace ostrel::ui
