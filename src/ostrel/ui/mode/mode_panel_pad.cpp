// The pad on the open mode panel: left and right move its cursor (wrapping on a press),
// confirm presses the button under it, and down, cancel and button 7 close it.
#include <algorithm>
#include <optional>

#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/mode/mode_panel.hpp"

namespace ostrel::ui {
namespace {

// System sounds: the first title's cursor, the second title's cursor.
constexpr uint64_t kModePadSoundCursor = 0, kModePadSecondTitleCursor = 2;

// The mode panel's eight buttons; buttons 1 and 3 act while confirm is held.
constexpr uint64_t kModePadLastButton = 7;
constexpr uint64_t kModePadHoldButtonA = 1, kModePadHoldButtonB = 3;
constexpr uint8_t kModePadPanelOpen = 2, kModePadPanelClosing = 3;
// Where a closing panel leaves the layout pointer, below its buttons.
constexpr float kModePadClosedPointerY = 120.0f, kModePadSecondTitleClosedPointerY = 224.0f;

}  // namespace

void ModePanel::pad_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    if (ui.mode_panel_state != kModePadPanelOpen) return;
    const bool second = game::second_title(game);
    const uint64_t j = std::min(ui.panel_cursor.value_or(panel_last), kModePadLastButton);
    std::optional<uint64_t> moved;
    switch (button) {
    case kPadLeft:
        if (j > 0)
            moved = j - 1;
        else if (!repeat)
            moved = kModePadLastButton;
        break;
    case kPadRight:
        if (j < kModePadLastButton)
            moved = j + 1;
        else if (!repeat)
            moved = 0;
        break;
    case kPadConfirm:
        // The hold buttons act while confirm stays held, not on its press.
        if (j != kModePadHoldButtonA && j != kModePadHoldButtonB) press_button(ui, game, renderer, j);
        break;
    case kPadDown:
    case kPadCancel:
    case kPadButton7: close(ui, game); break;
    case kPadL2:
    case kPadR2:
        if (!repeat && second) close(ui, game);
        break;
    default: break;
    }
    if (!moved) return;
    game::play_system_sound(game, second ? kModePadSecondTitleCursor : kModePadSoundCursor);
    ui.panel_hover.reset();
    ui.panel_cursor = *moved;
    panel_last = *moved;
}

void ModePanel::close(Ui& ui, const game::Game& game) {
    ui.mode_panel_state = kModePadPanelClosing;
    if (game::second_title(game)) {
        orvain_panel_closed = true;
        ui.pointing.layout[1] = kModePadSecondTitleClosedPointerY;
    } else {
        ui.pointing.layout[1] = kModePadClosedPointerY;
    }
}

}  // namespace ostrel::ui

