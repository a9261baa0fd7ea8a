#pragma once
// The second title's in-game menu: five items over the blurred game (save, load,
// configuration, quit, back), the save and load and configuration pages it fades into,
// and the quit through the automatic slot.

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::assets {
class AssetStore;
}

namespace ostrel::ui {

struct OrvainMenu {
    // Opens the menu over the game screen (cancel on that screen); its items are set up
    // on the first opening, its parts bound by its first step.
    static void open(Ui& ui, game::Game& game, const assets::AssetStore& assets);
    // Marks save and load selected (unavailable) while saving is off, and gives the quit
    // item its label and help line for a replayed scene while one runs.
    static void sync_flag_objects(Ui& ui, game::Game& game);
    // True while the quit waits for its save's indicator before it leaves.
    static bool waits_for_quit_save(const Ui& ui);
    // One step of the menu page; true once it has closed.
    static bool update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the menu page: its panel through the menu surfaces, items, cursor and help
    // bubble.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
