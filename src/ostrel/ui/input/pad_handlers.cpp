// The handlers only pad buttons reach: stick directions, jumps to a list's ends, slot
// deletion and the CG viewer's fit zoom.
#include <algorithm>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/input/navigate.hpp"
#include "ui/input/routes.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kPadHandlersLog = "ostrel::ui";

// System sounds: cursor, accept.
constexpr uint64_t kPadHandlersSoundCursor = 0, kPadHandlersSoundAccept = 1;

// The left stick scrolls the flowchart from its focus by (d - stick y) × this, in rows
// of the chart, over one short tween.
constexpr int32_t kStickScrollStep = 40;
// At rest the stick adds nothing, so one press asks for 40 × 0.022727 × 504, about 458 units up or
// down from the focus.
constexpr float kStickScrollScale = 0.022727f, kFlowRowHeight = 504.0f;
constexpr float kStickScrollMs = 166.66667f;

// Four tiles show on a save/load page.
constexpr uint64_t kTilesShown = 4;

// The notice of a delete asked on an empty slot, and how long it shows.
constexpr uint64_t kNoticeNothingToDelete = 193;
constexpr float kPadHandlersNoticeFrames = 480;

constexpr float kPadHandlersCanvasWidth = 1920.0f, kPadHandlersCanvasHeight = 1080.0f;

}  // namespace

// In the flowchart only up and down count and in the gallery only left and right; on other screens
// the button does nothing. A blocked input or a notice in any state but off drops it too.
void on_stick_direction(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button) {
    if (ui.is_input_blocked() || ui.notice.state != Notice::kOff) return;
    if (ui.screen.is<Screen::Flowchart>()) {
        if (button != kPadStickUp && button != kPadStickDown) return;
        const int32_t d = button == kPadStickUp ? kStickScrollStep : -kStickScrollStep;
        const float wanted =
            float(d - ui.input.left_stick[1]) * kStickScrollScale * kFlowRowHeight + ui.flowchart_screen->flow_focus_y;
        // The inner max keeps the upper bound at zero or above, since std::clamp needs its low
        // bound not to exceed its high one. A chart too short to scroll therefore gives target 0.
        const float target =
            std::clamp(float(trunc_sat<int32_t>(wanted)), 0.0f, std::max(flowchart_max_scroll(ui), 0.0f));
        // Starting from the current scroll lets a press in mid-tween carry on from where the chart
        // stands, without a jump.
        ui.flow_scroll.start = ui.flow_scroll.current;
        ui.flow_scroll.target = target;
        ui.flow_scroll.elapsed_ms = 0;
        ui.flow_scroll.duration_ms = kStickScrollMs;
        ui.flow_manual_scroll = true;
    } else if (ui.screen.is<Screen::Gallery>() && !ui.extras_tab_mode) {
        if (button == kPadStickLeft) ui.navigate(game, renderer, 0, -1, false);
        if (button == kPadStickRight) ui.navigate(game, renderer, 0, 1, false);
    }
}

// Each screen's branch returns once it takes the jump. A screen with no branch, or one whose guard
// fails, such as the save/load page in tab mode, falls through to navigate with the same
// direction.
void jump_to_end(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t direction) {
    const bool quiet = !ui.is_input_blocked() && ui.notice.state == Notice::kOff;
    if (Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>(); page && !ui.menu_tab_mode && quiet) {
        const uint64_t n = ui.save_load_screen->save_slot_order(ui, page->save).size();
        if (n == 0) return;
        // The snapshot has to be taken before the row and focus change, because focus_change_sound
        // gets it as the earlier state.
        const NavSnapshot before = nav_snapshot(ui);
        ui.sound_played = false;
        const uint64_t target = direction < 0 ? 0 : n - 1;
        // The last entry lands on the bottom tile. With 10 entries, target 9 gives first row 6 and
        // focus 3; with 3 entries, target 2 gives first row 0 and focus 2.
        page->first_row = target >= kTilesShown - 1 ? target - (kTilesShown - 1) : 0;
        ui.focus = SavedFocus::at(target - page->first_row);
        ui.input.cursor_moved = true;
        focus_change_sound(ui, game, before);
        return;
    }
    if (Screen::Backlog* page = ui.screen.get_if<Screen::Backlog>(); page && !ui.is_input_blocked()) {
        const uint64_t pages = game::backlog_page_count(game);
        // The count is unsigned, so zero pages need their own case or the subtraction would wrap.
        // With 5 pages a negative direction goes to scroll 4, a positive one to 0.
        const uint64_t oldest = pages == 0 ? 0 : pages - 1;
        const uint64_t scroll = direction < 0 ? oldest : 0;
        if (scroll != page->scroll) {
            page->scroll = scroll;
            ui.play_sound(game, kPadHandlersSoundCursor);
        }
        return;
    }
    if (ui.screen.is<Screen::Config>() && quiet) {
        ConfigScreen& config = *ui.config_screen;
        const bool pending = config.config_page_request.has_value();
        // A request still waiting counts as the starting page, so quick presses add up instead of
        // repeating the same turn.
        const uint64_t from = config.config_page_request.value_or(config.config_paging.page) % ConfigPaging::kPages;
        ui.menu_tab_mode = false;
        // Config turns one page and wraps. Adding kPages first keeps a step back from page 0 in
        // range: if there were 3 pages, 0 + 3 - 1 would give page 2.
        const uint64_t to = (from + ConfigPaging::kPages + uint64_t(direction < 0 ? -1 : 1)) % ConfigPaging::kPages;
        if (pending || to != config.config_paging.page) {
            config.config_page_request = to;
            ui.play_sound(game, kPadHandlersSoundAccept);
        }
        // The save runs even when the page stays the same, and a failure is only logged.
        if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kPadHandlersLog, "{:#}", written.error());
        return;
    }
    ui.navigate(game, renderer, 0, direction, false);
}

void delete_focused_slot(Ui& ui, game::Game& game) {
    const Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>();
    if (game::second_title(game) || page == nullptr || ui.menu_tab_mode || ui.is_input_blocked() ||
        ui.save_data.cooldown != 0)
        return;
    if (!ui.focus.present || ui.focus.index >= kTilesShown) return;
    const std::vector<uint64_t>& order = ui.save_load_screen->save_slot_order(ui, page->save);
    // Focus counts from the first visible row, so first row 6 with focus 3 means entry 9 of the
    // order, which in turn holds the slot number.
    const uint64_t at = page->first_row + ui.focus.index;
    if (at >= order.size()) return;
    const uint64_t slot = order[at];
    // Nothing is deleted here: a used slot only opens the confirmation, which carries the slot
    // number.
    if (ui.save_data.image.slot_used(int64_t(slot)))
        ui.open_confirm(game, ConfirmAction{ConfirmAction::DeleteSlot, slot});
    else
        ui.show_toast(game, kNoticeNothingToDelete, kPadHandlersNoticeFrames);
}

std::optional<float> cg_fit_zoom_for(Point2 size) {
    const auto [w, h] = size;
    // Written as a negated test so that a NaN size is refused along with zero and negative ones.
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const float sx = kPadHandlersCanvasWidth / w, sy = kPadHandlersCanvasHeight / h;
    // The larger ratio fills the canvas, the smaller shows the whole picture. Filling wins unless
    // it would enlarge past both 1 and the whole-picture ratio: 1280×720 gives 1.5, 3840×2160
    // gives 0.5, and 960×1080, with ratios 2 and 1, gives 1.
    return std::min(std::max(sx, sy), std::max(std::min(sx, sy), 1.0f));
}

void cg_fit_zoom(Ui& ui, const game::Game& game) {
    if (const std::optional<float> zoom = cg_fit_zoom_for(cg_shown_image_size(ui, game)))
        ui.extras_screen->gallery.view_zoom = *zoom;
}

}  // namespace ostrel::ui
