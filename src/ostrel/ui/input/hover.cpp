// The pointer's moves: hover focus on the first title's screens and drag tracking.
#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "game/model/wait_state.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/input/navigate.hpp"
#include "ui/input/routes.hpp"

namespace ostrel::ui {

// The tab row or the page item the extras focus now rests on.
static void hover_extras_item(Ui& ui, const game::Game& game);
// The focus follows the item under `pointer`; `changed`: the pointer moved.
static void hover_focus(Ui& ui, game::Game& game, bool changed);
// The current screen's list still scrolls, so a resting pointer leaves the focus alone.
static bool hover_list_moving(const Ui& ui);

namespace {

constexpr float kActiveCursorTimer = 256.0f;
constexpr float kPressSlop = 7.0f;  // layout units before a press counts as moved
constexpr float kCgPanScale = 2.0f;
constexpr uint64_t kConfigHeaderItems = 4;  // the page tabs and the reset button

}  // namespace

void track_pointer(Ui& ui) {
    ui.pointing.activity = true;
    if (!ui.input.pointer_down) return;
    ui.pointing.cursor_timer = kActiveCursorTimer;
    const Point2 layout = first_title_layout_point(ui.input.pointer);
    if (ui.screen.is<Screen::CgView>() && !ui.is_input_blocked()) {
        ui.extras_screen->gallery.view_pan[0] += kCgPanScale * (layout[0] - ui.pointing.layout[0]) * kLayoutScaleX;
        ui.extras_screen->gallery.view_pan[1] += kCgPanScale * (layout[1] - ui.pointing.layout[1]) * kLayoutScaleY;
    }
    ui.pointing.layout = layout;
    if (ui.pointing.list_drag.active)
        ui.pointing.list_drag.current = trunc_sat<int32_t>(ui.input.pointer[1] * 720.0f / 1080.0f);
    if (ui.pointing.press_point && std::abs(ui.pointing.layout[0] - (*ui.pointing.press_point)[0]) +
                                           std::abs(ui.pointing.layout[1] - (*ui.pointing.press_point)[1]) >=
                                       kPressSlop)
        ui.pointing.press_moved = true;
}

UiAction Ui::hit_target_action(const game::Game& game, size_t index) const {
    hit_targets(*this, game, hover_targets);
    return index < hover_targets.size() ? hover_targets[index].action : UiAction{};
}

void Ui::on_pointer_moved(game::Game& game, float x, float y) {
    const Point2 at{x, y};
    // The second title's screens read the touch record only.
    if (screen.is<Screen::OrvainUi>() || (screen.is<Screen::Title>() && game::second_title(game))) {
        if (at == input.pointer) return;
        input.pointer = at;
        track_pointer(*this);
        touch.move(layout_point(at));
        return;
    }

    const NavSnapshot snapshot = nav_snapshot(*this);
    sound_played = false;
    const bool changed = at != input.pointer;
    if (changed) {
        input.pointer = at;
        track_pointer(*this);
    }
    if (is_on_game_screen()) {
        // The choice rows follow the pointer; the cursor sound is the game's own.
        const bool enabled = mode_panel_state == 0 && delayed_action.action == DelayedAction::kNone &&
                             !game::waiting_for(game, game::WaitKind::Movie) && notice.state == Notice::kOff;
        game::choice_pointer_update(game, enabled, x, y);
        return;
    }
    if (!is_input_blocked() && notice.state == Notice::kOff && !update_state.quit_after_fade &&
        (changed || !hover_list_moving(*this)))
        hover_focus(*this, game, changed);
    focus_change_sound(*this, game, snapshot);
}

// A list that still scrolls slides under a resting pointer: its focus would follow the
// list rather than the player.
static bool hover_list_moving(const Ui& ui) {
    if (ui.screen.is<Screen::Gallery>() || ui.screen.is<Screen::Music>())
        return ui.pointing.wheel_accum != 0 || ui.extras_ease.elapsed_ms < ui.extras_ease.duration_ms;
    if (ui.screen.is<Screen::Flowchart>())
        return ui.pointing.wheel_accum != 0 || ui.flow_scroll.elapsed_ms < ui.flow_scroll.duration_ms;
    if (ui.screen.is<Screen::Config>())
        return ui.pointing.wheel_accum != 0 ||
               ui.config_screen->config_paging.ease_elapsed_ms < ConfigPaging::kScrollEaseMs;
    return false;
}

static void hover_focus(Ui& ui, game::Game& game, bool changed) {
    hit_targets(ui, game, ui.hover_targets);
    const std::optional<size_t> hit = hit_target_index_at(ui.hover_targets, ui.input.pointer[0], ui.input.pointer[1]);

    if (ui.screen.is<Screen::Menu>()) {
        if (hit && !(ui.focus == SavedFocus::at(*hit) && ui.menu_return)) {
            ui.menu_tab = *hit;
            ui.focus = SavedFocus::at(*hit);
            ui.input.cursor_moved = false;
            ui.menu_return = true;
        }
        return;
    }

    const bool menu_page = (ui.screen.is<Screen::SaveLoad>() || ui.screen.is<Screen::Config>()) &&
                           !ui.screen_stack.empty() && ui.screen_stack.back().is<Screen::Menu>();
    if (menu_page) {
        if (const std::optional<size_t> tab = menu_tab_at(ui.input.pointer[0], ui.input.pointer[1])) {
            if (!ui.menu_tab_mode) {
                // Leaving the tab column restores this focus, whether the pointer or a pad left it.
                ui.menu_tab_mode = true;
                ui.menu_tab_saved_focus = ui.focus;
                if (ui.screen.is<Screen::Config>()) ui.focus = {};
            }
            ui.menu_tab = *tab;
            ui.input.cursor_moved = false;
            ui.menu_return = true;
            return;
        }
    }

    if (ui.extras_screen->music.slider_drag && ui.input.pointer_down) return;
    SavedFocus next = ui.focus;
    bool slot = false;
    if (ui.screen.is<Screen::Title>()) {
        if (ui.title.press_start) return;
        if (hit && ui.focus != SavedFocus::at(*hit)) ui.title.logo_alpha = 1.0f;
        if (hit) next = SavedFocus::at(*hit);
    } else if (ui.screen.is<Screen::SaveLoad>()) {
        // A pad user's focus stays until the pointer really moves.
        if (!changed && ui.input.cursor_moved) return;
        if (hit) next = SavedFocus::at(*hit);
        slot = hit && is_slot_target(true, *hit, ui.hover_targets);
    } else if (ui.screen.is<Screen::Config>() || ui.screen.is_extras()) {
        if (hit) next = SavedFocus::at(*hit);
    } else {
        next = hit ? SavedFocus::at(*hit) : SavedFocus{};
    }
    // Resting on the focused item takes the focus back from the pad and the tab column,
    // but a tab-column focus stays while the pointer rests on another page item.
    if (next != ui.focus || (hit && !ui.input.cursor_moved && (slot || !ui.menu_tab_mode))) {
        ui.focus = next;
        ui.input.cursor_moved = false;
        ui.menu_tab_mode = false;
    }
    if (!ui.focus.present) return;

    if (ui.screen.is<Screen::Config>()) {
        if (ui.focus.index < kConfigHeaderItems) ui.config_screen->config_header_focus = ui.focus.index;
    } else if (ui.screen.is_extras()) {
        hover_extras_item(ui, game);
    } else if (ui.screen.is<Screen::Flowchart>()) {
        // The focus is a target of the chart's node cells, in the node list's order.
        ui.flowchart_screen->move_cursor_to_entry(ui.focus.index);
    }
}

static void hover_extras_item(Ui& ui, const game::Game& game) {
    const UiAction action = ui.hit_target_action(game, ui.focus.index);
    if (action.is_none()) return;
    if (const std::optional<size_t> tab = ui::action_position(extras_tab_targets(), action)) {
        ui.extras_tab_mode = true;
        ui.extras_tab = *tab;
        return;
    }
    ui.extras_tab_mode = false;
    ui.endings_focus_action = action;
    switch (action.code) {
        case UiAction::MusicTrack: ui.extras_screen->music.selected_track = action.value64; break;
        case UiAction::MusicControl: ui.extras_screen->music.selected_control = action.byte; break;
        case UiAction::MusicVolumeDrag:
            ui.extras_screen->music.slider_return_control =
                std::max<uint64_t>(ui.extras_screen->music.selected_control, 4);
            break;
        default: break;
    }
}

}  // namespace ostrel::ui
