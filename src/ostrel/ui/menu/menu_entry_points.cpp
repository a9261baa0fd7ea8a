// The in-game menu's entry points that the core's stack and step call.
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/menu/menu_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr float kMenuTabFadeStep = 1.0f / 60.0f;

}  // namespace

void restart_menu_tab_fade(Ui& ui) { ui.menu_screen->menu_tab_fade = {ui.menu_tab, 0.0f, 0.0f, kMenuTabFadeStep}; }

void step_menu_tab_light(Ui& ui) { ui.menu_screen->step_menu_tab_light(ui); }

}  // namespace ostrel::ui
