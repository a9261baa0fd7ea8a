#pragma once
// The second title's dialogs and pop-ups over its screens. Until they are built none
// opens, their fades do not move and they draw nothing.

#include <cstdint>
#include <vector>

#include "ui/screen.hpp"

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainDialog {
    // The quick-load question of the mode panel and of the select button.
    static constexpr uint32_t kQuickLoad = 11;

    // Opens a dialog by its number; its text comes from the system messages.
    static void open(Ui& ui, game::Game& game, uint32_t dialog);
    // Opens the dialog that stands for a confirmation's kind.
    static void open_for_action(Ui& ui, game::Game& game, ConfirmAction::Kind kind);
    // One step of the dialogs' fades.
    static void tick(Ui& ui, game::Game& game);
    // A dialog shows (or is fading).
    static bool shown(const Ui& ui);
    // Appends the two dialog slots over the game screen.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

struct OrvainPopup {
    // One step of the pop-up's fade.
    static void tick(Ui& ui, game::Game& game);
    static bool shown(const Ui& ui);
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
