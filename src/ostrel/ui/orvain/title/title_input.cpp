// The title screen's input: pad presses move the menus' cursors and confirm, the pointer
// picks and confirms rows, and confirming an item starts where it leads.
#include <algorithm>
#include <cmath>
#include <span>

#include "game/screen_face.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/title/title.hpp"
#include "ui/orvain/title/title_steps.hpp"

namespace ostrel::ui {
namespace {

// Turns pad presses and pointer gestures into cursor moves and into new values of the title's
// state number. Both inputs drop out while a popup is up, then pick the menu by that number, so in
// any state other than the two menu states they change no cursor and confirm nothing. Confirming
// runs through confirm_item for both, which starts the sound, flash, popup or page and sets the
// next state without waiting for it. The pointer tests rows against the item positions that the
// title's drawing stores.
constexpr int32_t kMainMenuState = 11, kExtrasMenuState = 35;
constexpr uint64_t kSoundConfirm = 0, kSoundBack = 1, kTitleInputSoundMove = 2;
constexpr int32_t kFlashSteps = 10;
constexpr uint32_t kContinuePopup = 160, kNoContinuePopup = 169;
constexpr int32_t kPopupSteps = 480;

// The touch record's tap bits the pointer reads: a short tap (released after 3..23
// steps) moves the cursor, the long tap's echo (6..198 steps) confirms.
constexpr uint32_t kTitleInputShortTap = 0x2, kLongTapEcho = 0x4000;
// Layout units to the 1920x1080 canvas.
constexpr float kCanvasX = 3.0f, kCanvasY = 2.4107143f;
// Canvas pixels: 40 layout units times kCanvasY.
constexpr float kTitleInputRowHeight = 96.428574f;
// The lefts are layout units added to an item's position before scaling; the widths are already
// canvas pixels and are not scaled again.
constexpr float kMainRowLeft = 10, kMainRowWidth = 534, kExtrasRowLeft = 33, kExtrasRowWidth = 396;

// One of the two menus: its cursor and which of its items can be chosen.
struct Menu {
    // Refers to the title state's own cursor, so a move through the menu is stored at once; the
    // menu must not outlive that state.
    int32_t& cursor;
    std::span<const uint8_t> enabled;
    uint32_t first_record;  // the item record of entry 0
};

std::optional<Menu> menu_taking_input(OrvainTitleState& t) {
    if (t.state == kMainMenuState) return Menu{t.main_cursor, t.main_enabled, 0};
    if (t.state == kExtrasMenuState) return Menu{t.extras_cursor, t.extras_enabled, OrvainTitleState::kMainItems};
    return std::nullopt;
}

// Staying on the same item is silent, as when a wrap finds no other enabled item and comes back to
// the start.
void put_cursor(game::Game& game, Menu& menu, int32_t to) {
    if (to == menu.cursor) return;
    menu.cursor = to;
    game::play_system_sound(game, kTitleInputSoundMove);
}

// Steps from the cursor towards `direction` to the next enabled item; around the end
// of the list only with `wrap`.
void title_input_move_cursor(game::Game& game, Menu& menu, int32_t direction, bool wrap) {
    const int32_t n = int32_t(menu.enabled.size());
    // A cursor below 0, before the first move, counts as item 0, so the first step down tries item
    // 1.
    int32_t at = std::max(menu.cursor, 0);
    // At most one round, so a menu with nothing enabled leaves the cursor alone. In the extras
    // menu, down from 2 skips the disabled 3 and lands on 4.
    for (int32_t tries = 0; tries < n; ++tries) {
        at += direction;
        // Adding n first keeps the remainder from going negative: up from 0 in the 7-entry main
        // menu gives (-1 + 7) % 7 = 6, which is disabled, so the search goes on to 5.
        if (wrap)
            at = (at + n) % n;
        else if (at < 0 || at >= n)
            return;
        if (menu.enabled[size_t(at)]) {
            put_cursor(game, menu, at);
            return;
        }
    }
}

// Disabled ends are passed over: without continue, the main menu's first item is 1, and its last
// is 5 either way.
void cursor_to_end(game::Game& game, Menu& menu, bool last) {
    const int32_t n = int32_t(menu.enabled.size());
    for (int32_t k = 0; k < n; ++k) {
        const int32_t at = last ? n - 1 - k : k;
        if (menu.enabled[size_t(at)]) {
            put_cursor(game, menu, at);
            return;
        }
    }
}

bool popup_active(const Ui& ui) { return ui.orvain->dialogs.popup_active != 0; }

void cancel(game::Game& game, OrvainTitleState& t) {
    if (t.state == kExtrasMenuState) {
        game::play_system_sound(game, kSoundBack);
        t.extras_shown = false;
        t.state = 36;
        return;
    }
    // Only the main menu gets here, as on_button cancels only when a menu takes input.
    t.menu_shown = false;
    orvain_title_start_music(game, t);
    t.state = 12;
}

// The first enabled row under the pointer, in item order.
std::optional<int32_t> row_under_pointer(const Ui& ui, const Menu& menu, float left, float width) {
    const OrvainTitleState& t = ui.orvain->title;
    const float x = ui.touch.position[0] * kCanvasX, y = ui.touch.position[1] * kCanvasY;
    for (size_t k = 0; k < menu.enabled.size(); ++k) {
        if (!menu.enabled[k]) continue;
        const auto& p = t.items[menu.first_record + k].position;
        // With continue, new game is drawn at (221.33, 239.76); truncated, its box starts at x = 3
        // * (221 + 10) = 693 and y = 239 * 2.4107 = 576.2, and ends before x = 1227 and y = 672.6.
        const float x0 = kCanvasX * (std::trunc(p[0]) + left), y0 = kCanvasY * std::trunc(p[1]);
        if (x >= x0 && x < x0 + width && y >= y0 && y < y0 + kTitleInputRowHeight) return int32_t(k);
    }
    return std::nullopt;
}

void confirm_extras(game::Game& game, OrvainTitleState& t) {
    // Before the first move the archive row shows focused, so it is the one confirmed.
    switch (std::max(t.extras_cursor, 0)) {
    case 0:
        game::play_system_sound(game, kSoundConfirm);
        t.extras_shown = false;
        game::set_var(game, "G009", 0);
        t.state = 40;
        return;
    case 1:
    case 2:
        game::play_system_sound(game, kSoundConfirm);
        t.extras_shown = false;
        // Item 1 leads to state 38 and item 2 to state 39.
        t.state = 37 + std::max(t.extras_cursor, 0);
        return;
    case 4:
        game::play_system_sound(game, kSoundBack);
        t.extras_shown = false;
        t.state = 36;
        return;
    default:
        return;
    }
}

void confirm_main(Ui& ui, game::Game& game, render::Renderer& renderer, OrvainTitleState& t) {
    // The default is written back, so the cursor stays on new game afterwards.
    if (t.main_cursor < 0) t.main_cursor = 1;
    const int32_t item = t.main_cursor;
    // The extras item neither flashes nor clears menu_shown here. For the others, clearing it
    // stops the pointer from hitting main rows.
    if (item != 5) {
        if (size_t(item) < OrvainTitleState::kMainItems) t.items[size_t(item)].flash = kFlashSteps;
        t.menu_shown = false;
    }
    switch (item) {
    case 0:
        if (t.main_enabled[0]) {
            game::play_system_sound(game, kSoundConfirm);
            OrvainPopup::show(ui, game, kContinuePopup, kPopupSteps);
            // Held until the title has asked for the newest save again.
            ui.orvain->dialogs.popup_hold = true;
            t.state = 21;
        } else {
            game::play_system_sound(game, kSoundBack);
            OrvainPopup::show(ui, game, kNoContinuePopup, kPopupSteps);
            t.state = 20;
        }
        return;
    case 1:
        game::play_system_sound(game, kSoundConfirm);
        orvain_title_fade_music(game);
        t.state = 14;
        return;
    case 2:
        // State 25 is also the one in which draw_screen draws the save page.
        t.state = 25;
        OrvainSave::open(ui, game, renderer, false);
        ui.orvain->save.from_title = true;
        return;
    case 3:
        t.state = 26;
        OrvainConf::open(ui, game, renderer);
        return;
    case 4:
        game::play_system_sound(game, kSoundBack);
        // Undoes the clearing above; the state stays at the main menu, so input goes on.
        t.menu_shown = true;
        return;
    case 5:
        game::play_system_sound(game, kSoundConfirm);
        t.state = 33;
        return;
    default:
        t.state = 14;
        return;
    }
}

}  // namespace

void OrvainTitle::on_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    OrvainTitleState& t = ui.orvain->title;
    // Tested before the popup and the menu: during the opening any button, even a repeat, asks for
    // the skip and does nothing else.
    if (t.in_opening()) {
        t.skip_requested = true;
        return;
    }
    if (popup_active(ui)) return;
    auto menu = menu_taking_input(t);
    if (!menu) return;
    switch (button) {
    case kPadUp:
    case kPadStickUp:
        // A fresh press wraps around the end, while a held direction stops there.
        title_input_move_cursor(game, *menu, -1, !repeat);
        return;
    case kPadDown:
    case kPadStickDown:
        title_input_move_cursor(game, *menu, +1, !repeat);
        return;
    default:
        break;
    }
    // From here on a held button counts once, so holding confirm cannot confirm again.
    if (repeat) return;
    switch (button) {
    case kPadR1:
        title_input_move_cursor(game, *menu, +1, true);
        return;
    case kPadR2:
        title_input_move_cursor(game, *menu, -1, true);
        return;
    case kPadLeft:
    case kPadL1:
    case kPadStickLeft:
        cursor_to_end(game, *menu, false);
        return;
    case kPadRight:
    case kPadStickRight:
        cursor_to_end(game, *menu, true);
        return;
    case kPadConfirm:
        confirm_item(ui, game, renderer);
        return;
    case kPadCancel:
        cancel(game, t);
        return;
    default:
        return;
    }
}

void OrvainTitle::on_pointer(Ui& ui, game::Game& game, render::Renderer& renderer) {
    const uint32_t gestures = ui.touch.gestures;
    const bool pressing = ui.touch.phase != TouchState::kUp;
    // Without a tap, an echo or a touch in progress there is nothing to do.
    if (!(gestures & (kTitleInputShortTap | kLongTapEcho)) && !pressing) return;
    if (popup_active(ui)) return;
    OrvainTitleState& t = ui.orvain->title;
    auto menu = menu_taking_input(t);
    if (!menu) return;
    std::optional<int32_t> hit;
    if (t.state == kExtrasMenuState && t.extras_shown)
        hit = row_under_pointer(ui, *menu, kExtrasRowLeft, kExtrasRowWidth);
    else if (t.state == kMainMenuState && t.menu_shown)
        hit = row_under_pointer(ui, *menu, kMainRowLeft, kMainRowWidth);
    if (!hit) return;
    // A row other than the cursor's only takes the cursor; the cursor's own row confirms.
    if (*hit != menu->cursor) {
        // An echo alone on another row does nothing; the row must first get the cursor from a
        // short tap or a press.
        if ((gestures & kTitleInputShortTap) || pressing) put_cursor(game, *menu, *hit);
    } else if (gestures & kLongTapEcho) {
        confirm_item(ui, game, renderer);
    }
}

// Does not look for a popup itself; on_button and on_pointer have done so before calling.
void OrvainTitle::confirm_item(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainTitleState& t = ui.orvain->title;
    if (t.state == kExtrasMenuState)
        confirm_extras(game, t);
    else if (t.state == kMainMenuState)
        confirm_main(ui, game, renderer, t);
}

}  // namespace ostrel::ui
