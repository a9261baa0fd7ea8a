// The directional and confirm input of the first title's screens, the in-game menu's tab
// column, the skip input of the intro and the title, and the cursor sound.
#include "ui/navigate.hpp"

#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::navigate(game::Game&, render::Renderer&, int32_t, int32_t, bool) {}

void Ui::menu_tab_input(game::Game&, render::Renderer&, int32_t, int32_t, bool) {}

NavSnapshot Ui::nav_snapshot() const { return NavSnapshot{focus, screen}; }

bool Ui::focus_change_sound(game::Game&, const NavSnapshot&) { return false; }

// The intro and title sequences it skips join with their update.
void Ui::skip_input(game::Game&, render::Renderer&) {}

}  // namespace ostrel::ui
