#pragma once
// The second title's music room page.

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainSound {
    // Opens the page; it opens with the page itself, until then nothing opens.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
};

}  // namespace ostrel::ui
