// The extras screens' lists: the gallery rows, scrolling to an item, the items each
// screen offers and the tab column's focus.
#include "game/game.hpp"
#include "ui/extras_tabs.hpp"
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

// The lists scroll once they are built.
void Ui::scroll_extras_list_to(game::Game&, UiAction) {}

// A screen's items are its targets before the tab column; screens that list no
// targets yet have none.
std::vector<UiAction> Ui::extras_item_actions(const game::Game& game) const {
    const auto targets = hit_targets(game);
    std::vector<UiAction> actions;
    if (targets.size() <= kExtrasTabActions.size()) return actions;
    for (size_t i = 0; i + kExtrasTabActions.size() < targets.size(); ++i) actions.push_back(targets[i].action);
    return actions;
}

void Ui::enter_extras_tabs(game::Game&) { extras_tab_mode = true; }

}  // namespace ostrel::ui
