#pragma once
// The items the current screen offers, in the canvas and in focus order (ui/ui_items.cpp).

#include <vector>

#include "ui/model/action.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The title menu: continue (when the newest save's slot is used), new game, load,
// configuration and extras.
std::vector<TitleMenuItem> title_menu_items(const Ui& ui);
// The same into `out` (emptied first), so the drawing allocates nothing.
void title_menu_items(const Ui& ui, std::vector<TitleMenuItem>& out);
// The current screen's interactive items in the canvas, in focus order.
std::vector<HitTarget> hit_targets(const Ui& ui, const game::Game& game);
// The same into `out` (emptied first), so a caller that keeps the list allocates nothing.
void hit_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& out);

}  // namespace ostrel::ui
