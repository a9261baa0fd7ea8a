// The direction keys over the extras screens' items: the gallery's grid of six columns,
// the music list with its playback buttons and volume slider, the movie row and the
// endings grid.
#include <algorithm>
#include <optional>

#include "base/error.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings_grid.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/music_room/music_table.hpp"
#include "ui/model/action_list.hpp"

namespace ostrel::ui {
namespace {

// Turns one direction step into a new focus, a list scroll or a volume change. extras_item_move
// picks the rule by the kind of the focused item: the gallery and the music room have their own
// methods, movies and endings are handled in place. A step left off the gallery grid, the track
// list or the movie row goes to the tab column through enter_extras_tabs. Moves within the gallery
// and the track list scroll first, then focus through focus_extras_item, which also records the
// item that the tab column's way back looks for.
constexpr size_t kExtrasItemMovesGalleryColumns = 6;
// The playback buttons: play, pause, stop, loop in the upper row, previous and next
// under pause and stop.
constexpr uint8_t kLoopButton = 3, kPreviousButton = 4, kNextButton = 5;
constexpr float kVolumeStep = 0.01f;
constexpr double kVolumeTweenSeconds = 0.1;

UiAction track_action(uint64_t track) { return UiAction::with_u64(UiAction::MusicTrack, track); }

}  // namespace

void ExtrasScreen::focus_extras_item(Ui& ui, const game::Game& game, UiAction item) {
    ui.endings_focus_action = item;
    ui.focus_target(game, item);
}

void ExtrasScreen::extras_item_move(Ui& ui, game::Game& game, UiAction focused, int32_t dy, int32_t dx) {
    // A diagonal counts as sideways only, so a single call never moves along both axes.
    if (dx != 0) dy = 0;
    const std::vector<UiAction> items = extras_item_actions(ui, game);
    switch (focused.code) {
    case UiAction::CgItem: return move_gallery_focus(ui, game, items, focused, dy, dx);
    case UiAction::MusicTrack:
    case UiAction::MusicControl:
    case UiAction::MusicVolumeDrag: return move_music_focus(ui, game, focused, dy, dx);
    case UiAction::PlayMovie: {
        const std::optional<size_t> j = ui::action_position(items, focused);
        // An item that is not in the current list has no neighbours, so the focus stays.
        if (!j) return;
        if (dx < 0) {
            if (*j == 0) return enter_extras_tabs(ui, game);
            ui.focus_target(game, items[*j - 1]);
        } else if (dx > 0 && *j + 1 < items.size()) {
            ui.focus_target(game, items[*j + 1]);
        }
        return;
    }
    case UiAction::Ending: {
        const EndingsMove move = endings_move(game, focused.value64, dx, dy);
        if (move.kind == EndingsMove::kLeave) enter_extras_tabs(ui, game);
        if (move.kind == EndingsMove::kMove) ui.focus_target(game, UiAction::with_u64(UiAction::Ending, move.position));
        return;
    }
    default:
        // Nothing of the page focused: the first item takes the focus.
        if (!items.empty()) ui.focus_target(game, items.front());
        return;
    }
}

void ExtrasScreen::move_gallery_focus(Ui& ui, game::Game& game, const std::vector<UiAction>& items, UiAction focused,
                                      int32_t dy,
                            int32_t dx) {
    const std::optional<size_t> j = ui::action_position(items, focused);
    if (!j) return;
    const size_t column = *j % kExtrasItemMovesGalleryColumns;
    std::optional<size_t> k;
    if (dx < 0) {
        if (column == 0) return enter_extras_tabs(ui, game);
        k = *j - 1;
    } else if (dx > 0) {
        if (column + 1 < kExtrasItemMovesGalleryColumns && *j + 1 < items.size()) k = *j + 1;
    } else if (dy < 0) {
        if (*j >= kExtrasItemMovesGalleryColumns) k = *j - kExtrasItemMovesGalleryColumns;
    } else if (dy > 0) {
        // Down needs a cell straight below: with 14 items, position 9 would go to 15 and stays,
        // though the last row holds 12 and 13.
        if (*j + kExtrasItemMovesGalleryColumns < items.size()) k = *j + kExtrasItemMovesGalleryColumns;
    }
    if (!k) return;
    // A sideways move stays in its row, so the direction-aware scroll picks no new target; only up
    // and down ease.
    scroll_extras_list_to(ui, game, items[*k], true, *j / kExtrasItemMovesGalleryColumns, dy != 0);
    focus_extras_item(ui, game, items[*k]);
}

void ExtrasScreen::move_music_focus(Ui& ui, game::Game& game, UiAction focused, int32_t dy, int32_t dx) {
    if (focused.code == UiAction::MusicTrack) {
        const uint64_t t = focused.value64;
        if (dx < 0) return enter_extras_tabs(ui, game);
        if (dx > 0) {
            ui.endings_focus_action = focused;
            return ui.focus_target(game, UiAction::music_control(uint8_t(music.selected_control)));
        }
        int64_t u = int64_t(t) + dy;
        const int64_t tracks = int64_t(kMusicTracks);
        if (u < 0 || u >= tracks) {
            // A held key stops at the list's ends; a fresh press goes round.
            if (ui.input.pad_repeat) return;
            // The remainder of a negative number is negative in C++, hence the added count: -1
            // becomes the last track.
            u = (u % tracks + tracks) % tracks;
        }
        music.selected_track = uint64_t(u);
        // Going round from the last track to the first counts as a move up, so the list eases back
        // to its top.
        scroll_extras_list_to(ui, game, track_action(uint64_t(u)), true, t, true);
        return focus_extras_item(ui, game, track_action(uint64_t(u)));
    }
    if (focused.code == UiAction::MusicControl) {
        uint64_t c = focused.byte;
        if (dx < 0) {
            if (c == 0 || c == kPreviousButton) {
                // Leaving the buttons resets the choice to play, where the next step right from a
                // track lands.
                music.selected_control = 0;
                scroll_extras_list_to(ui, game, track_action(music.selected_track), false, 0, false);
                return ui.focus_target(game, track_action(music.selected_track));
            }
            c -= 1;
        } else if (dx > 0) {
            if (c < kNextButton && c != kLoopButton) c += 1;
        } else if (dy < 0) {
            // Previous (4) goes up to pause (1) and next (5) to stop (2); the upper row has
            // nothing above it.
            if (c >= kPreviousButton) c -= 3;
        } else if (dy > 0) {
            if (c >= kPreviousButton) {
                music.slider_return_control = c;
                return ui.focus_target(game, UiAction::of(UiAction::MusicVolumeDrag));
            }
            // Play and pause lead down to previous, stop and loop to next.
            c = c <= 1 ? kPreviousButton : kNextButton;
        }
        music.selected_control = c;
        return ui.focus_target(game, UiAction::music_control(uint8_t(c)));
    }
    // The volume slider.
    if (dx != 0) {
        // Sideways steps only change the volume, held within 0 to 1, so the slider is left by
        // going up.
        ui.music_volume = std::clamp(ui.music_volume + kVolumeStep * float(dx), 0.0f, 1.0f);
        game::sound_system(game).set_bgm_volume(music_room_volume(ui.music_volume), kVolumeTweenSeconds);
    } else if (dy < 0) {
        // Back to the lower-row button from which the slider was entered.
        music.selected_control = music.slider_return_control;
        ui.focus_target(game, UiAction::music_control(uint8_t(music.selected_control)));
    }
}

}  // namespace ostrel::ui
