#pragma once
// The second title's music room: the tracks heard so far, played one by one, all or repeated. Its state is a sub-record of the second title's screen
// state; its steps and drawing are in ui/orvain/sound*.cpp.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainSound {
    // Opens the page from the title's extras.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page while it is the shown page; it leaves for the title itself.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
