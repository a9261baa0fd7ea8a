#pragma once
// The second title's backlog page.

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// Whether the backlog has an entry to show. No entry counts until the second title's
// backlog reads the game's history.
bool orvain_backlog_available(const game::Game& game);

struct OrvainBacklog {
    // Opens the page; it opens with the second title's backlog, until then nothing opens.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
};

}  // namespace ostrel::ui
