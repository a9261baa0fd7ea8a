// The in-game menu's tab light: it starts anew for another tab, fades while a page in
// front of the menu has the focus, and pulses otherwise.
#include <algorithm>

#include "ui/core/ui.hpp"
#include "ui/menu/menu_screen.hpp"

namespace ostrel::ui {

void MenuScreen::step_menu_tab_light(const Ui& ui) {
    const auto is_menu = [](const Screen& s) { return s.is<Screen::Menu>(); };
    const auto menu_at = std::find_if(ui.screen_stack.begin(), ui.screen_stack.end(), is_menu);
    if (!is_menu(ui.screen) && menu_at == ui.screen_stack.end()) return;
    MenuTabLight& light = menu_tab_light;
    if (light.seen_tab != menu_tab_fade.shown_tab) {
        light = {};
        light.seen_tab = menu_tab_fade.shown_tab;
    }
    // The screen in front of the menu: the one just above it, or the current screen.
    const Screen& front = is_menu(ui.screen) || menu_at + 1 == ui.screen_stack.end() ? ui.screen : *(menu_at + 1);
    const bool front_current = &front == &ui.screen;
    const bool page_shown = front.is<Screen::Flowchart>() ||
                            ((front.is<Screen::SaveLoad>() || front.is<Screen::Config>()) &&
                             !(front_current && ui.menu_tab_mode));
    if (page_shown) {
        light.alpha = std::max(light.alpha - 0.1f, 0.0f);
        light.second_alpha = std::min(light.second_alpha + 0.1f, 1.0f);
        light.pulse -= 0.1f;
        light.pulse_step = 1.0f / 60.0f;
        if (light.pulse < 0) light.pulse = 0;
        return;
    }
    light.alpha = std::min(light.alpha + 0.1f, 1.0f);
    light.second_alpha = std::min(light.second_alpha + 0.1f, 1.0f);
    light.pulse += light.pulse_step;
    if (light.pulse > 1.0f) {
        light.pulse = 1.0f;
        light.pulse_step = -1.0f / 120.0f;
    } else if (light.pulse_step < 0 && light.pulse < 0.5f) {
        light.pulse = 0.5f;
        light.pulse_step = 1.0f / 120.0f;
    }
}

}  // namespace ostrel::ui
