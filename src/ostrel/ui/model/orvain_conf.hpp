#pragma once
// The second title's configuration page: five tabs of options, the sound channels and the language. Its state is a sub-record of the second title's screen
// state; its steps and drawing are in ui/orvain/conf*.cpp.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainConf {
    // Opens the page.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page; true when it closed.
    static bool update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page; nothing while it is closed.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
