#pragma once
// The second title's CG gallery page.

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
struct DrawItem;
}  // namespace ostrel::render

namespace ostrel::ui {

class Ui;

struct OrvainCg {
    // Opens the page; it opens with the page itself, until then nothing opens.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
};

}  // namespace ostrel::ui
