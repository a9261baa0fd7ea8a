// The directional and confirm input of the first title's screens, the in-game menu's tab
// column, the skip input of the intro and the title, and the cursor sound.
#include "ui/core/screen_items.hpp"
#include "ui/input/navigate.hpp"

#include <algorithm>
#include <optional>

#include "base/error.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/input/routes.hpp"
#include "ui/menu/menu_tabs.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {

// The tab column gives the focus back to the page under it.
static void leave_menu_tabs(Ui& ui);
// The focus moved over the current screen's items, and the focused one run on confirm.
static void navigate_items(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);
// Everything the input does before its cursor sound; returning is the steps' stop.
static void navigate_steps(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);

namespace {

// System sounds: the cursor and the start of the prologue.
constexpr uint64_t kNavigateSoundCursor = 0, kNavigateSoundStart = 6;

// A status badge that has fully risen ends at this phase.
constexpr float kBadgeRisen = 1.0f, kBadgeEnded = 3.0f;

// Intro states the skip input shortens (see ui/title/intro.cpp), and how far each must have run.
constexpr uint8_t kLogoMovie = 0, kNavigateCaution = 1, kNavigateBeforePrologue = 2, kNavigatePrologue = 3;
constexpr float kLogoSkippableAlpha = 2.0f, kPrologueSkippableHold = 240.0f;
// Starting the prologue fades the title's music over (volume x 100 / this) seconds.
constexpr float kPrologueFadeDivisor = 30.0f;
constexpr double kPrologueSilentFade = 3.3333333;

// Confirm on a node cell runs the focused item; on any other cell it starts the jump.
constexpr uint64_t kFlowchartNodeCell = 1;

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// (v + step) wrapped into 0..n - 1.
uint64_t wrap(int64_t v, int64_t step, int64_t n) { return uint64_t(((v + step) % n + n) % n); }

// The menu tab a page over the menu stands for; none for pages without one.
std::optional<uint64_t> own_menu_tab(const Screen& s) {
    if (const Screen::SaveLoad* page = s.get_if<Screen::SaveLoad>()) return page->save ? 0 : 1;
    if (s.is<Screen::Config>()) return 2;
    if (const Screen::Flowchart* chart = s.get_if<Screen::Flowchart>(); chart && !chart->replay) return 3;
    return std::nullopt;
}

// Focus records count as the same when both are absent, whatever index they keep.
bool same_focus(const SavedFocus& a, const SavedFocus& b) {
    return a.present == b.present && (!a.present || a.index == b.index);
}

bool same_position(const NavSnapshot& a, const NavSnapshot& b) {
    return a.screen == b.screen && a.menu_tab == b.menu_tab && a.menu_tab_mode == b.menu_tab_mode &&
           a.extras_tab_mode == b.extras_tab_mode && a.extras_tab == b.extras_tab && a.flow_cursor == b.flow_cursor &&
           a.music_track == b.music_track && a.music_control == b.music_control &&
           a.config_header_focus == b.config_header_focus && same_focus(a.focus, b.focus);
}

}  // namespace

void Ui::navigate(game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    const NavSnapshot before = nav_snapshot(*this);
    sound_played = false;
    if (dy != 0 || dx != 0) input.cursor_moved = true;
    navigate_steps(*this, game, renderer, sign(dy), sign(dx), confirm);
    focus_change_sound(*this, game, before);
}

static void navigate_steps(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    // A notice takes the confirm (and ends a risen badge with it); directions wait for it.
    if (confirm) {
        if (ui.save_data.status_badge.state == StatusBadge::kRising && ui.save_data.status_badge.phase >= kBadgeRisen)
            ui.save_data.status_badge.phase = kBadgeEnded;
        if (ui.notice.state == Notice::kNormal) ui.notice.closing = true;
        if (ui.notice.state != Notice::kOff) return;
    } else if (ui.notice.state != Notice::kOff) {
        return;
    }
    if (ui.update_state.quit_after_fade) return;

    if (ui.is_on_game_screen()) {
        // A pending rewind or skip of the mode panel owns the story until it runs.
        if (ui.delayed_action.action == DelayedAction::kNone) {
            if (dy != 0) game::choice_cursor_step(game, dy, ui.input.pad_repeat);
            if (confirm) game::on_advance_input(game);
        }
        return;
    }
    if (ui.is_input_blocked()) return;
    if (ui.screen.is<Screen::Intro>() || (ui.screen.is<Screen::Title>() && ui.title.press_start)) {
        skip_input(ui, game, renderer);
        return;
    }

    if (confirm && ui.screen.is<Screen::Flowchart>() && ui.flowchart_screen->focused_kind() != kFlowchartNodeCell) {
        ui.select_flowchart_node(game, renderer);
        return;
    }
    if (ui.menu_tab_mode) {
        menu_tab_input(ui, game, renderer, dy, dx, confirm);
        return;
    }
    if (confirm && ui.screen.is<Screen::Backlog>()) {
        ui.run_action(game, renderer, UiAction::of(UiAction::JumpToBacklogEntry));
        return;
    }

    if (ui.screen.is<Screen::Menu>()) {
        // The menu wraps even on a held key: five tabs are never far apart.
        if (dy != 0) {
            ui.menu_tab = wrap(int64_t(ui.menu_tab), dy, int64_t(kMenuTabActions.size()));
            ui.menu_return = true;
        }
        ui.focus = {ui.menu_return, ui.menu_tab};
        if (confirm) {
            const std::vector<HitTarget> targets = hit_targets(ui, game);
            OSTREL_CHECK(ui.menu_tab < targets.size(), "menu tab {} outside the menu's {} items", ui.menu_tab,
                         targets.size());
            ui.run_action(game, renderer, targets[ui.menu_tab].action);
        }
        return;
    }
    if (ui.screen.is<Screen::SaveLoad>()) {
        if (ui.save_load_screen->navigate_save_load(ui, game, dy, dx, confirm)) return;
    } else if (ui.screen.is<Screen::Backlog>()) {
        FlowchartScreen::navigate_backlog(ui, game, dy, dx);
        return;
    } else if (ui.screen.is<Screen::Flowchart>()) {
        if (dy != 0 || dx != 0) {
            ui.flowchart_screen->move(ui, dy, dx);
            return;
        }
    } else if (ui.screen.is<Screen::Config>()) {
        if (dy != 0 || dx != 0) {
            ui.config_screen->config_navigate(ui, game, dx, dy);
            return;
        }
    } else if (ui.screen.is_extras()) {
        if (ui.extras_screen->extras_navigate(ui, game, renderer, dy, dx, confirm)) return;
    } else if (ui.screen.is<Screen::CgView>()) {
        if (dy == 0 && dx != 0) cg_view_page(ui, game, dx);
        return;
    } else if (ui.screen.is<Screen::Confirm>()) {
        if (dy != 0 || dx != 0) {
            // Two buttons: any direction swaps them.
            ui.focus = SavedFocus::at(ui.focus.present && ui.focus.index == 1 ? 0 : 1);
            return;
        }
    }
    navigate_items(ui, game, renderer, dy, dx, confirm);
}


static void navigate_items(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    const std::vector<HitTarget> targets = hit_targets(ui, game);
    const uint64_t n = targets.size();
    if (n == 0) return;
    if (ui.screen.is<Screen::Title>()) {
        // Any input completes the logo's fade-in.
        ui.title.logo_alpha = 1.0f;
        if (dy == 0 && dx != 0) ui.focus = SavedFocus::at(dx < 0 ? 0 : n - 1);
    }
    if (dy != 0) {
        const int64_t from = ui.focus.present ? int64_t(ui.focus.index) : dy > 0 ? -1 : 0;
        ui.focus = SavedFocus::at(wrap(from, dy, int64_t(n)));
    }
    if (!confirm || !ui.focus.present) return;
    OSTREL_CHECK(ui.focus.index < n, "focus {} outside the screen's {} items", ui.focus.index, n);
    if (ui.screen.is<Screen::Config>()) {
        // A slider bar is moved by its arrows; confirming on it does nothing.
        const ConfigScreen& config = *ui.config_screen;
        const std::vector<ConfigControl> controls = config.config_layout(config.config_paging.shown_scroll);
        if (ui.focus.index < controls.size() && controls[ui.focus.index].kind == ConfigControl::SliderBar) return;
    }
    ui.run_action(game, renderer, targets[ui.focus.index].action);
}

void menu_tab_input(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    if (dy != 0) {
        ui.menu_tab = wrap(int64_t(ui.menu_tab), sign(dy), int64_t(kMenuTabActions.size()));
        ui.menu_return = true;
    } else if (dx > 0) {
        leave_menu_tabs(ui);
    } else if (confirm) {
        if (own_menu_tab(ui.screen) == ui.menu_tab) {
            leave_menu_tabs(ui);
            return;
        }
        OSTREL_CHECK(ui.menu_tab < kMenuTabActions.size(), "menu tab {}", ui.menu_tab);
        ui.pop_screen();
        ui.run_action(game, renderer, UiAction::of(kMenuTabActions[ui.menu_tab]));
    }
}

static void leave_menu_tabs(Ui& ui) {
    ui.menu_tab_mode = false;
    ui.focus = ui.menu_tab_saved_focus;
}

NavSnapshot nav_snapshot(const Ui& ui) {
    NavSnapshot s{ui.focus, ui.screen};
    // Paging through a group's images is not a cursor move.
    if (Screen::CgView* view = s.screen.get_if<Screen::CgView>()) view->image = 0;
    s.menu_tab = ui.menu_tab;
    s.extras_tab = ui.extras_tab;
    s.flow_cursor = ui.flowchart_screen->flow_cursor;
    s.music_track = ui.extras_screen->music.selected_track;
    s.music_control = ui.extras_screen->music.selected_control;
    s.config_header_focus = ui.config_screen->config_header_focus;
    s.menu_tab_mode = ui.menu_tab_mode;
    s.extras_tab_mode = ui.extras_tab_mode;
    return s;
}

bool focus_change_sound(Ui& ui, game::Game& game, const NavSnapshot& snapshot) {
    // Another screen, or a confirmation swapped for a screen or back; one question for
    // another counts as the same screen.
    const bool changed = ui.screen.index() != snapshot.screen.index();
    if (same_position(nav_snapshot(ui), snapshot)) {
        ui.sound_played = false;
        return changed;
    }
    if (changed || ui.sound_played) {
        ui.sound_played = false;
        return true;
    }
    game::play_system_sound(game, kNavigateSoundCursor);
    return false;
}

void skip_input(Ui& ui, game::Game& game, render::Renderer&) {
    IntroPages& p = ui.update_state.intro;
    switch (ui.intro_state) {
    case kLogoMovie:
        if (p.alpha >= kLogoSkippableAlpha) game::end_movie(game);
        return;
    case kNavigateCaution: p.hold_ended = true; return;
    case kNavigatePrologue:
        if (p.hold >= kPrologueSkippableHold) p.hold_ended = true;
        return;
    case Ui::kNoIntro:
        // The title's press-start phase: the prologue begins.
        if (!ui.screen.is<Screen::Title>() || !ui.title.press_start || ui.title.exit_fade > 0.0f) return;
        ui.play_sound(game, kNavigateSoundStart);
        stop_music_scaled(game, kPrologueFadeDivisor, kPrologueSilentFade);
        ui.intro_state = kNavigateBeforePrologue;
        p.alpha = 0.0f;
        ui.screen = Screen::Intro{};
        return;
    default: return;
    }
}

}  // namespace ostrel::ui
