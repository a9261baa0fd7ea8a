#pragma once
// The names the screens' headers take by reference: the game, the renderer, a draw item
// and the screens' record.

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
struct DrawItem;
}  // namespace ostrel::render
namespace ostrel::ui {
class Ui;
}
