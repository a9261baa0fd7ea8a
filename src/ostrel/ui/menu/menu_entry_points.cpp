// The in-game menu's entry points that the core's stack and step call.
#include "ui/core/ui.hpp"
#include "ui/menu/menu_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr float kMenuTabFadeStep = 1.0f / 60.0f;

}  // namespace

void Ui::restart_menu_tab_fade() { menu_screen->menu_tab_fade = {menu_tab, 0.0f, 0.0f, kMenuTabFadeStep}; }

void Ui::step_menu_tab_light() { menu_screen->step_menu_tab_light(*this); }

}  // namespace ostrel::ui
