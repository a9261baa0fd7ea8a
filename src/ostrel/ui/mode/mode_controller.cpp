// The skip, rewind and auto controller: each frame it turns the held controls into the
// game's skip and rewind state, runs the delayed panel action and the mode panel's
// state machine. The rewind itself is in ui/mode/mode_rewind.cpp, the indicators' drawing in
// ui/mode/mode_indicators.cpp.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/mode/mode_controller_steps.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_mode_calls.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

// Buttons 4, 5 and 6 keep their states while no game screen lies anywhere.
constexpr uint8_t kButtonsOffGame = 0x70;
constexpr uint8_t kModeControllerPanelOpen = 2;
constexpr uint64_t kRampButton = 1, kForwardButton = 3;
// Seconds a ripple shows.
constexpr float kRippleLife = 0.5f;
constexpr float kModeControllerCursorTimer = 256;
// The press flash a held panel button keeps, frames.
constexpr float kHeldFlash = 10;
// The message area a drag starts in (layout units, inclusive), the dead zone of its
// distance and its clamp.
constexpr float kDragLeft = 121, kDragRight = 519, kDragTop = 125, kDragBottom = 383;
constexpr float kDragLimit = 260;
constexpr int32_t kDragDeadZone = 44;
constexpr float kDragFade = 0.03f;
// The panel's button row ends here; a press below it holds no panel button.
constexpr float kPanelRowBottom = 43;
constexpr int32_t kFullSpeed = 64, kLockedForwardSpeed = 32;
// The ramp of panel button 1: 1 for its first 8 frames, 64 after 107.
constexpr float kRampStart = 8, kRampFull = 107;
constexpr float kIndicatorStep = 0.05f, kRewindIndicatorStep = 0.25f;
constexpr uint64_t kIndicatorBackPoint = 1, kIndicatorRewind = 2, kIndicatorForward = 3, kIndicatorSkipAhead = 4,
                   kIndicatorLatch = 5;
constexpr float kOverlayFade = 0.04f;
// A frame stall longer than this runs the delayed action's frames no further.
constexpr float kMaxCatchUpFrames = 60;
// The bottom band: a pointer below it hides a window that is not fully shown.
constexpr float kBandEdge = 408, kModeControllerWindowBandTop = 409, kModeControllerAboveWindowBand = 398;
constexpr std::string_view kWindowHideLocked = "F1103";

int32_t ramp_speed(float ramp_time) {
    if (ramp_time > kRampFull) return kFullSpeed;
    if (ramp_time < kRampStart) return 1;
    return std::max(1, (trunc_sat<int32_t>(ramp_time) * 64 - 512) / 100);
}

// The speed of a drag distance: 0 within the dead zone, then 1 per 5 units.
int32_t drag_speed(float dx) {
    const int32_t n = trunc_sat<int32_t>(dx);
    if (n > kDragDeadZone) return n / 5 - 8;
    if (n < -kDragDeadZone) return -((-n) / 5 - 8);
    return 0;
}

float toward(float value, float target, float step) {
    return target > value ? std::min(value + step, target) : std::max(value - step, target);
}

}  // namespace

void Ui::update_mode_panel(game::Game& game, render::Renderer& renderer, float elapsed_ms) {
    mode_panel->update(*this, game, renderer, elapsed_ms);
}

void ModePanel::update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms) {
    const float d = std::isfinite(elapsed_ms) && elapsed_ms > 0 ? elapsed_ms / 1000.0f : 0.0f;
    const float f = title_frames(ui, game, 60.0f * d);
    const bool on_game = ui.screen.is<Screen::Game>();
    const bool second = game::second_title(game);

    if (!on_game && std::ranges::none_of(ui.screen_stack, [](const Screen& s) { return s.is<Screen::Game>(); }))
        refresh_buttons(ui, game, kButtonsOffGame);
    for (RippleSlot& ripple : ui.pointing.ripples) {
        if (ripple.active == 0) continue;
        ripple.age += d;
        if (ripple.age >= kRippleLife) ripple.active = 0;
    }

    const bool hold_ok = on_game && !game::choice_open(game) && !game::teatime_open(game) &&
                         ui.delayed_action.action == DelayedAction::kNone && !game::panel_locked(game);
    const bool opens = may_open(ui, game);

    // A press held on the game screen has its point recorded; elsewhere only the flag.
    const bool pressed = ui.input.pointer_down;

    touch_clock += f;
    if (touch_clock >= 1.0f) {
        touch_clock = std::min(touch_clock - 1.0f, 1.0f);
        ui.pointing.game_touch.push(ui.pointing.layout);
    }
    if (ui.input.l2_held != 0) ui.input.l2_time += f;
    if (ui.input.r2_held != 0) ui.input.r2_time += f;
    if (pressed) {
        ui.pointing.cursor_timer = kModeControllerCursorTimer;
        ui.pointing.press_frames += f;
    } else {
        ui.pointing.cursor_timer = std::max(ui.pointing.cursor_timer - f, 0.0f);
    }
    for (float& flash : panel_flash) flash = std::max(flash - f, 0.0f);

    if (second) {
        orvain_register_mode_parts(ui, game, renderer);
        update_orvain_sprites(ui, f);
    }

    // The message-area drag: right fast-forwards, left rewinds, faster the longer it is.
    int32_t drag = 0;
    bool drag_active = false;
    if (!second && hold_ok && ui.mode_panel_state == 0 && pressed && ui.pointing.press_point) {
        const auto [px, py] = *ui.pointing.press_point;
        if (px >= kDragLeft && px <= kDragRight && py >= kDragTop && py <= kDragBottom) {
            drag_origin = *ui.pointing.press_point;
            const float dx = ui.pointing.layout[0] - px;
            drag_dx = std::isnan(dx) ? 0.0f : std::clamp(dx, -kDragLimit, kDragLimit);
            drag_alpha = std::min(drag_alpha + kDragFade * f, 1.0f);
            drag = drag_speed(drag_dx);
            drag_active = true;
        }
    }
    if (!drag_active) drag_alpha = std::max(drag_alpha - kDragFade * f, 0.0f);

    // The panel button held by the pointer on the row, else by confirm on the pad's cursor.
    std::optional<uint64_t> held;
    if (pressed && ui.pointing.layout[1] <= kPanelRowBottom)
        held = button_at(ui, game);
    else if (ui.input.confirm_held)
        held = ui.panel_cursor;
    int32_t ramp = 0;
    bool forward_button = false;
    if (hold_ok && ui.mode_panel_state == kModeControllerPanelOpen && held == kRampButton) {
        ramp = ramp_speed(ramp_time);
        ramp_time += f;
        panel_flash[kRampButton] = kHeldFlash;
    } else {
        // A ramp starts from its beginning at every new hold of the button.
        ramp_time = 0;
        if (hold_ok && ui.mode_panel_state == kModeControllerPanelOpen && held == kForwardButton) {
            forward_button = true;
            panel_flash[kForwardButton] = kHeldFlash;
        }
    }

    if (game::panel_locked(game)) {
        game::set_skip_mode(game, false);
        drag_alpha = 0;
    }
    // A page of the second title closed by a cancel-type press leaves R2 dead until it is
    // released: the R2 held through the page does not fast-forward the story behind it.
    if (ui.input.r2_held == 0) ui.orvain->hold_skip_latch = false;
    const bool r2_down = ui.input.r2_held != 0 && !ui.orvain->hold_skip_latch;
    int32_t r2_speed = 0;
    if (on_game && game::panel_locked(game) && !game::choice_open(game)) {
        if (r2_down) r2_speed = kLockedForwardSpeed;
    } else if (ui.mode_panel_state == 0 && hold_ok && r2_down) {
        r2_speed = kFullSpeed;
    }
    const bool l2_rewinds = ui.input.l2_held != 0 && hold_ok && ui.mode_panel_state == 0 && !orvain_panel_closed;
    if (ui.input.l2_held == 0) orvain_panel_closed = false;

    // Fast-forward: the latch runs at the held speed or at full speed; a held source alone
    // runs at its own, and the first frame without one returns to a step a frame.
    const int32_t forward = forward_button ? kFullSpeed : r2_speed != 0 ? r2_speed : std::max(drag, 0);
    if (game::skip_mode(game) && on_game) {
        const bool stopped = game::skip_stopped(game);
        game::set_skip(game, !stopped);
        if (stopped) {
            game::set_skip_stopped(game, false);
            game::set_skip(game, false);
            game::set_skip_mode(game, false);
        }
        skipping = true;
        game::set_steps_per_frame(game, forward != 0 ? forward : kFullSpeed);
    } else if (forward > 0) {
        game::set_skip(game, !game::skip_stopped(game));
        game::set_steps_per_frame(game, forward);
        skipping = true;
    } else if (skipping) {
        skipping = false;
        game::set_skip_stopped(game, false);
        game::set_skip(game, false);
        game::set_steps_per_frame(game, 1);
    }

    std::optional<RewindSource> source;
    if (l2_rewinds)
        source = RewindSource{kRewindL2, kFullSpeed};
    else if (ramp > 0)
        source = RewindSource{kRewindPanelButton, ramp};
    else if (drag < 0 && !ui.window_hidden)
        source = RewindSource{kRewindDrag, -drag};
    step_rewind(*this, game, renderer, source ? &*source : nullptr, f);

    const bool rewind_runs = rewind_speed != 0 && game::rewinding(game);
    bool shown = drag_active;
    if (rewind_runs)
        shown = true;
    else if (on_game && !game::choice_open(game))
        shown = game::steps_per_frame(game) > 1 || game::auto_mode(game) || drag_active;
    if (rewind_runs)
        indicator_kind = kIndicatorRewind;
    else
        indicator_kind = skipping && hold_ok ? kIndicatorForward : game::skip_mode(game) ? kIndicatorLatch : 0;
    indicator_alpha = toward(indicator_alpha, shown ? 1.0f : 0.0f, (rewind_runs ? kRewindIndicatorStep : kIndicatorStep) * f);

    // The delayed action counts whole frames; the skip ahead whitens the screen as it nears.
    ui.delayed_action.clock = std::min(ui.delayed_action.clock + f, kMaxCatchUpFrames);
    while (ui.delayed_action.clock >= 1.0f) {
        ui.delayed_action.clock -= 1.0f;
        flash_overlay = std::max(flash_overlay - kOverlayFade, 0.0f);
        if (ui.delayed_action.action == DelayedAction::kNone) continue;
        ui.delayed_action.countdown -= 1;
        if (ui.delayed_action.action == DelayedAction::kSkipAhead)
            flash_overlay = float(ui.delayed_action.countdown) / -30.0f + 1.5f;
        if (ui.delayed_action.countdown > 0) continue;
        const uint8_t due = ui.delayed_action.action;
        ui.delayed_action.action = DelayedAction::kNone;
        ui.delayed_action.countdown = 0;
        if (due == DelayedAction::kRewind)
            game::rewind_to_previous_point(game, renderer);
        else
            game::start_fast_forward(game);
    }
    if (ui.delayed_action.action == DelayedAction::kRewind) indicator_kind = kIndicatorBackPoint;
    if (ui.delayed_action.action == DelayedAction::kSkipAhead) indicator_kind = kIndicatorSkipAhead;
    game::set_delayed_action_pending(game, ui.delayed_action.action != DelayedAction::kNone);

    if (second) step_orvain_auto_indicator(*this, ui, game, f);

    // The bottom band hides the message window; moving up out of it shows the window and
    // the release that follows is no tap. A shown window takes the pointer out of the band
    // so that it does not hide again at once.
    const auto show_window_off_band = [&] {
        ui.window_hidden = false;
        if (ui.pointing.layout[1] >= kModeControllerWindowBandTop)
            ui.pointing.layout[1] = kModeControllerAboveWindowBand;
    };
    if (ui.mode_panel_state == 0 && hold_ok) {
        if (ui.pointing.layout[1] > kBandEdge) {
            if (game::message_window_alpha(game) < 1.0f && game::var(game, kWindowHideLocked) == 0) {
                ui.window_hidden = true;
            } else {
                show_window_off_band();
            }
        } else if (ui.pointing.layout[1] < kBandEdge && ui.window_hidden && pressed) {
            ui.window_hidden = false;
            if (ui.pointing.press_point) ui.pointing.tap_blocked = true;
        }
    }
    if (!on_game) show_window_off_band();

    // The open panel follows the pointer when it moved or was pressed since the last
    // frame; the mark is spent here.
    step_state(ui, game, f, opens);
    ui.pointing.activity = false;
}

}  // namespace ostrel::ui
