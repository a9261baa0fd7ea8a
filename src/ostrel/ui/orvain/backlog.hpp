#pragma once
// The second title's backlog page (its record and entry points are in
// ui/model/orvain_backlog.hpp).

#include "ui/model/orvain_backlog.hpp"

namespace ostrel::ui {

// Whether the backlog has an entry to show. No entry counts until the second title's
// backlog reads the game's history.
bool orvain_backlog_available(const game::Game& game);

}  // namespace ostrel::ui
