#pragma once
// The second title's archive page.

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

class Ui;

struct OrvainArchive {
    // Enters the page: after a replay (true) or by the title's archive action. It opens
    // with the page itself, until then nothing opens.
    static void enter(Ui& ui, game::Game& game, bool after_replay);
};

}  // namespace ostrel::ui
