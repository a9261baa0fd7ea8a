/*
 * Draws the mode panel's window and its row of buttons, and opens the dialog for a button's
 * question. The sheet cells are worked out at compile time into one table; a second table wraps
 * each cell in a one-sprite span, the form the button drawing call takes. Each draw looks the
 * window up in the part registry, then places every button by its index and picks its sprites by
 * state.
 */
#include "ui/model/orvain_mode_calls.hpp"

#include <array>
#include <optional>
#include <span>

#include "ui/core/ui.hpp"
#include "ui/mode/mode_panel_geometry.hpp"
#include "ui/model/orvain_objects.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/objs.hpp"

namespace ostrel::ui {
namespace {

// The set's window (id 526) and its button sheet (id 527): cell (k, state) of 224 x 64
// texels at (8 + 232 k, 8 + 72 state), one row per sprite state.
constexpr uint32_t kWindowPart = 526, kOrvainModePanelButtonPart = 527;
constexpr int16_t kOrvainModePanelCellW = 224, kOrvainModePanelCellH = 64, kOrvainModePanelCellStepX = 232, kCellStepY = 72, kCellMargin = 8;
constexpr size_t kOrvainModePanelStates = 5;

constexpr std::array<std::array<OrvainSprite, kOrvainModePanelStates>, kModePanelButtons> kOrvainModePanelButtonCells = [] {
    std::array<std::array<OrvainSprite, kOrvainModePanelStates>, kModePanelButtons> cells{};
    for (size_t k = 0; k < kModePanelButtons; ++k)
        for (size_t state = 0; state < kOrvainModePanelStates; ++state) {
            // Button 2 in state 3 gives x = 8 + 464 = 472 and y = 8 + 216 = 224, so the source
            // runs from (472, 224) to (696, 288).
            OrvainSprite& s = cells[k][state];
            const auto x = int16_t(kCellMargin + kOrvainModePanelCellStepX * int16_t(k));
            const auto y = int16_t(kCellMargin + kCellStepY * int16_t(state));
            s.source = {x, y, int16_t(x + kOrvainModePanelCellW), int16_t(y + kOrvainModePanelCellH)};
            s.part_id = kOrvainModePanelButtonPart;
            s.flags = kSpritePartScale;
        }
    return cells;
}();

// The spans point into kOrvainModePanelButtonCells, which has static storage, so they stay valid
// for the whole run.
constexpr std::array<OrvainStateSprites, kModePanelButtons> kOrvainModePanelButtons = [] {
    std::array<OrvainStateSprites, kModePanelButtons> buttons{};
    for (size_t k = 0; k < kModePanelButtons; ++k)
        for (size_t state = 0; state < kOrvainModePanelStates; ++state)
            buttons[k].states[state] = std::span<const OrvainSprite>(&kOrvainModePanelButtonCells[k][state], 1);
    return buttons;
}();

}  // namespace

void orvain_ask_from_mode_panel(Ui& ui, game::Game& game, render::Renderer& renderer, ConfirmAction question) {
    OrvainDialog::open_for_action(ui, game, renderer, question);
}

void orvain_draw_mode_panel(const Ui& ui, std::span<const OrvainPanelSprite, kModePanelButtons> sprites,
                            std::vector<render::DrawItem>& items, float w, float t) {
    // An unbound window part skips the window alone; the buttons below are still attempted.
    if (const auto* window = ui.orvain->registry.texture_by_id(kWindowPart))
        orvain_draw_part(OrvainDrawContext{}, items, *window, kSpritePartScale, std::nullopt, 0, w);
    for (size_t k = 0; k < kModePanelButtons; ++k) {
        const OrvainPanelSprite& s = sprites[k];
        const float x = mode_panel_button_left(float(k));
        // The state fading out lies over the new one by its blend.
        orvain_draw_mode_panel_button(ui, kOrvainModePanelButtons[k], s.current, items, x, t, 1.0f);
        // The current state is already down at full alpha, so equal states would draw the same
        // cell twice.
        if (s.blend > 0.0f && s.previous != s.current)
            orvain_draw_mode_panel_button(ui, kOrvainModePanelButtons[k], s.previous, items, x, t, s.blend);
    }
}

}  // namespace ostrel::ui
