#include "ui/orvain/title.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

void OrvainTitle::enter(Ui& ui, game::Game&) {
    // The title's parts, continue state and sequence come with the second title's
    // title screen; until then entering it only makes it current.
    ui.screen = Screen::Title{};
    ui.screen_stack.clear();
}

}  // namespace ostrel::ui
