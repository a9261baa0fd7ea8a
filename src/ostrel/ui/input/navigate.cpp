// The directional and confirm input of the first title's screens, the in-game menu's tab
// column, the skip input of the intro and the title, and the cursor sound.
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
    const NavSnapshot before = nav_snapshot();
    sound_played = false;
    if (dy != 0 || dx != 0) cursor_moved = true;
    navigate_steps(*this, game, renderer, sign(dy), sign(dx), confirm);
    focus_change_sound(game, before);
}

static void navigate_steps(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    // A notice takes the confirm (and ends a risen badge with it); directions wait for it.
    if (confirm) {
        if (ui.status_badge.state == StatusBadge::kRising && ui.status_badge.phase >= kBadgeRisen)
            ui.status_badge.phase = kBadgeEnded;
        if (ui.toast_state == Ui::kToastNormal) ui.toast_closing = true;
        if (ui.toast_state != Ui::kToastOff) return;
    } else if (ui.toast_state != Ui::kToastOff) {
        return;
    }
    if (ui.update_state.quit_after_fade) return;

    if (ui.is_on_game_screen()) {
        // A pending rewind or skip of the mode panel owns the story until it runs.
        if (ui.delayed_action.action == DelayedAction::kNone) {
            if (dy != 0) game::choice_cursor_step(game, dy, ui.pad_repeat);
            if (confirm) game::on_advance_input(game);
        }
        return;
    }
    if (ui.is_input_blocked()) return;
    if (ui.screen.is<Screen::Intro>() || (ui.screen.is<Screen::Title>() && ui.title.press_start)) {
        ui.skip_input(game, renderer);
        return;
    }

    if (confirm && ui.screen.is<Screen::Flowchart>() && ui.flowchart_screen->focused_kind() != kFlowchartNodeCell) {
        ui.select_flowchart_node(game, renderer);
        return;
    }
    if (ui.menu_tab_mode) {
        ui.menu_tab_input(game, renderer, dy, dx, confirm);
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
            const std::vector<HitTarget> targets = ui.hit_targets(game);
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
        if (dy == 0 && dx != 0) ui.cg_view_page(game, dx);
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
    const std::vector<HitTarget> targets = ui.hit_targets(game);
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

void Ui::menu_tab_input(game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm) {
    if (dy != 0) {
        menu_tab = wrap(int64_t(menu_tab), sign(dy), int64_t(kMenuTabActions.size()));
        menu_return = true;
    } else if (dx > 0) {
        leave_menu_tabs(*this);
    } else if (confirm) {
        if (own_menu_tab(screen) == menu_tab) {
            leave_menu_tabs(*this);
            return;
        }
        OSTREL_CHECK(menu_tab < kMenuTabActions.size(), "menu tab {}", menu_tab);
        pop_screen();
        run_action(game, renderer, UiAction::of(kMenuTabActions[menu_tab]));
    }
}

static void leave_menu_tabs(Ui& ui) {
    ui.menu_tab_mode = false;
    ui.focus = ui.menu_tab_saved_focus;
}

NavSnapshot Ui::nav_snapshot() const {
    NavSnapshot s{focus, screen};
    // Paging through a group's images is not a cursor move.
    if (Screen::CgView* view = s.screen.get_if<Screen::CgView>()) view->image = 0;
    s.menu_tab = menu_tab;
    s.extras_tab = extras_tab;
    s.flow_cursor = flowchart_screen->flow_cursor;
    s.music_track = extras_screen->music.selected_track;
    s.music_control = extras_screen->music.selected_control;
    s.config_header_focus = config_screen->config_header_focus;
    s.menu_tab_mode = menu_tab_mode;
    s.extras_tab_mode = extras_tab_mode;
    return s;
}

bool Ui::focus_change_sound(game::Game& game, const NavSnapshot& snapshot) {
    // Another screen, or a confirmation swapped for a screen or back; one question for
    // another counts as the same screen.
    const bool changed = screen.index() != snapshot.screen.index();
    if (same_position(nav_snapshot(), snapshot)) {
        sound_played = false;
        return changed;
    }
    if (changed || sound_played) {
        sound_played = false;
        return true;
    }
    game::play_system_sound(game, kNavigateSoundCursor);
    return false;
}

void Ui::skip_input(game::Game& game, render::Renderer&) {
    IntroPages& p = update_state.intro;
    switch (intro_state) {
    case kLogoMovie:
        if (p.alpha >= kLogoSkippableAlpha) game::end_movie(game);
        return;
    case kNavigateCaution: p.hold_ended = true; return;
    case kNavigatePrologue:
        if (p.hold >= kPrologueSkippableHold) p.hold_ended = true;
        return;
    case kNoIntro:
        // The title's press-start phase: the prologue begins.
        if (!screen.is<Screen::Title>() || !title.press_start || title.exit_fade > 0.0f) return;
        play_sound(game, kNavigateSoundStart);
        stop_music_scaled(game, kPrologueFadeDivisor, kPrologueSilentFade);
        intro_state = kNavigateBeforePrologue;
        p.alpha = 0.0f;
        screen = Screen::Intro{};
        return;
    default: return;
    }
}

}  // namespace ostrel::ui
