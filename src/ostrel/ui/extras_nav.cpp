// The extras screens' directions and confirm. Until their lists are navigable every
// input there is left to the general focus movement.
#include "ui/ui.hpp"

namespace ostrel::ui {

bool Ui::extras_navigate(game::Game&, render::Renderer&, int32_t, int32_t, bool) { return false; }

}  // namespace ostrel::ui
