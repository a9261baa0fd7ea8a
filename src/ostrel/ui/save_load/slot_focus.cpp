// The save/load screen's focused tile: its slot's message preview, rebuilt when the
// focus moves.
#include "ui/core/hit_test.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace {

// Keeps a copy of the focused slot's message with the key it was built for: focus present, tile,
// save mode and first row. The refresh rebuilds the copy when the key differs, while the pointer's
// path moves the focus and stores text and key itself. A changed slot list can leave the key
// equal, so renewing clears it first.
constexpr uint64_t kTiles = 4;
constexpr uint64_t kSlotFocusSoundCursor = 0;

}  // namespace

std::optional<std::string_view> SaveLoadScreen::slot_preview_text(const Ui& ui) const {
    const Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>();
    if (page == nullptr || !ui.focus.present || ui.focus.index >= kTiles) return std::nullopt;
    const std::vector<uint64_t>& order = save_slot_order(ui, page->save);
    const uint64_t position = page->first_row + ui.focus.index;
    // First row 3 and tile 2 give position 5, past the end of a list of five. The free slot listed
    // for saving can lie just past the stored slots, so its number is checked too.
    if (position >= order.size() || order[position] >= ui.save_data.slots.size()) return std::nullopt;
    const auto& slot = ui.save_data.slots[order[position]];
    if (!slot) return std::nullopt;
    return std::string_view(slot->message_text);
}

void SaveLoadScreen::focus_slot_under_pointer(Ui& ui, game::Game& game) {
    const Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>();
    if (page == nullptr || ui.input.cursor_moved || ui.menu_tab_mode) return;
    hit_targets(ui, game, ui.hover_targets);
    for (size_t i = 0; i < ui.hover_targets.size(); ++i) {
        const HitTarget& t = ui.hover_targets[i];
        if (t.action.code != UiAction::SaveLoadSlot ||
            !hit_target_at(std::span(&t, 1), ui.input.pointer[0], ui.input.pointer[1]))
            continue;
        if (ui.focus.present && ui.focus.index == i) return;
        ui.focus = SavedFocus::at(i);
        ui.play_sound(game, kSlotFocusSoundCursor);
        // With the key stored here, a refresh at the same focus sees no change and leaves
        // press_glow alone.
        slot_preview_focus = std::array<uint64_t, 4>{1, i, page->save, page->first_row};
        const std::optional<std::string_view> text = slot_preview_text(ui);
        slot_preview = text ? std::optional<std::string>(*text) : std::nullopt;
        return;
    }
}

void SaveLoadScreen::refresh_slot_preview(Ui& ui, game::Game&) {
    const Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>();
    if (page == nullptr) {
        slot_preview_focus.reset();
        return;
    }
    if (ui.menu_tab_mode) return;
    const std::array<uint64_t, 4> now{ui.focus.present, ui.focus.index, page->save, page->first_row};
    if (slot_preview_focus == now) return;
    ui.press_glow = 1.0f;
    const std::optional<std::string_view> text = slot_preview_text(ui);
    slot_preview = text ? std::optional<std::string>(*text) : std::nullopt;
    slot_preview_focus = now;
}

void SaveLoadScreen::renew_slot_focus(Ui& ui, game::Game& game) {
    slot_preview_focus.reset();
    // This goes before the pointer's step, which returns early on a tile already focused and would
    // leave the old text.
    refresh_slot_preview(ui, game);
    focus_slot_under_pointer(ui, game);
}

}  // namespace ostrel::ui
