// The save/load screen's focused tile: its slot's message preview, rebuilt when the
// focus moves.
#include "ui/core/hit_test.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kTiles = 4;
constexpr uint64_t kSlotFocusSoundCursor = 0;

}  // namespace

std::optional<std::string_view> Ui::slot_preview_text() const {
    const Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>();
    if (page == nullptr || !focus.present || focus.index >= kTiles) return std::nullopt;
    const std::vector<uint64_t>& order = save_slot_order(page->save);
    const uint64_t position = page->first_row + focus.index;
    if (position >= order.size() || order[position] >= save_slots.size()) return std::nullopt;
    const auto& slot = save_slots[order[position]];
    if (!slot) return std::nullopt;
    return std::string_view(slot->message_text);
}

void Ui::focus_slot_under_pointer(game::Game& game) {
    const Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>();
    if (page == nullptr || cursor_moved || menu_tab_mode) return;
    hit_targets(game, hover_targets);
    for (size_t i = 0; i < hover_targets.size(); ++i) {
        const HitTarget& t = hover_targets[i];
        if (t.action.code != UiAction::SaveLoadSlot || !hit_target_at(std::span(&t, 1), pointer[0], pointer[1]))
            continue;
        if (focus.present && focus.index == i) return;
        focus = SavedFocus::at(i);
        play_sound(game, kSlotFocusSoundCursor);
        slot_preview_focus = std::array<uint64_t, 4>{1, i, page->save, page->first_row};
        const std::optional<std::string_view> text = slot_preview_text();
        slot_preview = text ? std::optional<std::string>(*text) : std::nullopt;
        return;
    }
}

void Ui::refresh_slot_preview(game::Game&) {
    const Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>();
    if (page == nullptr) {
        slot_preview_focus.reset();
        return;
    }
    if (menu_tab_mode) return;
    const std::array<uint64_t, 4> now{focus.present, focus.index, page->save, page->first_row};
    if (slot_preview_focus == now) return;
    press_glow = 1.0f;
    const std::optional<std::string_view> text = slot_preview_text();
    slot_preview = text ? std::optional<std::string>(*text) : std::nullopt;
    slot_preview_focus = now;
}

void Ui::renew_slot_focus(game::Game& game) {
    slot_preview_focus.reset();
    refresh_slot_preview(game);
    focus_slot_under_pointer(game);
}

}  // namespace ostrel::ui
