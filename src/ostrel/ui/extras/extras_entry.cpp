// Entering the extras screens: pushed from elsewhere, cross-faded between each other,
// and the item of the last replay focused again.
#include <utility>

#include "game/screen_face.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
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

void Ui::enter_extras_screen(game::Game& game, Screen next) {
    if (!screen.is_extras()) {
        if (replay_return_id >= 0) extras_remember_item = true;
        push_screen(std::move(next));
        reset_extras_screen(game);
        return;
    }
    if (screen.index() == next.index()) return;
    play_sound(game, kExtrasEntrySoundDecide);
    if (screen.is<Screen::Music>()) stop_music_room(music, game);
    pending_change = std::move(next);
}

void Ui::reset_extras_screen(game::Game& game) {
    extras_list = {};
    extras_ease = {};
    gallery.page.reset();
    gallery.last_chosen.reset();
    gallery.scroll = 0.0f;
    gallery.first_row = 0;
    music.selected_track = 0;
    music.knob_press_time.reset();
    endings_focus_action = {};
    if (screen.is<Screen::Music>()) silence_for_music_room(game);
    extras_tab = tab_row(screen);
    focus = {};
    if (std::exchange(extras_remember_item, false) && focus_remembered_extras_item(game)) return;
    extras_tab_mode = true;
    // Pointer users get no focus until they use a direction key.
    if (!cursor_moved) return;
    focus_target(game, UiAction::of(kExtrasTabActions[extras_tab]));
}

bool Ui::focus_remembered_extras_item(game::Game& game) {
    const std::vector<UiAction> items = extras_item_actions(game);
    if (items.empty()) return false;
    UiAction target = items.front();
    if (screen.is<Screen::Gallery>()) {
        if (!endings_focus_action.is_none())
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == endings_focus_action) {
                    target = items[i - i % kExtrasEntryGalleryColumns];
                    break;
                }
    } else if (screen.is<Screen::Music>()) {
        const uint8_t code = endings_focus_action.code;
        if (code == UiAction::MusicControl || code == UiAction::MusicVolumeDrag) {
            target = UiAction::music_control(music.press.button);
            extras_tab_mode = false;
            extras_tab = 1;
        } else {
            target = remembered_or_first(items, endings_focus_action);
        }
    } else {
        // The endings list too gives the replayed ending its focus back.
        target = remembered_or_first(items, endings_focus_action);
    }
    extras_tab_mode = false;
    extras_tab = tab_row(screen);
    if (target.code == UiAction::CgItem || target.code == UiAction::MusicTrack) scroll_extras_list_to(game, target);
    focus_target(game, target);
    return true;
}

}  // namespace ostrel::ui
