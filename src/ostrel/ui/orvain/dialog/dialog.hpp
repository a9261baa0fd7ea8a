#pragma once
// The second title's yes/no dialogs.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/model/confirm_action.hpp"
#include "ui/model/orvain_dialog_state.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainDialog {
    // The quick-load question of the mode panel and of the select button.
    static constexpr uint32_t kQuickLoad = 9;
    static constexpr int32_t kAccept = 0, kDecline = 1;

    // Registers the dialog parts and sets up the two button objects, once per screens'
    // record.
    static void ensure_parts(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Opens dialog `kind` (0..23) with a default focus, over any dialog still shown.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t kind, int32_t default_focus,
                     bool preview);
    // Opens the dialog of a confirmation and makes it the pending page over the current
    // screen; kinds 3, 7 and 8 open nothing.
    static void open_for_action(Ui& ui, game::Game& game, render::Renderer& renderer, const ConfirmAction& action);
    // One step of both slots.
    static void tick(Ui& ui, game::Game& game);
    // A dialog slot is not empty.
    static bool shown(const Ui& ui);
    // Appends both slots, the current one below.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
