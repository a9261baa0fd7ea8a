#pragma once
// The second title's CG gallery page.

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainCg {
    // Opens the page; it opens with the page itself, until then nothing opens.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
};

}  // namespace ostrel::ui
