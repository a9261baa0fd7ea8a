// The extras screens' directions and confirm: the tab column on their left, the items
// each screen offers, scrolling to an item and the way into the tab column.
#include <algorithm>
#include <cmath>

#include "base/error.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/extras/extras_screen.hpp"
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

bool ExtrasScreen::extras_navigate(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx,
                                   bool confirm) {
    if (extras_row(ui.screen) < 0) return false;
    const ExtrasPosition before{ui.focus, ui.extras_tab, ui.extras_tab_mode};
    if (ui.extras_tab_mode) {
        extras_tab_input(ui, game, renderer, dy, dx, confirm);
    } else {
        const UiAction focused = ui.focus.present ? ui.hit_target_action(game, ui.focus.index) : UiAction{};
        // Confirm runs the focused item, except on the volume slider, which only drags.
        if (confirm) return focused.code == UiAction::MusicVolumeDrag;
        if (dy == 0 && dx == 0) return true;
        extras_item_move(ui, game, focused, dy, dx);
    }
    // The tab column's line grows anew from a focus change and its light restarts from
    // a cursor move.
    if (ExtrasPosition{ui.focus, ui.extras_tab, ui.extras_tab_mode} != before) {
        ui.extras_clocks.focus_changed = ui.extras_clocks.now;
        if (dy != 0 || dx != 0) ui.extras_clocks.cursor_moved = ui.extras_clocks.now;
    }
    return true;
}

void ExtrasScreen::extras_tab_input(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx,
                                    bool confirm) {
    const uint64_t own = uint64_t(extras_row(ui.screen));
    if (dy != 0) {
        const int64_t next = int64_t(ui.extras_tab) + dy;
        // A held key stops at the column's ends; a fresh press goes round.
        if (!(ui.input.pad_repeat && (next < 0 || next >= kTabs)))
            ui.extras_tab = uint64_t((next % kTabs + kTabs) % kTabs);
        if (dx == 0) ui.focus_target(game, tab_action(ui.extras_tab));
    } else if (dx > 0) {
        ui.extras_tab = own;
        if (!focus_remembered_extras_item(ui, game)) ui.focus_target(game, tab_action(own));
    } else if (confirm) {
        if (ui.extras_tab != own) {
            ui.endings_focus_action = {};
            ui.run_action(game, renderer, tab_action(ui.extras_tab));
        } else if (focus_remembered_extras_item(ui, game)) {
            ui.play_sound(game, kExtrasNavSoundDecide);
        }
    } else if (dx == 0) {
        ui.focus_target(game, tab_action(ui.extras_tab));
    }
}

void ExtrasScreen::enter_extras_tabs(Ui& ui, game::Game& game) {
    const SavedFocus before = ui.focus;
    const UiAction focused = ui.focus.present ? ui.hit_target_action(game, ui.focus.index) : UiAction{};
    ui.endings_focus_action = focused.is_none() || is_tab_action(focused) ? UiAction{} : focused;
    ui.extras_tab_mode = true;
    const int32_t own = extras_row(ui.screen);
    ui.extras_tab = own < 0 ? 0 : uint64_t(own);
    ui.focus_target(game, tab_action(ui.extras_tab));
    if (ui.focus != before) ui.extras_clocks.focus_changed = ui.extras_clocks.cursor_moved = ui.extras_clocks.now;
}

std::vector<UiAction> ExtrasScreen::extras_item_actions(const Ui& ui, const game::Game& game) const {
    std::vector<UiAction> actions;
    if (ui.screen.is<Screen::Gallery>()) {
        for (const uint64_t item : gallery_index_list(ui))
            actions.push_back(UiAction::with_u64(UiAction::CgItem, item));
    } else if (ui.screen.is<Screen::Music>()) {
        for (uint64_t t = 0; t < kMusicTracks; ++t) actions.push_back(UiAction::with_u64(UiAction::MusicTrack, t));
    } else if (ui.screen.is<Screen::Movies>()) {
        for (const uint64_t row : available_movies(game)) actions.push_back(UiAction::with_u64(UiAction::PlayMovie, row));
    } else if (ui.screen.is<Screen::Endings>()) {
        for (uint64_t row = 0; row < kEndingRows; ++row)
            if (ending_seen(game, row)) actions.push_back(UiAction::with_u64(UiAction::Ending, row));
    }
    return actions;
}

void ExtrasScreen::scroll_extras_list_to(Ui& ui, game::Game& game, UiAction target) {
    scroll_extras_list_to(ui, game, target, false, 0, false);
}

void ExtrasScreen::scroll_extras_list_to(Ui& ui, game::Game&, UiAction item, bool direction_aware, uint64_t previous,
                                         bool animate) {
    // The focus now leads the list: the wheel's and drags' following of the visible rows
    // stops even when nothing needs to scroll.
    ui.extras_ease.easing = false;
    const float s = ui.extras_ease.target;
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
        const std::span<const uint64_t> list = gallery_index_list(ui);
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
    start_extras_scroll(ui, std::clamp(next, 0.0f, extras_scroll_maximum(ui)), animate);
}

}  // namespace ostrel::ui
