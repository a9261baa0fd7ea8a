#pragma once
// The second title's save and load page. Until it is built it never opens: its update
// reports nothing and it draws nothing.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainSave {
    // What one step of the page reports.
    enum Update : int { Nothing = 0, LoadChosen = 2, Closed = 3 };

    // Opens the page to save (true) or to load.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer, bool save_mode);
    // One step; LoadChosen leaves the chosen slot in the second title's state.
    static Update update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page over the title screen; nothing while it is closed.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
