// The save/load screen's paging: the direction keys over its tiles, and the drag and the
// wheel that turn its pages.
#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace {

// A drag this slow starts the page turn's total anew; a faster one adds its square.
constexpr int32_t kSlotPagingSlowDrag = 11, kSlotPagingDrag = 12;
constexpr int64_t kSlotPagingTurnTotal = 14400;
// The refusal sound, and the notice of a load list without a used slot.
constexpr uint64_t kSlotPagingSoundRefuse = 2;
constexpr uint64_t kSlotPagingNoSave = 193;
constexpr float kSlotPagingNoticeFrames = 480;
// The list shows four tiles.
constexpr int64_t kSlotPagingTiles = 4;

}  // namespace

bool SaveLoadScreen::navigate_save_load(Ui& ui, game::Game& game, int32_t dy, int32_t dx, bool confirm) {
    const Screen::SaveLoad page = *ui.screen.get_if<Screen::SaveLoad>();
    if (dx < 0 && !ui.screen_stack.empty() && ui.screen_stack.back().is<Screen::Menu>()) {
        ui.menu_tab_mode = true;
        ui.menu_tab_saved_focus = ui.focus;
        return true;
    }
    if (confirm && !page.save && save_slot_order(ui, false).empty()) {
        ui.play_sound(game, kSlotPagingSoundRefuse);
        ui.show_toast(game, kSlotPagingNoSave, kSlotPagingNoticeFrames);
        return true;
    }
    if (dy == 0) return dx != 0;

    const int64_t n = int64_t(save_slot_order(ui, page.save).size());
    if (n == 0) return true;
    const int64_t p0 = int64_t(page.first_row);
    const int64_t tile = ui.focus.present && ui.focus.index < uint64_t(kSlotPagingTiles) ? int64_t(ui.focus.index) : 0;
    const int64_t f = p0 + tile + dy;
    // A fresh press wraps at the ends; a held key stops there.
    int64_t g = 0;
    if ((f >= 0 && f < n) || ui.input.pad_repeat)
        g = std::clamp<int64_t>(f, 0, n - 1);
    else
        g = dy < 0 ? n - 1 : 0;
    const int64_t first = g < p0 ? g : g < p0 + kSlotPagingTiles ? p0 : g - (kSlotPagingTiles - 1);
    ui.screen = Screen::SaveLoad{uint64_t(first), page.save};
    ui.focus = SavedFocus::at(uint64_t(g - first));
    return true;
}

void SaveLoadScreen::step_save_load_paging(Ui& ui, game::Game& game, int32_t d) {
    if (std::abs(d) <= kSlotPagingSlowDrag) page_drag_total = 0;
    int32_t turn = 0;
    const int64_t squared = int64_t(d) * d;
    if (d > kSlotPagingDrag) {
        page_drag_total = int32_t(std::max<int64_t>(page_drag_total - squared, -kSlotPagingTurnTotal - 1));
        if (page_drag_total < -kSlotPagingTurnTotal) turn = -1;
    } else if (d < -kSlotPagingDrag) {
        page_drag_total = int32_t(std::min<int64_t>(page_drag_total + squared, kSlotPagingTurnTotal + 1));
        if (page_drag_total > kSlotPagingTurnTotal) turn = 1;
    }
    // The wheel's paging total turns one row per whole unit, positive down.
    const float whole = std::trunc(page_wheel_accum);
    page_wheel_accum -= whole;
    // The rows run round the listed slots: past two rounds a total moves as it would less
    // whole rounds, so a huge one does not hold the frame.
    int64_t rows = trunc_sat<int64_t>(std::fabs(whole));
    if (const Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>()) {
        const int64_t listed = int64_t(save_slot_order(ui, page->save).size());
        if (rows > 2 * listed) rows = listed == 0 ? 0 : 2 * listed + (rows - 2 * listed) % listed;
    }
    for (int64_t n = rows; n > 0; --n)
        if (ui.screen.is<Screen::SaveLoad>()) navigate_save_load(ui, game, whole > 0 ? 1 : -1, 0, false);
    if (turn == 0) return;
    page_drag_total = 0;
    ui.input.cursor_moved = true;
    navigate_save_load(ui, game, turn, 0, false);
}

}  // namespace ostrel::ui
