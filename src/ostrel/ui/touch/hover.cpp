// The pointer's moves: hover focus on the first title's screens and drag tracking.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::track_pointer() {}

UiAction Ui::hit_target_action(const game::Game&, size_t) const { return {}; }

void Ui::on_pointer_moved(game::Game& game, float x, float y) {
    pointer = {x, y};
    // On the game screen the pointer highlights the choice or tea-time row under it.
    game.choice_pointer_update(is_on_game_screen(), x, y);
}

}  // namespace ostrel::ui
