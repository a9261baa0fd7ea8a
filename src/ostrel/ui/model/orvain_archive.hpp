#pragma once
// The second title's archive page: the story's entries and their items, each replaying its archive scene. Its state is a sub-record of the second title's screen
// state; its steps and drawing are in ui/orvain/archive*.cpp.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainArchive {
    // Enters the page: after a replay (true) or by the title's archive action.
    static void enter(Ui& ui, game::Game& game, bool after_replay);
    // One step of the page while it is the shown page; it leaves for the title or a
    // scene itself.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
