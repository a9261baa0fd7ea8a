// The extras screens' directions and confirm, the items each screen offers, scrolling
// to an item and the tab column's focus.
#include "ui/extras_tabs.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

bool Ui::extras_navigate(game::Game&, render::Renderer&, int32_t, int32_t, bool) { return false; }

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
