// The pointer's press and release on the screens: drags, ripples, taps and flicks.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>
#include <utility>

#include "base/numeric.hpp"
#include "gallery/gallery_table.hpp"
#include "game/screen_face.hpp"
#include "ui/core/hit_test.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/gallery/draw_gallery.hpp"
#include "ui/input/navigate.hpp"
#include "ui/input/routes.hpp"
#include "ui/menu/menu_tabs.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kPointerPressSoundCursor = 0, kPointerPressSoundRefuse = 2;
constexpr uint64_t kPointerPressNoticeNoSave = 193;
constexpr float kPointerPressNoticeFrames = 480;
constexpr float kCursorTimer = 256;
// A press that closes a notice lasts this many frames, the end excluded.
constexpr float kNoticePressMin = 7, kNoticePressEnd = 200;
// Flick lengths in layout units: a page turn or the viewer's close, a menu or panel flick.
constexpr float kCgFlick = 13, kFlick = 7;
// The game screen's bands in layout units: the bottom band takes no taps; a tap on the
// top band may open the mode panel; an open panel's buttons and its closing area.
constexpr float kBottomBand = 408, kTopBand = 25, kPanelButtons = 43, kPanelBelow = 120;
// The game screen's side and top bands a flick starts from, layout units.
constexpr float kFlickLeftEdge = 99, kFlickRightEdge = 540, kFlickTopEdge = 99;
constexpr float kSecondTitleLeftEdge = 100, kSecondTitleRightEdge = 541;
// The control-help bar's back key, canvas pixels.
constexpr float kHelpBackX = 1638, kHelpBackY = 947.4107f;
// The first load slot's tile, canvas pixels, left and top inclusive.
constexpr float kFirstTileLeft = 433.001f, kFirstTileRight = 1331.001f;
constexpr float kFirstTileTop = 117.00116f, kFirstTileBottom = 329.00116f;
// The scroll-bar thumb, canvas pixels.
constexpr float kThumbLeft = 1839, kThumbRight = 1871, kThumbHeight = 288, kThumbTrack = 610, kThumbTop = 99;
constexpr float kPointerPressGalleryRowHeight = 139, kPointerPressMusicListLength = 4720;
constexpr size_t kPointerPressGalleryColumns = 6;

// The canvas size of a picture the viewer shows; none when the gallery table lacks it.
std::optional<std::array<uint16_t, 2>> picture_canvas(const game::Game& game,
                                                      std::span<const std::vector<uint64_t>> groups,
                                                      uint64_t group, uint64_t image) {
    // The group must be tested first, since the second test indexes with it.
    if (group >= groups.size() || image >= groups[group].size()) return std::nullopt;
    const std::optional<gallery::GalleryLayerInfo> layer = gallery::gallery_layer(game, group, groups[group][image]);
    if (!layer) return std::nullopt;
    return std::array<uint16_t, 2>{layer->width, layer->height};
}

// An area a list drag starts in, canvas pixels, bounds inclusive.
struct DragArea {
    float left, right, top, bottom;
    bool contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
// The values run left, right, top, bottom, so the gallery's area is x 392 to 1832 and y 109 to
// 1014.
constexpr DragArea kConfigDrag{407, 1809, 165, 1023}, kFlowchartDrag{0, 1360, 0, 1022};
constexpr DragArea kGalleryDrag{392, 1832, 109, 1014}, kMusicDrag{408, 1334, 109, 1014};

// A tie counts as vertical, and so does no movement at all; callers then test the length on that
// axis.
bool horizontal(Point2 v) { return std::abs(v[0]) > std::abs(v[1]); }

}  // namespace

// The steps run from the most exclusive to the least: screens with their own touch record, list
// drags, an open notice, the scroll-bar thumb, then the tap. An early return keeps one press from
// also acting on what comes later.
void Ui::on_touch_down(game::Game& game, render::Renderer& renderer) {
    const Point2 lp = first_title_layout_point(input.pointer);
    // The history starts again at each press, because the release measures its flick from it.
    pointing.game_touch.reset(lp);
    // The logo movie (0) and the caution page (1) of the intro show no ripples.
    if (intro_state > 1) {
        const auto free = std::find_if(pointing.ripples.begin(), pointing.ripples.end(),
                                       [](const RippleSlot& r) { return !r.active; });
        // With every slot in use the press simply shows no ripple; running ones are not cut short.
        if (free != pointing.ripples.end()) *free = {1, input.pointer[0], input.pointer[1], 0.0f};
    }
    if (screen.is<Screen::OrvainUi>()) {
        input.pointer_down = true;
        pointing.layout = lp;
        touch.press(layout_point(input.pointer));
        return;
    }
    // The second title's title screen is fed twice: the touch record gets the press, and unless
    // the load page is open the common path below handles it as well.
    if (screen.is<Screen::Title>() && game::second_title(game)) {
        touch.press(layout_point(input.pointer));
        // The load page reads the touch record only; the title's own press (badge, notice,
        // taps) stays out of it.
        if (orvain->title.load_page_open()) {
            input.pointer_down = true;
            return;
        }
    }

    pointing.activity = input.pointer_down = true;
    // The count restarts here because the release compares it with the notice's limits.
    pointing.press_frames = 0;
    pointing.cursor_timer = kCursorTimer;
    pointing.layout = lp;

    const float x = input.pointer[0], y = input.pointer[1];
    // On the config screen a press on a control starts no drag. The other lists may start a drag
    // and still pass the same press on to the tap.
    bool drags = false;
    if (screen.is<Screen::Config>())
        drags = kConfigDrag.contains(x, y) && !hit_target_at(hit_targets(*this, game), x, y);
    else if (screen.is<Screen::Flowchart>())
        drags = kFlowchartDrag.contains(x, y);
    else if (screen.is<Screen::Gallery>())
        drags = kGalleryDrag.contains(x, y);
    else if (screen.is<Screen::Music>())
        drags = kMusicDrag.contains(x, y);
    if (drags) {
        const int32_t line = trunc_sat<int32_t>(y * 720.0f / 1080.0f);
        pointing.list_drag = {1, line, line, 0.0f};
    }

    // Under a notice the press is only remembered, so nothing beneath it reacts; the release
    // decides whether the notice closes.
    if (notice.state != Notice::kOff) {
        pointing.press_point = lp;
        pointing.press_moved = false;
        return;
    }

    if (!is_input_blocked()) {
        float length = 0, value = 0;
        if (screen.is<Screen::Gallery>()) {
            const size_t rows =
                (gallery_index_list(*this).size() + kPointerPressGalleryColumns - 1) / kPointerPressGalleryColumns;
            // Fifty pictures make (50 + 5) / 6 = 9 rows and a length of 3 × 139 - 69.5 = 347.5.
            // Six rows or fewer give a negative length, which the test below takes as nothing to
            // scroll.
            length = (float(rows) - 6.0f) * kPointerPressGalleryRowHeight - 69.5f;
            value = extras_screen->gallery.scroll;
        } else if (screen.is<Screen::Music>()) {
            length = kPointerPressMusicListLength;
            value = extras_screen->extras_list.scroll;
        } else if (screen.is<Screen::Flowchart>()) {
            length = flowchart_max_scroll(*this);
            value = flow_scroll.current;
        }
        // Requiring a positive length also protects the division in the next step.
        if (length > 0.0f && x >= kThumbLeft && x <= kThumbRight) {
            // Halfway down the list the thumb's top is 0.5 × 610 + 99 = 404, and the thumb reaches
            // to 692.
            const float top = std::clamp(value / length, 0.0f, 1.0f) * kThumbTrack + kThumbTop;
            if (y >= top && y <= top + kThumbHeight) {
                // The y is cut to whole steps of a 448-step scale and spread back over 0 to 1079,
                // so 540 becomes about 540.7. The scroll at the moment of the press is kept with
                // it. Returning here stops the grab from also being a tap.
                pointing.thumb_drag = {1, float(trunc_sat<int32_t>(y * 448.0f / 1080.0f)) / 447.0f * 1079.0f, value};
                return;
            }
        }
    }

    // The game screen and the viewer act at the release; the menu also takes the press.
    if (screen.is<Screen::Game>() || screen.is<Screen::CgView>() || screen.is<Screen::Menu>()) {
        pointing.press_point = lp;
        pointing.press_moved = false;
    }
    if (!screen.is<Screen::Game>() && !screen.is<Screen::CgView>()) on_tap(*this, game, renderer);
}

// Which branch runs depends on the screen at the release, not on the one that took the press.
void Ui::on_touch_up(game::Game& game, render::Renderer& renderer) {
    input.pointer_down = false;
    const bool second_title_title = screen.is<Screen::Title>() && game::second_title(game);
    if (screen.is<Screen::OrvainUi>() || second_title_title) {
        // The release is only flagged on the touch record, not applied here. The second title's
        // title screen then goes on with the common path, while the other screen stops.
        if (touch.phase != TouchState::kUp) touch.release_pending = 1;
        if (!second_title_title) return;
    }
    // Drags end before the press point is looked at, so they also stop on screens whose release
    // has nothing more to do.
    pointing.list_drag.active = 0;
    pointing.thumb_drag.active = 0;

    // Taking the point out while reading it means one press can lead to at most one release
    // action.
    const std::optional<Point2> press = std::exchange(pointing.press_point, std::nullopt);
    if (!press) return;
    const bool blocked_tap = std::exchange(pointing.tap_blocked, false);

    if (notice.state != Notice::kOff) {
        // A press that moved, one outside the frame limits, or a timed notice leaves the notice
        // open. The release is used up in each case.
        if (!pointing.press_moved && notice.state == Notice::kNormal && pointing.press_frames >= kNoticePressMin &&
            pointing.press_frames < kNoticePressEnd)
            notice.closing = true;
        return;
    }

    const Point2 lp = first_title_layout_point(input.pointer);
    if (screen.is<Screen::CgView>()) {
        // A flick needs 13 units along its stronger axis: (20, 5) turns to the previous picture,
        // (5, 20) closes the viewer, and (8, 10) does nothing.
        const Point2 v = TouchHistory::flick_vector(pointing.game_touch, *press, lp);
        if (horizontal(v)) {
            // The image follows the finger: a swipe to the right brings the previous one.
            if (v[0] >= kCgFlick)
                cg_view_page(*this, game, -1);
            else if (v[0] <= -kCgFlick)
                cg_view_page(*this, game, +1);
        } else if (std::abs(v[1]) >= kCgFlick && extras_screen->gallery.view_state == GalleryState::kShowing) {
            play_sound(game, kPointerPressSoundRefuse);
            extras_screen->gallery.view_state = GalleryState::kClosing;
            extras_screen->gallery.view_timer = 0;
        }
    } else if (screen.is<Screen::Menu>()) {
        if (!pointing.press_moved || is_input_blocked()) return;
        const Point2 v = TouchHistory::flick_vector(pointing.game_touch, *press, lp);
        // The menu's tap already ran at the press, so the release only looks for a flick to the
        // left or upwards.
        if (horizontal(v) ? v[0] <= -kFlick : v[1] <= -kFlick) on_cancel(game, renderer);
    } else if (screen.is<Screen::Game>()) {
        // While this is open, only a still, unblocked press is passed on, and flicks are dropped.
        if (game::teatime_open(game)) {
            if (!pointing.press_moved && !blocked_tap) game::teatime_pointer(game);
        } else if (pointing.press_moved) {
            on_game_flick(*this, game, renderer, *press, lp);
        } else if (blocked_tap) {
            return;
        } else if (mode_panel_state == 2) {
            if (lp[1] <= kPanelButtons) {
                if (const auto button = mode_panel->button_at(*this, game))
                    press_mode_panel_button(*this, game, renderer, *button);
            } else if (lp[1] > kPanelBelow) {
                mode_panel_state = 3;
            }
        } else if (mode_panel_state == 0) {
            if (lp[1] > kBottomBand || window_hidden) return;
            // A tap in the top band while the panel may not open is treated like any other tap on
            // the game screen.
            if (lp[1] < kTopBand && mode_panel->may_open(*this, game)) {
                mode_panel_state = 1;
                panel_cursor = mode_panel->panel_last;
            } else {
                on_tap(*this, game, renderer);
            }
        }
    }
}

// The starting point decides as much as the direction: sideways flicks count only from a side
// band, and the opening flick only from the top one. An open choice turns all of them off.
void on_game_flick(Ui& ui, game::Game& game, render::Renderer& renderer, Point2 from, Point2 to) {
    const Point2 v = TouchHistory::flick_vector(ui.pointing.game_touch, from, to);
    const bool choice_shown = game::choice_open(game);
    if (horizontal(v)) {
        if (choice_shown || ui.mode_panel_state != 0 || ui.window_hidden) return;
        const bool left = v[0] <= -kFlick, right = v[0] >= kFlick;
        // The two titles use opposite sides. Here a flick in from the left edge asks for the
        // backlog and one from the right edge cancels; in the first title the left edge cancels
        // and the right one opens the backlog.
        if (game::second_title(game)) {
            if (right && from[0] < kSecondTitleLeftEdge)
                orvain_open_backlog_if_available(ui, game, renderer);
            else if (left && from[0] >= kSecondTitleRightEdge)
                ui.on_cancel(game, renderer);
        } else if (right && from[0] <= kFlickLeftEdge) {
            ui.on_cancel(game, renderer);
        } else if (left && from[0] > kFlickRightEdge && game::backlog_page_count(game) != 0) {
            // Scroll 0 is the newest end of the backlog.
            ui.push_screen(Screen::Backlog{0});
        }
        return;
    }
    if (choice_shown) return;
    // Closing takes an upward flick from anywhere, opening a downward one that starts in the top
    // 99 units.
    if (ui.mode_panel_state == 2 && v[1] <= -kFlick)
        ui.mode_panel_state = 3;
    else if (ui.mode_panel_state == 0 && !ui.window_hidden && from[1] <= kFlickTopEdge && v[1] >= kFlick &&
             ui.mode_panel->may_open(ui, game))
        ui.mode_panel_state = 1;
}

// The tests run in order of priority and each one that matches ends the tap, so moving one changes
// what a tap can reach.
void on_tap(Ui& ui, game::Game& game, render::Renderer& renderer) {
    // This comes before the notice tests, so a tap that closes a notice also moves the badge on.
    if (ui.save_data.status_badge.state == StatusBadge::kRising && ui.save_data.status_badge.phase >= 1.0f)
        ui.save_data.status_badge.phase = 3.0f;
    if (ui.notice.state == Notice::kNormal) {
        ui.notice.closing = true;
        return;
    }
    if (ui.notice.state == Notice::kTimed || ui.update_state.quit_after_fade) return;
    // The game screen is handled before the is_input_blocked test, so here only a waiting delayed
    // action holds the tap back.
    if (ui.screen.is<Screen::Game>()) {
        if (ui.delayed_action.action == DelayedAction::kNone) game::on_advance_input(game);
        return;
    }
    if (ui.is_input_blocked()) return;
    if (ui.screen.is<Screen::Title>() && game::second_title(game)) {
        // A tap asks the second title's opening to skip ahead, as a button does.
        if (ui.orvain->title.in_opening()) ui.orvain->title.skip_requested = true;
        return;
    }
    if (ui.screen.is<Screen::Intro>() || (ui.screen.is<Screen::Title>() && ui.title.press_start)) {
        skip_input(ui, game, renderer);
        return;
    }

    const float x = ui.input.pointer[0], y = ui.input.pointer[1];
    // The bar's back key answers once the common window has fully shown.
    if (ui.update_state.common_window_alpha >= 1.0f && shows_common_window(ui) && x >= kHelpBackX && y > kHelpBackY) {
        ui.on_cancel(game, renderer);
        return;
    }
    // An empty load list has no entry to hit, so the place of its first tile is tested by hand to
    // answer with a notice.
    if (const auto* page = ui.screen.get_if<Screen::SaveLoad>();
        page && !page->save && page->first_row == 0 && ui.save_load_screen->save_slot_order(ui, false).empty() &&
        x >= kFirstTileLeft && x < kFirstTileRight && y >= kFirstTileTop && y < kFirstTileBottom) {
        ui.play_sound(game, kPointerPressSoundRefuse);
        ui.show_toast(game, kPointerPressNoticeNoSave, kPointerPressNoticeFrames);
        return;
    }
    // The tabs answer only when the menu lies directly beneath this page.
    const bool over_menu = !ui.screen_stack.empty() && ui.screen_stack.back().is<Screen::Menu>();
    if ((ui.screen.is<Screen::SaveLoad>() || ui.screen.is<Screen::Config>()) && over_menu) {
        if (const auto tab = menu_tab_at(x, y)) {
            ui.focus_highlight.glow = 0.0f;
            ui.menu_tab = *tab;
            // The page is popped before the action runs, so the new tab starts from the menu and
            // not on top of the page being left.
            ui.pop_screen();
            ui.run_action(game, renderer, UiAction::of(kMenuTabActions[*tab]));
            return;
        }
    }

    if (ui.screen.is<Screen::Menu>()) ui.focus_highlight.glow = 0.0f;  // the highlight fades in anew
    const std::vector<HitTarget> targets = hit_targets(ui, game);
    const auto hit = hit_target_index_at(targets, x, y);
    if (!hit) return;
    if (ui.screen.is<Screen::Menu>()) {
        // The hit's index serves as both tab and focus, so on the menu hit_targets must list its
        // targets in tab order.
        ui.menu_tab = *hit;
        ui.menu_return = true;
        ui.focus = SavedFocus::at(*hit);
    } else if (ui.screen.is<Screen::Title>()) {
        ui.title.logo_alpha = 1.0f;
    }
    ui.run_action(game, renderer, targets[*hit].action);
}

// Pages turn only from the resting state, so a turn asked for during a change or a close is
// dropped.
void cg_view_page(Ui& ui, game::Game& game, int32_t direction) {
    const auto* shown = ui.screen.get_if<Screen::CgView>();
    if (shown == nullptr || ui.extras_screen->gallery.view_state != GalleryState::kShowing) return;
    // The images of all groups in order, as one list.
    size_t total = 0;
    std::optional<size_t> at;
    for (size_t g = 0; g < ui.extras_screen->gallery.groups.size(); ++g) {
        // The position stays unset if the shown picture is not in the groups, and the function
        // then leaves without a change.
        if (g == shown->group && shown->image < ui.extras_screen->gallery.groups[g].size()) at = total + shown->image;
        total += ui.extras_screen->gallery.groups[g].size();
    }
    if (!at || total < 2) return;
    // The list wraps both ways. With groups of 3 and 2 pictures, group 1 image 0 is position 3;
    // forward from 4 gives 0, and back from 0 gives 4.
    size_t next = size_t(rem_euclid<int64_t>(int64_t(*at) + direction, int64_t(total)));
    uint64_t group = 0;
    // Since next is below the total, the loop stops inside a group; empty groups are stepped over.
    // Position 4 in groups of 3 and 2 becomes group 1, image 1.
    while (next >= ui.extras_screen->gallery.groups[group].size())
        next -= ui.extras_screen->gallery.groups[group++].size();

    ui.play_sound(game, kPointerPressSoundCursor);
    // This must be filled before the state, zoom and pan change below, as it keeps the outgoing
    // picture's values for the transition.
    ui.extras_screen->gallery.leaving = {direction > 0, ui.extras_screen->gallery.view_zoom, shown->group, shown->image,
                                         ui.extras_screen->gallery.view_pan,
                       cg_help_level(ui.extras_screen->gallery)};
    ui.extras_screen->gallery.view_state = GalleryState::kChanging;
    ui.extras_screen->gallery.view_timer = 0;
    // Zoom and pan carry over between pictures of one canvas size; any other starts fitted.
    const auto before = picture_canvas(game, ui.extras_screen->gallery.groups, shown->group, shown->image);
    // Both sizes are read before the screen is replaced, because shown points into the old screen
    // and must not be used afterwards.
    const auto after = picture_canvas(game, ui.extras_screen->gallery.groups, group, next);
    ui.screen = Screen::CgView{group, next};
    // A picture whose size is unknown counts as different, so its zoom and pan are reset too.
    if (!before || !after || *before != *after) {
        ui.extras_screen->gallery.view_zoom = 0;
        ui.extras_screen->gallery.view_pan = {};
    }
}

}  // namespace ostrel::ui
