#pragma once
// The second title's archive page.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainArchive {
    // Enters the page: after a replay (true) or by the title's archive action. It opens
    // with the page itself, until then nothing opens.
    static void enter(Ui& ui, game::Game& game, bool after_replay);
    // Appends the page; nothing while it never opens.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
