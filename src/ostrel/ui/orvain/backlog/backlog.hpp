#pragma once
// The second title's backlog page (its record and entry points are in
// ui/model/orvain_backlog.hpp).

#include "ui/model/orvain_backlog.hpp"

namespace ostrel::ui {

// Whether the game's backlog holds a message entry, the rows the page lists.
bool orvain_backlog_available(const game::Game& game);

}  // namespace ostrel::ui
