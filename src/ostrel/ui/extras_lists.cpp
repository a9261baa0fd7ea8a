// The extras screens' lists: the gallery rows opened at an item and the focus moved onto
// an item.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

// The gallery's pages join with the gallery screen.
void Ui::open_gallery_row(game::Game&, bool, uint64_t, uint64_t, float) {}

void Ui::focus_target(const game::Game& game, UiAction target) {
    const auto targets = hit_targets(game);
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].action == target) {
            focus = SavedFocus::at(i);
            return;
        }
    focus = {false, targets.size()};
}

}  // namespace ostrel::ui
