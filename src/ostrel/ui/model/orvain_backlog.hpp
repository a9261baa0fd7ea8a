#pragma once
// The second title's backlog page: the messages shown so far, newest first, over the blurred game. Its state is a sub-record of the second title's screen
// state; its steps and drawing are in ui/orvain/backlog*.cpp.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainBacklog {
    // Opens the page over the game screen.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page while it is the shown page; it leaves the page itself.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
