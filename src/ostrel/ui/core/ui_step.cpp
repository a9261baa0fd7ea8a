// One 60 Hz step of the screens' lists: the wheel, drags and flings, the configuration's
// held controls, the counters, the menu's tab light and the save/load preview.
#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"

namespace ostrel::ui {

static void step_wheel(Ui& ui, game::Game& game, int32_t drag_delta);
static void second_title_wheel(Ui& ui, game::Game& game);

namespace {

constexpr float kUiStepNegligible = 1.1920929e-7f;
constexpr int32_t kWheelDrag = 64;   // the drag a wheel unit stands for
constexpr int32_t kWheelDeadZone = 40;
constexpr float kStepsPerMove = 4;   // wheel units per backlog row or flowchart jump
constexpr float kFlowchartWheel = 0.022727f * 504.0f;
constexpr float kGalleryWheel = 5.528586f, kMusicWheel = 6.704577f;
constexpr float kPressGlowStep = 0.2f;
constexpr float kFocusGlowStep = 0.1f;  // the focus highlight's fade-in, per step
constexpr uint64_t kUiStepSoundCursor = 0;
constexpr float kCgPanDivisor = 8;
constexpr int32_t kPinchDeadZone = 40;
constexpr float kPinchZoomScale = 0.03125f * 0.008f;
constexpr float kUiStepCanvasW = 1920, kUiStepCanvasH = 1080;

int32_t sign_of(float v) { return v > 0 ? 1 : -1; }

}  // namespace

void ui_step(Ui& ui, game::Game& game) {
    if (game::second_title(game) && !ui.screen.is<Screen::OrvainUi>() && !ui.screen.is<Screen::Title>())
        second_title_wheel(ui, game);

    const bool quiet = !ui.is_input_blocked() && ui.notice.state == Notice::kOff;
    if (!quiet) {
        ui.pointing.wheel_accum = 0;
        ui.pointing.wheel_steps = 0;
        ui.pointing.list_drag.start = ui.pointing.list_drag.current;
    } else {
        // A drag stands for the wheel: the list follows the pointer, up for a drag down.
        const int32_t drag_delta =
            ui.pointing.list_drag.active ? ui.pointing.list_drag.start - ui.pointing.list_drag.current : 0;
        step_wheel(ui, game, drag_delta);
        // The fling keeps the fastest recent drag and dies away once let go.
        float& v = ui.pointing.list_drag.velocity;
        if (std::fabs(v) > kUiStepNegligible) {
            v *= 0.9f;
            if (std::fabs(v) < 0.5f) v = 0;
        }
        if (ui.pointing.list_drag.active) {
            const float pushed = float(-(int64_t(ui.pointing.list_drag.current) - ui.pointing.list_drag.start));
            if ((pushed < 0 && v > pushed) || (pushed > 0 && v < pushed)) v = pushed;
            ui.pointing.list_drag.start = ui.pointing.list_drag.current;
        }
        step_drags_and_fling(ui, game);
    }

    if (ui.screen.is<Screen::Config>()) step_config_repeat(ui, game);

    // The cooldown runs only while a game or save/load screen shows or waits below, or the
    // second title's title screen, which holds that title's load page: a quit's save
    // would leave the page's loads refused for good.
    const auto counts = [](const Screen& s) { return s.is<Screen::Game>() || s.is<Screen::SaveLoad>(); };
    const bool second_title_screen = game::second_title(game) && ui.screen.is<Screen::Title>();
    if (ui.save_data.cooldown > 0 && (counts(ui.screen) || second_title_screen ||
                                      std::any_of(ui.screen_stack.begin(), ui.screen_stack.end(), counts)))
        --ui.save_data.cooldown;
    ui.press_glow = std::max(ui.press_glow - kPressGlowStep, 0.0f);
    step_focus_highlight(ui);

    step_menu_tab_light(ui);
    refresh_slot_preview(ui, game);
}

// The item just activated blinks for its frames. On the title and the configuration the
// highlight moves with the focus; a pressed button of the in-game menu or of a
// confirmation takes it while it blinks and loses it when the blink ends; elsewhere it
// keeps its item (the mode panel's last pressed button). It fades in where it lands.
void step_focus_highlight(Ui& ui) {
    if (ui.press_flash.frames > 0) --ui.press_flash.frames;
    const auto press_list = [](int64_t list) {
        return list == PressFlash::kGameMenu || list == PressFlash::kDialogButtons;
    };
    const bool pressed = ui.press_flash.frames > 0 && press_list(ui.press_flash.list);
    if (pressed && (ui.focus_highlight.list != ui.press_flash.list || ui.focus_highlight.index != ui.press_flash.index))
        ui.focus_highlight = {ui.press_flash.list, ui.press_flash.index, 0.0f};
    else if (!pressed && press_list(ui.focus_highlight.list))
        ui.focus_highlight = {};
    int64_t list = FocusHighlight::kNone;
    if (ui.screen.is<Screen::Title>())
        list = PressFlash::kTitleMenu;
    else if (ui.screen.is<Screen::Config>())
        list = FocusHighlight::kConfigControls;
    if (list != FocusHighlight::kNone) {
        if (!ui.focus.present)
            ui.focus_highlight = {};
        else if (ui.focus_highlight.list != list || ui.focus_highlight.index != ui.focus.index)
            ui.focus_highlight = {list, ui.focus.index, 0.0f};
    }
    ui.focus_highlight.glow = std::min(ui.focus_highlight.glow + kFocusGlowStep, 1.0f);
}

static void second_title_wheel(Ui& ui, game::Game& game) {
    const float whole = std::isnan(ui.touch.scroll_accum) ? 0.0f : std::trunc(ui.touch.scroll_accum);
    const int64_t units = trunc_sat<int64_t>(whole);
    ui.touch.scroll_accum -= whole;
    if (units == 0) return;
    if (ui.screen.is<Screen::Game>() && ui.notice.state == Notice::kOff &&
        ui.delayed_action.action == DelayedAction::kNone && ui.mode_panel_state == 0 && !game::teatime_open(game) &&
        game::choice_open(game))
        game::choice_cursor_step(game, units > 0 ? -1 : 1, false);
}

static void step_wheel(Ui& ui, game::Game& game, int32_t drag_delta) {
    int32_t d = drag_delta;
    float& w = ui.pointing.wheel_accum;
    int32_t s = 0;
    if (w != 0) {
        s = sign_of(w);
        if (d == 0) d = kWheelDrag * s;
        w -= float(s) * std::min(std::fabs(w), 1.0f);
    }

    if (auto* backlog = ui.screen.get_if<Screen::Backlog>()) {
        ui.pointing.wheel_steps += float(s);
        if (std::fabs(ui.pointing.wheel_steps) < kStepsPerMove) return;
        const bool down = ui.pointing.wheel_steps > 0;
        ui.pointing.wheel_steps = 0;
        const uint64_t pages = game::backlog_page_count(game);
        const uint64_t last = pages == 0 ? 0 : pages - 1;
        // Row 0 is the newest filed page, at the bottom.
        const uint64_t row = backlog->scroll;
        const uint64_t next = down ? (row > 0 ? row - 1 : 0) : std::min(row + 1, last);
        if (next != row) {
            backlog->scroll = next;
            ui.play_sound(game, kUiStepSoundCursor);
        }
    } else if (ui.screen.is<Screen::Flowchart>()) {
        ui.pointing.wheel_steps += float(s);
        if (std::fabs(ui.pointing.wheel_steps) < kStepsPerMove) return;
        ui.pointing.wheel_steps = 0;
        const float moved = float(sign_of(float(d))) * float(std::abs(d) - kWheelDeadZone) * kFlowchartWheel;
        ui.flow_scroll.target = std::clamp(std::trunc(moved + ui.flow_scroll.target), 0.0f, flowchart_max_scroll(ui));
        ui.flow_scroll.start = ui.flow_scroll.current;
        ui.flow_scroll.elapsed_ms = 0;
        ui.flow_scroll.duration_ms = ListEase::kEaseMs;
        ui.flow_manual_scroll = true;
    } else if (ui.screen.is<Screen::SaveLoad>()) {
        if (ui.menu_tab_mode) return;
        step_save_load_paging(ui, game, d);
    } else if (ui.screen.is<Screen::Config>()) {
        if (d == 0 || ui.menu_tab_mode) return;
        scroll_config_page(ui, game, float(d));
    } else if (ui.screen.is<Screen::Gallery>() || ui.screen.is<Screen::Music>()) {
        if (ui.extras_tab_mode || std::abs(d) <= kWheelDeadZone) return;
        const bool gallery_screen = ui.screen.is<Screen::Gallery>();
        const std::optional<UiAction> focused =
            ui.focus.present ? std::optional(ui.hit_target_action(game, ui.focus.index)) : std::nullopt;
        const uint8_t list_kind = gallery_screen ? UiAction::CgItem : UiAction::MusicTrack;
        if (focused && focused->code != list_kind) return;
        const float factor = gallery_screen ? kGalleryWheel : kMusicWheel;
        const float target = std::trunc(factor * float(sign_of(float(d))) * float(std::abs(d) - kWheelDeadZone) +
                                        extras_scroll_value(ui));
        start_extras_scroll(ui, std::clamp(target, 0.0f, extras_scroll_maximum(ui)), true);
        ui.extras_ease.easing = true;
    } else if (ui.screen.is<Screen::CgView>()) {
        // The step knows only a vertical drag (or the wheel standing for one): the
        // picture follows it by an eighth.
        gallery_state(ui).view_pan[1] += float(d) / kCgPanDivisor;
        const Point2 size = cg_shown_image_size(ui, game);
        if (std::abs(gallery_state(ui).view_pinch) > kPinchDeadZone && size[0] > 0 && size[1] > 0) {
            // Between the fit scale and the larger of it and the native size.
            const float fit = std::min(kUiStepCanvasW / size[0], kUiStepCanvasH / size[1]);
            const float from = gallery_state(ui).view_zoom > 0 ? gallery_state(ui).view_zoom : fit;
            gallery_state(ui).view_zoom =
                std::min(std::max(fit, 1.0f), std::max(fit,
                                                       from + float(gallery_state(ui).view_pinch) * kPinchZoomScale));
        }
    }
}

}  // namespace ostrel::ui
