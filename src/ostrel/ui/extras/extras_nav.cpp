// The extras screens' directions and confirm: the tab column on their left, the items
// each screen offers, scrolling to an item and the way into the tab column.
#include <algorithm>
#include <cmath>

#include "base/error.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/extras/extras_tabs.hpp"
#include "ui/extras/movies/movie_list.hpp"
#include "ui/extras/music_room/music_table.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kExtrasNavSoundDecide = 1;
constexpr int64_t kTabs = int64_t(kExtrasTabActions.size());

// The music list: 59 a track; a track below 940 or above 232 of the band is out of view.
constexpr float kTrackStep = 59, kExtrasNavTrackTop = 173, kTrackViewBottom = 940, kTrackViewTop = 232;
constexpr int64_t kTracksAboveBottom = 13;
// The gallery: rows of six 139 apart; a row below 804 or above 178.5 is out of view. The
// last row scrolls up by half a row less, as the list ends half a row under it.
constexpr uint64_t kExtrasNavGalleryColumns = 6;
constexpr float kExtrasNavRowStep = 139, kExtrasNavRowTop = 109, kRowViewBottom = 804, kRowViewTop = 178.5f, kHalfRow = 69.5f;
constexpr int64_t kRowsAboveBottom = 5;

bool is_tab_action(UiAction action) {
    return std::ranges::find(kExtrasTabActions, action.code) != kExtrasTabActions.end();
}

UiAction tab_action(uint64_t tab) {
    OSTREL_CHECK(tab < kExtrasTabActions.size(), "extras tab {}", tab);
    return UiAction::of(kExtrasTabActions[tab]);
}

// Where the focus and the tab column stand, to tell whether an input moved them.
struct ExtrasPosition {
    SavedFocus focus;
    uint64_t extras_tab = 0;
    bool tab_mode = false;
    bool operator==(const ExtrasPosition&) const = default;
};

}  // namespace

bool Ui::extras_navigate(game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    if (extras_row(screen) < 0) return false;
    const ExtrasPosition before{focus, extras_tab, extras_tab_mode};
    if (extras_tab_mode) {
        extras_tab_input(game, renderer, dy, dx, confirm);
    } else {
        const UiAction focused = focus.present ? hit_target_action(game, focus.index) : UiAction{};
        // Confirm runs the focused item, except on the volume slider, which only drags.
        if (confirm) return focused.code == UiAction::MusicVolumeDrag;
        if (dy == 0 && dx == 0) return true;
        extras_item_move(game, focused, dy, dx);
    }
    // The tab column's line grows anew from a focus change and its light restarts from
    // a cursor move.
    if (ExtrasPosition{focus, extras_tab, extras_tab_mode} != before) {
        extras_clocks.focus_changed = extras_clocks.now;
        if (dy != 0 || dx != 0) extras_clocks.cursor_moved = extras_clocks.now;
    }
    return true;
}

void Ui::extras_tab_input(game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    const uint64_t own = uint64_t(extras_row(screen));
    if (dy != 0) {
        const int64_t next = int64_t(extras_tab) + dy;
        // A held key stops at the column's ends; a fresh press goes round.
        if (!(pad_repeat && (next < 0 || next >= kTabs))) extras_tab = uint64_t((next % kTabs + kTabs) % kTabs);
        if (dx == 0) focus_target(game, tab_action(extras_tab));
    } else if (dx > 0) {
        extras_tab = own;
        if (!focus_remembered_extras_item(game)) focus_target(game, tab_action(own));
    } else if (confirm) {
        if (extras_tab != own) {
            endings_focus_action = {};
            run_action(game, renderer, tab_action(extras_tab));
        } else if (focus_remembered_extras_item(game)) {
            play_sound(game, kExtrasNavSoundDecide);
        }
    } else if (dx == 0) {
        focus_target(game, tab_action(extras_tab));
    }
}

void Ui::enter_extras_tabs(game::Game& game) {
    const SavedFocus before = focus;
    const UiAction focused = focus.present ? hit_target_action(game, focus.index) : UiAction{};
    endings_focus_action = focused.is_none() || is_tab_action(focused) ? UiAction{} : focused;
    extras_tab_mode = true;
    const int32_t own = extras_row(screen);
    extras_tab = own < 0 ? 0 : uint64_t(own);
    focus_target(game, tab_action(extras_tab));
    if (focus != before) extras_clocks.focus_changed = extras_clocks.cursor_moved = extras_clocks.now;
}

std::vector<UiAction> Ui::extras_item_actions(const game::Game& game) const {
    std::vector<UiAction> actions;
    if (screen.is<Screen::Gallery>()) {
        for (const uint64_t item : gallery_index_list()) actions.push_back(UiAction::with_u64(UiAction::CgItem, item));
    } else if (screen.is<Screen::Music>()) {
        for (uint64_t t = 0; t < kMusicTracks; ++t) actions.push_back(UiAction::with_u64(UiAction::MusicTrack, t));
    } else if (screen.is<Screen::Movies>()) {
        for (const uint64_t row : available_movies(game)) actions.push_back(UiAction::with_u64(UiAction::PlayMovie, row));
    } else if (screen.is<Screen::Endings>()) {
        for (uint64_t row = 0; row < kEndingRows; ++row)
            if (ending_seen(game, row)) actions.push_back(UiAction::with_u64(UiAction::Ending, row));
    }
    return actions;
}

void Ui::scroll_extras_list_to(game::Game& game, UiAction target) {
    scroll_extras_list_to(game, target, false, 0, false);
}

void Ui::scroll_extras_list_to(game::Game&, UiAction item, bool direction_aware, uint64_t previous, bool animate) {
    // The focus now leads the list: the wheel's and drags' following of the visible rows
    // stops even when nothing needs to scroll.
    extras_ease.easing = false;
    const float s = extras_ease.target;
    float next = s;
    if (item.code == UiAction::MusicTrack) {
        const uint64_t i = item.value64;
        OSTREL_CHECK(i < kMusicTracks, "music track {}", i);
        const float y = float(i) * kTrackStep + kExtrasNavTrackTop - s;
        if (y > kTrackViewBottom && (!direction_aware || i > previous))
            next = float(int64_t(i) - kTracksAboveBottom) * kTrackStep;
        else if (y < kTrackViewTop && (!direction_aware || i < previous))
            next = i == 0 ? 0.0f : float(i - 1) * kTrackStep;
    } else if (item.code == UiAction::CgItem) {
        const std::span<const uint64_t> list = gallery_index_list();
        const auto found = std::ranges::find(list, item.value64);
        if (found == list.end()) return;
        const uint64_t j = uint64_t(found - list.begin());
        const uint64_t r = j / kExtrasNavGalleryColumns, last_row = (list.size() - 1) / kExtrasNavGalleryColumns;
        const float y = float(r) * kExtrasNavRowStep + kExtrasNavRowTop - s;
        if (y > kRowViewBottom && (!direction_aware || r > previous)) {
            next = float(int64_t(r) - kRowsAboveBottom) * kExtrasNavRowStep;
            if (r == last_row) next -= kHalfRow;
        } else if (y < kRowViewTop && (!direction_aware || r < previous)) {
            next = j >= kExtrasNavGalleryColumns ? float(r - 1) * kExtrasNavRowStep + kHalfRow : 0.0f;
        }
    } else {
        return;
    }
    start_extras_scroll(std::clamp(next, 0.0f, extras_scroll_maximum()), animate);
}

}  // namespace ostrel::ui
