// Entering the extras screens: pushed from elsewhere, cross-faded between each other,
// and the item of the last replay focused again.
#include <utility>

#include "game/screen_face.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/extras_tabs.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kExtrasEntrySoundDecide = 1;
// Six items make a row of the gallery.
constexpr uint64_t kExtrasEntryGalleryColumns = 6;

uint64_t tab_row(const Screen& s) {
    const int32_t row = extras_row(s);
    return row < 0 ? 0 : uint64_t(row);
}

// The item equal to the remembered action, else the first item.
UiAction remembered_or_first(const std::vector<UiAction>& items, UiAction remembered) {
    for (const UiAction& item : items)
        if (item == remembered) return item;
    return items.front();
}

}  // namespace

void ExtrasScreen::enter_extras_screen(Ui& ui, game::Game& game, Screen next) {
    if (!ui.screen.is_extras()) {
        if (ui.replay_return_id >= 0) ui.extras_remember_item = true;
        ui.push_screen(std::move(next));
        reset_extras_screen(ui, game);
        return;
    }
    if (ui.screen.index() == next.index()) return;
    ui.play_sound(game, kExtrasEntrySoundDecide);
    if (ui.screen.is<Screen::Music>()) stop_music_room(music, game);
    ui.pending_change = std::move(next);
}

void ExtrasScreen::reset_extras_screen(Ui& ui, game::Game& game) {
    extras_list = {};
    ui.extras_ease = {};
    gallery.page.reset();
    gallery.last_chosen.reset();
    gallery.scroll = 0.0f;
    gallery.first_row = 0;
    music.selected_track = 0;
    music.knob_press_time.reset();
    ui.endings_focus_action = {};
    if (ui.screen.is<Screen::Music>()) silence_for_music_room(game);
    ui.extras_tab = tab_row(ui.screen);
    ui.focus = {};
    if (std::exchange(ui.extras_remember_item, false) && focus_remembered_extras_item(ui, game)) return;
    ui.extras_tab_mode = true;
    // Pointer users get no focus until they use a direction key.
    if (!ui.input.cursor_moved) return;
    ui.focus_target(game, UiAction::of(kExtrasTabActions[ui.extras_tab]));
}

bool ExtrasScreen::focus_remembered_extras_item(Ui& ui, game::Game& game) {
    const std::vector<UiAction> items = extras_item_actions(ui, game);
    if (items.empty()) return false;
    UiAction target = items.front();
    if (ui.screen.is<Screen::Gallery>()) {
        if (!ui.endings_focus_action.is_none())
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == ui.endings_focus_action) {
                    target = items[i - i % kExtrasEntryGalleryColumns];
                    break;
                }
    } else if (ui.screen.is<Screen::Music>()) {
        const uint8_t code = ui.endings_focus_action.code;
        if (code == UiAction::MusicControl || code == UiAction::MusicVolumeDrag) {
            target = UiAction::music_control(music.press.button);
            ui.extras_tab_mode = false;
            ui.extras_tab = 1;
        } else {
            target = remembered_or_first(items, ui.endings_focus_action);
        }
    } else {
        // The endings list too gives the replayed ending its focus back.
        target = remembered_or_first(items, ui.endings_focus_action);
    }
    ui.extras_tab_mode = false;
    ui.extras_tab = tab_row(ui.screen);
    if (target.code == UiAction::CgItem || target.code == UiAction::MusicTrack) scroll_extras_list_to(ui, game, target);
    ui.focus_target(game, target);
    return true;
}

}  // namespace ostrel::ui
