// The one entry of keys, controller buttons and synthesised presses: the held-button
// bookkeeping and the routing of a press to the current screen.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::on_pad_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool pressed, bool repeat) {
    if (button < 32) {
        const uint32_t bit = uint32_t{1} << button;
        held_buttons = pressed ? held_buttons | bit : held_buttons & ~bit;
    }
    if (button == kPadConfirm) confirm_held = pressed;
    if (!pressed || repeat) return;
    if (!is_on_game_screen() || toast_state != kToastOff) return;
    if (button == kPadConfirm) game.on_advance_input();
    // Select on the second title's game screen asks to load the quick save.
    if (button == kPadSelect && game.second_title()) orvain_quick_load_dialog(game, renderer);
}

}  // namespace ostrel::ui
