// One 60 Hz step of the screens' lists, drags and counters. For now the save cooldown
// alone; the scrolling, dragging and focus animations join with the lists' screens.
#include <algorithm>

#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::ui_step(game::Game&) {
    // The cooldown runs only while a game or save/load screen shows or waits below.
    const auto counts = [](const Screen& s) { return s.is<Screen::Game>() || s.is<Screen::SaveLoad>(); };
    if (save_cooldown > 0 && (counts(screen) || std::any_of(screen_stack.begin(), screen_stack.end(), counts)))
        --save_cooldown;
}

}  // namespace ostrel::ui
