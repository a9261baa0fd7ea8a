#pragma once
// The second title's title screen.

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

class Ui;

struct OrvainTitle {
    // Resets and enters the title screen; the screens' record keeps the logo flag.
    static void enter(Ui& ui, game::Game& game);
};

}  // namespace ostrel::ui
