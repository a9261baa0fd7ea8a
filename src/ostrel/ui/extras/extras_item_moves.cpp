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
#include "ui/extras/music_room/music_table.hpp"
#include "ui/model/action_list.hpp"

namespace ostrel::ui {
namespace {

constexpr size_t kExtrasItemMovesGalleryColumns = 6;
// The playback buttons: play, pause, stop, loop in the upper row, previous and next
// under pause and stop.
constexpr uint8_t kLoopButton = 3, kPreviousButton = 4, kNextButton = 5;
constexpr float kVolumeStep = 0.01f;
constexpr double kVolumeTweenSeconds = 0.1;

UiAction track_action(uint64_t track) { return UiAction::with_u64(UiAction::MusicTrack, track); }

}  // namespace

void Ui::focus_extras_item(const game::Game& game, UiAction item) {
    endings_focus_action = item;
    focus_target(game, item);
}

void Ui::extras_item_move(game::Game& game, UiAction focused, int32_t dy, int32_t dx) {
    if (dx != 0) dy = 0;
    const std::vector<UiAction> items = extras_item_actions(game);
    switch (focused.code) {
    case UiAction::CgItem: return move_gallery_focus(game, items, focused, dy, dx);
    case UiAction::MusicTrack:
    case UiAction::MusicControl:
    case UiAction::MusicVolumeDrag: return move_music_focus(game, focused, dy, dx);
    case UiAction::PlayMovie: {
        const std::optional<size_t> j = ui::action_position(items, focused);
        if (!j) return;
        if (dx < 0) {
            if (*j == 0) return enter_extras_tabs(game);
            focus_target(game, items[*j - 1]);
        } else if (dx > 0 && *j + 1 < items.size()) {
            focus_target(game, items[*j + 1]);
        }
        return;
    }
    case UiAction::Ending: {
        const EndingsMove move = endings_move(game, focused.value64, dx, dy);
        if (move.kind == EndingsMove::kLeave) enter_extras_tabs(game);
        if (move.kind == EndingsMove::kMove) focus_target(game, UiAction::with_u64(UiAction::Ending, move.position));
        return;
    }
    default:
        // Nothing of the page focused: the first item takes the focus.
        if (!items.empty()) focus_target(game, items.front());
        return;
    }
}

void Ui::move_gallery_focus(game::Game& game, const std::vector<UiAction>& items, UiAction focused, int32_t dy,
                            int32_t dx) {
    const std::optional<size_t> j = ui::action_position(items, focused);
    if (!j) return;
    const size_t column = *j % kExtrasItemMovesGalleryColumns;
    std::optional<size_t> k;
    if (dx < 0) {
        if (column == 0) return enter_extras_tabs(game);
        k = *j - 1;
    } else if (dx > 0) {
        if (column + 1 < kExtrasItemMovesGalleryColumns && *j + 1 < items.size()) k = *j + 1;
    } else if (dy < 0) {
        if (*j >= kExtrasItemMovesGalleryColumns) k = *j - kExtrasItemMovesGalleryColumns;
    } else if (dy > 0) {
        if (*j + kExtrasItemMovesGalleryColumns < items.size()) k = *j + kExtrasItemMovesGalleryColumns;
    }
    if (!k) return;
    scroll_extras_list_to(game, items[*k], true, *j / kExtrasItemMovesGalleryColumns, dy != 0);
    focus_extras_item(game, items[*k]);
}

void Ui::move_music_focus(game::Game& game, UiAction focused, int32_t dy, int32_t dx) {
    if (focused.code == UiAction::MusicTrack) {
        const uint64_t t = focused.value64;
        if (dx < 0) return enter_extras_tabs(game);
        if (dx > 0) {
            endings_focus_action = focused;
            return focus_target(game, UiAction::music_control(uint8_t(music.selected_control)));
        }
        int64_t u = int64_t(t) + dy;
        const int64_t tracks = int64_t(kMusicTracks);
        if (u < 0 || u >= tracks) {
            // A held key stops at the list's ends; a fresh press goes round.
            if (pad_repeat) return;
            u = (u % tracks + tracks) % tracks;
        }
        music.selected_track = uint64_t(u);
        scroll_extras_list_to(game, track_action(uint64_t(u)), true, t, true);
        return focus_extras_item(game, track_action(uint64_t(u)));
    }
    if (focused.code == UiAction::MusicControl) {
        uint64_t c = focused.byte;
        if (dx < 0) {
            if (c == 0 || c == kPreviousButton) {
                music.selected_control = 0;
                scroll_extras_list_to(game, track_action(music.selected_track), false, 0, false);
                return focus_target(game, track_action(music.selected_track));
            }
            c -= 1;
        } else if (dx > 0) {
            if (c < kNextButton && c != kLoopButton) c += 1;
        } else if (dy < 0) {
            if (c >= kPreviousButton) c -= 3;
        } else if (dy > 0) {
            if (c >= kPreviousButton) {
                music.slider_return_control = c;
                return focus_target(game, UiAction::of(UiAction::MusicVolumeDrag));
            }
            c = c <= 1 ? kPreviousButton : kNextButton;
        }
        music.selected_control = c;
        return focus_target(game, UiAction::music_control(uint8_t(c)));
    }
    // The volume slider.
    if (dx != 0) {
        music_volume = std::clamp(music_volume + kVolumeStep * float(dx), 0.0f, 1.0f);
        game::sound_system(game).set_bgm_volume(music_room_volume(music_volume), kVolumeTweenSeconds);
    } else if (dy < 0) {
        music.selected_control = music.slider_return_control;
        focus_target(game, UiAction::music_control(uint8_t(music.selected_control)));
    }
}

}  // namespace ostrel::ui
