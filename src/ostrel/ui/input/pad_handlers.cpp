// The handlers only pad buttons reach: stick directions, jumps to a list's ends, slot
// deletion and the CG viewer's fit zoom.
#include <algorithm>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/input/navigate.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kPadHandlersLog = "ostrel::ui";

// System sounds: cursor, accept.
constexpr uint64_t kPadHandlersSoundCursor = 0, kPadHandlersSoundAccept = 1;

// The left stick scrolls the flowchart from its focus by (d - stick y) × this, in rows
// of the chart, over one short tween.
constexpr int32_t kStickScrollStep = 40;
constexpr float kStickScrollScale = 0.022727f, kFlowRowHeight = 504.0f;
constexpr float kStickScrollMs = 166.66667f;

// Four tiles show on a save/load page.
constexpr uint64_t kTilesShown = 4;

// The notice of a delete asked on an empty slot, and how long it shows.
constexpr uint64_t kNoticeNothingToDelete = 193;
constexpr float kPadHandlersNoticeFrames = 480;

constexpr float kPadHandlersCanvasWidth = 1920.0f, kPadHandlersCanvasHeight = 1080.0f;

}  // namespace

void Ui::on_stick_direction(game::Game& game, render::Renderer& renderer, uint32_t button) {
    if (is_input_blocked() || toast_state != kToastOff) return;
    if (screen.is<Screen::Flowchart>()) {
        if (button != kPadStickUp && button != kPadStickDown) return;
        const int32_t d = button == kPadStickUp ? kStickScrollStep : -kStickScrollStep;
        const float wanted = float(d - left_stick[1]) * kStickScrollScale * kFlowRowHeight + flowchart_screen->flow_focus_y;
        const float target = std::clamp(float(trunc_sat<int32_t>(wanted)), 0.0f, std::max(flowchart_max_scroll(), 0.0f));
        flow_scroll.start = flow_scroll.current;
        flow_scroll.target = target;
        flow_scroll.elapsed_ms = 0;
        flow_scroll.duration_ms = kStickScrollMs;
        flow_manual_scroll = true;
    } else if (screen.is<Screen::Gallery>() && !extras_tab_mode) {
        if (button == kPadStickLeft) navigate(game, renderer, 0, -1, false);
        if (button == kPadStickRight) navigate(game, renderer, 0, 1, false);
    }
}

void Ui::jump_to_end(game::Game& game, render::Renderer& renderer, int32_t direction) {
    const bool quiet = !is_input_blocked() && toast_state == kToastOff;
    if (Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>(); page && !menu_tab_mode && quiet) {
        const uint64_t n = save_load_screen->save_slot_order(*this, page->save).size();
        if (n == 0) return;
        const NavSnapshot before = nav_snapshot();
        sound_played = false;
        const uint64_t target = direction < 0 ? 0 : n - 1;
        page->first_row = target >= kTilesShown - 1 ? target - (kTilesShown - 1) : 0;
        focus = SavedFocus::at(target - page->first_row);
        cursor_moved = true;
        focus_change_sound(game, before);
        return;
    }
    if (Screen::Backlog* page = screen.get_if<Screen::Backlog>(); page && !is_input_blocked()) {
        const uint64_t oldest = game::backlog_size(game) == 0 ? 0 : game::backlog_size(game) - 1;
        const uint64_t scroll = direction < 0 ? oldest : 0;
        if (scroll != page->scroll) {
            page->scroll = scroll;
            play_sound(game, kPadHandlersSoundCursor);
        }
        return;
    }
    if (screen.is<Screen::Config>() && quiet) {
        ConfigScreen& config = *config_screen;
        const bool pending = config.config_page_request.has_value();
        const uint64_t from = config.config_page_request.value_or(config.config_paging.page) % ConfigPaging::kPages;
        menu_tab_mode = false;
        const uint64_t to = (from + ConfigPaging::kPages + uint64_t(direction < 0 ? -1 : 1)) % ConfigPaging::kPages;
        if (pending || to != config.config_paging.page) {
            config.config_page_request = to;
            play_sound(game, kPadHandlersSoundAccept);
        }
        if (auto written = persist_savedata(*this, game); !written) LOG_WARN(kPadHandlersLog, "{:#}", written.error());
        return;
    }
    navigate(game, renderer, 0, direction, false);
}

void Ui::delete_focused_slot(game::Game& game) {
    const Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>();
    if (game::second_title(game) || page == nullptr || menu_tab_mode || is_input_blocked() || save_cooldown != 0)
        return;
    if (!focus.present || focus.index >= kTilesShown) return;
    const std::vector<uint64_t>& order = save_load_screen->save_slot_order(*this, page->save);
    const uint64_t at = page->first_row + focus.index;
    if (at >= order.size()) return;
    const uint64_t slot = order[at];
    if (save_image.slot_used(int64_t(slot)))
        open_confirm(game, ConfirmAction{ConfirmAction::DeleteSlot, slot});
    else
        show_toast(game, kNoticeNothingToDelete, kPadHandlersNoticeFrames);
}

std::optional<float> Ui::cg_fit_zoom_for(Point2 size) {
    const auto [w, h] = size;
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const float sx = kPadHandlersCanvasWidth / w, sy = kPadHandlersCanvasHeight / h;
    return std::min(std::max(sx, sy), std::max(std::min(sx, sy), 1.0f));
}

void Ui::cg_fit_zoom(const game::Game& game) {
    if (const std::optional<float> zoom = cg_fit_zoom_for(cg_shown_image_size(game)))
        extras_screen->gallery.view_zoom = *zoom;
}

}  // namespace ostrel::ui
