#pragma once
// The second title's in-game menu.

namespace ostrel::assets {
class AssetStore;
}
namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

class Ui;

struct OrvainMenu {
    // Opens the menu over the game screen (cancel on that screen). The menu's pages come
    // with the second title's menu; until then nothing opens.
    static void open(Ui& ui, game::Game& game, const assets::AssetStore& assets);
};

}  // namespace ostrel::ui
