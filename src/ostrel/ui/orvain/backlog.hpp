#pragma once
// The second title's backlog page.

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
struct DrawItem;
}  // namespace ostrel::render

namespace ostrel::ui {

class Ui;

// Whether the backlog has an entry to show. No entry counts until the second title's
// backlog reads the game's history.
bool orvain_backlog_available(const game::Game& game);

struct OrvainBacklog {
    // Opens the page; it opens with the second title's backlog, until then nothing opens.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
};

}  // namespace ostrel::ui
