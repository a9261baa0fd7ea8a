#pragma once
// The second title's configuration page. Until it is built it never opens and draws
// nothing.

#include <vector>

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
struct DrawItem;
}  // namespace ostrel::render

namespace ostrel::ui {

class Ui;

struct OrvainConf {
    // One step of the page; true when it closed.
    static bool update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page over the title screen; nothing while it is closed.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
