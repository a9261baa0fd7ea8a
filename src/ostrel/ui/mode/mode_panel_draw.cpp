// The mode panel's drawing: the first title's window and button rows by button state, the
// second title's window and button sprites with their cross-fade.
#include <array>

#include "game/screen_face.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/additive_copies.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/mode/mode_panel_geometry.hpp"
#include "ui/model/orvain_mode_calls.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint8_t kModePanelDrawOpen = 2;
constexpr uint64_t kModePanelDrawAutoButton = 2;
constexpr uint64_t kNoButton = kModePanelButtons;  // no button highlighted
// The second title's sprite state of a flashing button.
constexpr uint8_t kSpritePressed = 4;
// Layout to canvas: x by 3, y by 1080 / 448.
constexpr float kCanvasPerLayoutX = 3.0f, kCanvasPerLayoutY = 2.4107144f;

// The first title's button sheet: cell (k, row) of 224 x 64 at (8 + 232 k, 8 + 72 row);
// rows 0 the disabled look, 1 plain, 2 highlighted, 3 flashing (and auto mode on).
constexpr float kModePanelDrawCellW = 224, kModePanelDrawCellH = 64, kModePanelDrawCellStepX = 232, kModePanelDrawCellStepY = 72, kModePanelDrawCellMargin = 8;
constexpr uint64_t kRowDisabled = 0, kRowPlain = 1, kRowHighlighted = 2, kRowFlash = 3;
constexpr float kDisabledHighlightAlpha = 0.502f;
// The second title's sprite cross-fade, per frame.
constexpr float kSpriteFadePerFrame = 0.2f;

}  // namespace

void ModePanel::update_orvain_sprites(const Ui& ui, float frames) {
    const uint64_t lit = ui.panel_hover.value_or(ui.panel_cursor.value_or(kNoButton));
    const bool hover_suppressed = ui.orvain->objects.hover_lock != 0;
    for (size_t k = 0; k < kModePanelButtons; ++k) {
        OrvainPanelSprite& sprite = orvain_panel_sprites[k];
        uint8_t state = uint8_t(2 * panel_button_state[k]);
        if (panel_flash[k] > 0.0f)
            state = kSpritePressed;
        else if (ui.mode_panel_state == kModePanelDrawOpen && lit == k && !hover_suppressed)
            state += 1;
        if (state != sprite.current) {
            sprite.previous = sprite.current;
            sprite.current = state;
            sprite.blend = 1.0f - kSpriteFadePerFrame * frames;
        } else {
            sprite.blend -= kSpriteFadePerFrame * frames;
            if (sprite.blend <= 0.0f) {
                sprite.blend = 0.0f;
                sprite.previous = sprite.current;
            }
        }
    }
}

void ModePanel::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    draw_indicators(ui, game, renderer, items);
    const float p = ui.mode_panel_progress;
    if (!(p > 0.0f)) return;
    const float w = mode_panel_window_top(p), t = mode_panel_row_top(p);

    if (game::second_title(game)) {
        orvain_draw_mode_panel(ui, orvain_panel_sprites, items, w, t);
        return;
    }

    draw_part_at(ui, items, "modepanel_window", {}, 0, w * kCanvasPerLayoutY);
    // No highlight while a confirmation closes over the panel or the game screen lies
    // under another screen.
    const bool dialog_closing = ui.closing_dialog.screen && ui.closing_dialog.anim[0] > 0.0f;
    const uint64_t lit =
        dialog_closing || ui.nested_draw ? kNoButton : ui.panel_hover.value_or(ui.panel_cursor.value_or(kNoButton));
    const auto row = [&](uint64_t k, uint64_t r, float alpha) {
        const PartSource cell{true, kModePanelDrawCellMargin + kModePanelDrawCellStepX * float(k), kModePanelDrawCellMargin + kModePanelDrawCellStepY * float(r), kModePanelDrawCellW,
                              kModePanelDrawCellH};
        draw_part_faded(ui, items, "mode_panel_btn_ja", mode_panel_button_left(float(k)) * kCanvasPerLayoutX,
                        t * kCanvasPerLayoutY, kModePanelDrawCellW, kModePanelDrawCellH, cell, alpha, render::BlendMode::Alpha);
    };
    for (uint64_t k = 0; k < kModePanelButtons; ++k) {
        const bool set = panel_button_state[k] != 0;  // disabled, or auto mode on for button 2
        const size_t start = items.size();
        if (panel_flash[k] > 0.0f) {
            row(k, kRowFlash, 1.0f);
        } else if (lit == k) {
            if (k != kModePanelDrawAutoButton && set) {
                row(k, kRowDisabled, 1.0f);
                row(k, kRowHighlighted, kDisabledHighlightAlpha);
            } else {
                row(k, kRowHighlighted, 1.0f);
            }
        } else if (set) {
            row(k, k == kModePanelDrawAutoButton ? kRowFlash : kRowDisabled, 1.0f);
        } else {
            row(k, kRowPlain, 1.0f);
        }
        // The last pressed button glows over its cell.
        if (ui.focus_highlight.list == FocusHighlight::kModePanel && ui.focus_highlight.index == k)
            push_additive_copies(items, start, items.size(), ui.focus_highlight.glow);
    }
}

}  // namespace ostrel::ui
