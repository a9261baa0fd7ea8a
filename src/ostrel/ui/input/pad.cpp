// The one entry of keys, controller buttons and synthesised presses: the held-button
// bookkeeping and the routing of a press to the current screen.
#include <algorithm>

#include "game/model/script_var_names.hpp"
#include "game/model/wait_state.hpp"
#include "game/screen_face.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/input/routes.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {

// Every other screen, and the game screen under a notice.
static void list_screen_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
static void choice_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
static void idle_game_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button);
// The hidden message window shows again; a pointer left in the bottom band moves up
// out of it.
static void show_message_window(Ui& ui);
static void teatime_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
// A press or direction repeat on the game screen while no notice shows, by game state.
static void game_screen_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
// The second title's masks of a press, repeat or release (`button` below 20).
static void second_title_button_bits(Ui& ui, uint32_t button, bool pressed, bool repeat);

namespace {

// The host's requests name the second title's bits by number; they must be the table's.
static_assert(kSecondTitleButtonMasks[kPadSelect] == uint32_t{1} << TouchState::kSelectBit);
static_assert(kSecondTitleButtonMasks[kPadUp] == uint32_t{1} << TouchState::kUpBit);
static_assert(kSecondTitleButtonMasks[kPadDown] == uint32_t{1} << TouchState::kDownBit);
static_assert(kSecondTitleButtonMasks[kPadCancel] == uint32_t{1} << TouchState::kCancelBit);

// System sounds: the first title's cursor and window sounds.
constexpr uint64_t kSoundCursor = 0, kPadSoundOpen = 3;

// The mode panel's opening state.
constexpr uint8_t kPanelOpening = 1;

// The bottom band of the layout where a tap toggles the hidden window, and where a pointer
// left in it goes once the window shows again.
constexpr float kWindowBandTop = 409.0f, kAboveWindowBand = 398.0f;

// The status badge's kind for auto mode.
constexpr uint64_t kBadgeAutoMode = 3;

}  // namespace

void Ui::on_pad_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool pressed, bool repeat) {
    // Codes the host keeps to itself are no buttons of the screens.
    if (button >= kPadButtonCount) return;
    const uint32_t bit = uint32_t{1} << button;
    input.held_buttons = pressed ? input.held_buttons | bit : input.held_buttons & ~bit;
    if (button == kPadConfirm) input.confirm_held = pressed;
    // A hold's time starts anew only when the button was not held already.
    if (button == kPadL2) {
        if (input.l2_held == 0) input.l2_time = 0;
        input.l2_held = pressed ? 1 : 0;
    }
    if (button == kPadR2) {
        if (input.r2_held == 0) input.r2_time = 0;
        input.r2_held = pressed ? 1 : 0;
    }

    // The second title's own screens read the masks at their next step.
    if (screen.is<Screen::OrvainUi>()) {
        second_title_button_bits(*this, button, pressed, repeat);
        return;
    }
    if (screen.is<Screen::Title>() && game::second_title(game)) {
        second_title_button_bits(*this, button, pressed, repeat);
        if (pressed && (!repeat || is_direction_button(button)))
            orvain_title_button(*this, game, renderer, button, repeat);
        return;
    }

    if (!pressed || (repeat && !is_direction_button(button))) return;
    if (is_on_game_screen() && notice.state == Notice::kOff)
        game_screen_button(*this, game, renderer, button, repeat);
    else
        list_screen_button(*this, game, renderer, button, repeat);
}

static void second_title_button_bits(Ui& ui, uint32_t button, bool pressed, bool repeat) {
    const uint32_t mask = kSecondTitleButtonMasks[button];
    if (!pressed) {
        ui.touch.buttons_held &= ~mask;
    } else if (!repeat) {
        ui.touch.buttons_pressed |= mask;
        ui.touch.buttons_held |= mask;
        ui.touch.buttons_pressed_or_repeated |= mask;
    } else {
        ui.touch.buttons_pressed_or_repeated |= mask;
    }
}

static void game_screen_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    if (ui.delayed_action.action != DelayedAction::kNone) return;
    if (game::waiting_for(game, game::WaitKind::Movie)) {
        if (repeat) return;
        if (button == kPadConfirm)
            game::on_advance_input(game);
        else if (button == kPadCancel || button == kPadStart)
            game::request_movie_skip(game);
        return;
    }
    // The tea-time takes the buttons up to R2; the later ones act as on the idle screen.
    if (game::teatime_open(game) && button <= kPadR2) {
        teatime_button(ui, game, renderer, button, repeat);
        return;
    }
    if (game::panel_locked(game) && !game::choice_open(game)) {
        if (button != kPadConfirm || repeat) return;
        if (ui.window_hidden)
            show_message_window(ui);
        else
            game::on_advance_input(game);
        return;
    }
    if (ui.mode_panel_state != 0) {
        ui.mode_panel->pad_button(ui, game, renderer, button, repeat);
        return;
    }
    if (game::choice_open(game)) {
        choice_button(ui, game, renderer, button, repeat);
        return;
    }
    if (!repeat) idle_game_button(ui, game, renderer, button);
}

static void teatime_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    // A repeat stops at the ends; a press wraps.
    switch (button) {
    case kPadUp:
    case kPadR2: game::teatime_move_cursor(game, -1, repeat); break;
    case kPadDown:
    case kPadR1: game::teatime_move_cursor(game, 1, repeat); break;
    case kPadLeft:
    case kPadL1: game::teatime_move_cursor(game, -2, repeat); break;
    case kPadRight: game::teatime_move_cursor(game, 2, repeat); break;
    case kPadConfirm:
        if (!repeat) game::teatime_confirm(game);
        break;
    case kPadL2:
        if (!repeat) ui.mode_panel->leave_teatime_by_rewind(ui, game, renderer);
        break;
    default: break;
    }
}

static void show_message_window(Ui& ui) {
    if (!ui.window_hidden) return;
    ui.window_hidden = false;
    if (ui.pointing.layout[1] >= kWindowBandTop) ui.pointing.layout[1] = kAboveWindowBand;
}

static void idle_game_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button) {
    const bool second = game::second_title(game);
    switch (button) {
    case kPadUp:
        if (ui.window_hidden || !ui.mode_panel->may_open(ui, game)) return;
        ui.mode_panel_state = kPanelOpening;
        ui.panel_cursor = ui.mode_panel->panel_last;
        return;
    case kPadDown:
    case kPadConfirm:
        if (ui.window_hidden)
            show_message_window(ui);
        else
            game::on_advance_input(game);
        return;
    case kPadCancel:
        if (game::skip_mode(game)) {
            game::set_skip_mode(game, false);
        } else if (ui.window_hidden) {
            show_message_window(ui);
        } else if (game::message_window_alpha(game) < 1.0f && game::var(game, game::var_names::kWindowClosed) == 0) {
            // As the bottom band's tap does: the window hides only while it is not fully shown.
            ui.window_hidden = true;
        }
        return;
    case kPadButton6:
        if (second) {
            orvain_open_backlog_if_available(ui, game, renderer);
        } else if (game::backlog_page_count(game) != 0) {
            ui.play_sound(game, kPadSoundOpen);
            ui.push_screen(Screen::Backlog{0});
        }
        return;
    case kPadButton7:
        if (game::panel_locked(game)) return;
        game::set_skip_mode(game, false);
        show_message_window(ui);
        ui.on_cancel(game, renderer);
        return;
    case kPadL1:
        game::set_auto_mode(game, !game::auto_mode(game));
        if (game::auto_mode(game) && !second) ui.save_data.status_badge = {kBadgeAutoMode, 0.0f, StatusBadge::kRising};
        return;
    case kPadR1:
        if (!ui.window_hidden) game::set_skip_mode(game, !game::skip_mode(game));
        return;
    case kPadL3:
    case kPadStart:
        if (second && game::waiting_for(game, game::WaitKind::Click)) orvain_quick_save(ui, game);
        return;
    case kPadSelect:
        if (second) orvain_quick_load_dialog(ui, game, renderer);
        return;
    default: return;
    }
}

static void choice_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    // A repeat stops the cursor at the ends; a press wraps.
    switch (button) {
    case kPadUp: game::choice_cursor_step(game, -1, repeat); break;
    case kPadDown: game::choice_cursor_step(game, 1, repeat); break;
    case kPadLeft: game::choice_move_cursor(game, false, repeat); break;
    case kPadRight: game::choice_move_cursor(game, true, repeat); break;
    case kPadConfirm: game::on_advance_input(game); break;
    case kPadButton7: ui.on_cancel(game, renderer); break;
    case kPadL3:
    case kPadStart:
        if (!repeat && game::second_title(game)) orvain_quick_save(ui, game);
        break;
    default: break;
    }
}

static void list_screen_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    ui.input.pad_repeat = repeat;
    const bool menu = ui.screen.is<Screen::Menu>(), backlog = ui.screen.is<Screen::Backlog>();
    const bool cg_view = ui.screen.is<Screen::CgView>() && !ui.is_input_blocked();
    switch (button) {
    case kPadUp: ui.navigate(game, renderer, -1, 0, false); break;
    case kPadDown: ui.navigate(game, renderer, 1, 0, false); break;
    case kPadLeft: ui.navigate(game, renderer, 0, -1, false); break;
    case kPadRight: ui.navigate(game, renderer, 0, 1, false); break;
    case kPadConfirm: ui.navigate(game, renderer, 0, 0, true); break;
    case kPadCancel: ui.on_cancel(game, renderer); break;
    case kPadButton6:
        if (ui.screen.is<Screen::SaveLoad>())
            delete_focused_slot(ui, game);
        else if (backlog)
            ui.on_cancel(game, renderer);
        break;
    case kPadButton7:
        if (menu) ui.on_cancel(game, renderer);
        break;
    case kPadL1: jump_to_end(ui, game, renderer, -1); break;
    case kPadR1: jump_to_end(ui, game, renderer, 1); break;
    case kPadL2:
        if (menu || backlog) ui.on_cancel(game, renderer);
        break;
    case kPadR2:
        if (backlog) jump_to_end(ui, game, renderer, -1);
        break;
    case kPadR3:
        if (cg_view) {
            game::play_system_sound(game, kSoundCursor);
            ui.extras_screen->gallery.view_zoom = 0;
            ui.extras_screen->gallery.view_pan = {};
        }
        break;
    case kPadStickUp:
    case kPadStickDown:
    case kPadStickLeft:
    case kPadStickRight: on_stick_direction(ui, game, renderer, button); break;
    case kPadSelect:
        if (cg_view) {
            game::play_system_sound(game, kSoundCursor);
            cg_fit_zoom(ui, game);
        }
        break;
    case kPadStart:
        if (ui.screen.is<Screen::MoviePlay>()) ui.run_action(game, renderer, UiAction::of(UiAction::Back));
        break;
    default: break;
    }
}

}  // namespace ostrel::ui
