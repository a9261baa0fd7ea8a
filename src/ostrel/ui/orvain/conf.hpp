#pragma once
// The second title's configuration page. Until it is built it never opens and draws
// nothing.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainConf {
    // Opens the page; it opens with the page itself, until then nothing opens.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page; true when it closed.
    static bool update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page over the title screen; nothing while it is closed.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
