// The pointer's press and release on the screens: drags, ripples, taps and flicks.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::on_tap(game::Game&, render::Renderer&) {}

void Ui::on_game_flick(game::Game&, render::Renderer&, Point2, Point2) {}

void Ui::cg_view_page(game::Game&, int32_t) {}

void Ui::on_touch_down(game::Game& game, render::Renderer&) {
    pointer_down = true;
    game.choice_pointer_update(is_on_game_screen(), pointer[0], pointer[1]);
}

void Ui::on_touch_up(game::Game& game, render::Renderer&) {
    pointer_down = false;
    if (!is_on_game_screen()) return;
    // The tea-time rows take the tap themselves; otherwise it is the advance input, which
    // confirms a shown choice's highlighted row (the press highlighted the row under it).
    if (game.teatime)
        game.teatime_pointer();
    else
        game.on_advance_input();
}

}  // namespace ostrel::ui
