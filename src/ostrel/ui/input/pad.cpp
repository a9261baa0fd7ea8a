// The one entry of keys, controller buttons and synthesised presses: the held-button
// bookkeeping and the routing of a press to the current screen.
#include <algorithm>

#include "game/model/script_var_names.hpp"
#include "game/model/wait_state.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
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
    held_buttons = pressed ? held_buttons | bit : held_buttons & ~bit;
    if (button == kPadConfirm) confirm_held = pressed;
    // A hold's time starts anew only when the button was not held already.
    if (button == kPadL2) {
        if (l2_held == 0) l2_time = 0;
        l2_held = pressed ? 1 : 0;
    }
    if (button == kPadR2) {
        if (r2_held == 0) r2_time = 0;
        r2_held = pressed ? 1 : 0;
    }

    // The second title's own screens read the masks at their next step.
    if (screen.is<Screen::OrvainUi>()) {
        second_title_button_bits(button, pressed, repeat);
        return;
    }
    if (screen.is<Screen::Title>() && game::second_title(game)) {
        second_title_button_bits(button, pressed, repeat);
        if (pressed && (!repeat || is_direction_button(button))) orvain_title_button(game, renderer, button, repeat);
        return;
    }

    if (!pressed || (repeat && !is_direction_button(button))) return;
    if (is_on_game_screen() && toast_state == kToastOff)
        game_screen_button(game, renderer, button, repeat);
    else
        list_screen_button(game, renderer, button, repeat);
}

void Ui::second_title_button_bits(uint32_t button, bool pressed, bool repeat) {
    const uint32_t mask = kSecondTitleButtonMasks[button];
    if (!pressed) {
        touch.buttons_held &= ~mask;
    } else if (!repeat) {
        touch.buttons_pressed |= mask;
        touch.buttons_held |= mask;
        touch.buttons_pressed_or_repeated |= mask;
    } else {
        touch.buttons_pressed_or_repeated |= mask;
    }
}

void Ui::game_screen_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    if (delayed_action.action != DelayedAction::kNone) return;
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
        teatime_button(game, renderer, button, repeat);
        return;
    }
    if (game::panel_locked(game) && !game::choice_open(game)) {
        if (button != kPadConfirm || repeat) return;
        if (window_hidden)
            show_message_window();
        else
            game::on_advance_input(game);
        return;
    }
    if (mode_panel_state != 0) {
        mode_panel->pad_button(*this, game, renderer, button, repeat);
        return;
    }
    if (game::choice_open(game)) {
        choice_button(game, renderer, button, repeat);
        return;
    }
    if (!repeat) idle_game_button(game, renderer, button);
}

void Ui::teatime_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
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
        if (!repeat) mode_panel->leave_teatime_by_rewind(*this, game, renderer);
        break;
    default: break;
    }
}

void Ui::show_message_window() {
    if (!window_hidden) return;
    window_hidden = false;
    if (layout_pointer[1] >= kWindowBandTop) layout_pointer[1] = kAboveWindowBand;
}

void Ui::idle_game_button(game::Game& game, render::Renderer& renderer, uint32_t button) {
    const bool second = game::second_title(game);
    switch (button) {
    case kPadUp:
        if (window_hidden || !mode_panel->may_open(*this, game)) return;
        mode_panel_state = kPanelOpening;
        panel_cursor = mode_panel->panel_last;
        return;
    case kPadDown:
    case kPadConfirm:
        if (window_hidden)
            show_message_window();
        else
            game::on_advance_input(game);
        return;
    case kPadCancel:
        if (game::skip_mode(game)) {
            game::set_skip_mode(game, false);
        } else if (window_hidden) {
            show_message_window();
        } else if (game::message_window_alpha(game) < 1.0f && game::var(game, game::var_names::kWindowClosed) == 0) {
            // As the bottom band's tap does: the window hides only while it is not fully shown.
            window_hidden = true;
        }
        return;
    case kPadButton6:
        if (second) {
            orvain_open_backlog_if_available(game, renderer);
        } else if (game::backlog_size(game) != 0) {
            play_sound(game, kPadSoundOpen);
            push_screen(Screen::Backlog{0});
        }
        return;
    case kPadButton7:
        if (game::panel_locked(game)) return;
        game::set_skip_mode(game, false);
        show_message_window();
        on_cancel(game, renderer);
        return;
    case kPadL1:
        game::set_auto_mode(game, !game::auto_mode(game));
        if (game::auto_mode(game) && !second) status_badge = {kBadgeAutoMode, 0.0f, StatusBadge::kRising};
        return;
    case kPadR1:
        if (!window_hidden) game::set_skip_mode(game, !game::skip_mode(game));
        return;
    case kPadL3:
    case kPadStart:
        if (second && game::waiting_for(game, game::WaitKind::Click)) orvain_quick_save(game);
        return;
    case kPadSelect:
        if (second) orvain_quick_load_dialog(game, renderer);
        return;
    default: return;
    }
}

void Ui::choice_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    // A repeat stops the cursor at the ends; a press wraps.
    switch (button) {
    case kPadUp: game::choice_cursor_step(game, -1, repeat); break;
    case kPadDown: game::choice_cursor_step(game, 1, repeat); break;
    case kPadLeft: game::choice_move_cursor(game, false, repeat); break;
    case kPadRight: game::choice_move_cursor(game, true, repeat); break;
    case kPadConfirm: game::on_advance_input(game); break;
    case kPadButton7: on_cancel(game, renderer); break;
    case kPadL3:
    case kPadStart:
        if (!repeat && game::second_title(game)) orvain_quick_save(game);
        break;
    default: break;
    }
}

void Ui::list_screen_button(game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat) {
    pad_repeat = repeat;
    const bool menu = screen.is<Screen::Menu>(), backlog = screen.is<Screen::Backlog>();
    const bool cg_view = screen.is<Screen::CgView>() && !is_input_blocked();
    switch (button) {
    case kPadUp: navigate(game, renderer, -1, 0, false); break;
    case kPadDown: navigate(game, renderer, 1, 0, false); break;
    case kPadLeft: navigate(game, renderer, 0, -1, false); break;
    case kPadRight: navigate(game, renderer, 0, 1, false); break;
    case kPadConfirm: navigate(game, renderer, 0, 0, true); break;
    case kPadCancel: on_cancel(game, renderer); break;
    case kPadButton6:
        if (screen.is<Screen::SaveLoad>())
            delete_focused_slot(game);
        else if (backlog)
            on_cancel(game, renderer);
        break;
    case kPadButton7:
        if (menu) on_cancel(game, renderer);
        break;
    case kPadL1: jump_to_end(game, renderer, -1); break;
    case kPadR1: jump_to_end(game, renderer, 1); break;
    case kPadL2:
        if (menu || backlog) on_cancel(game, renderer);
        break;
    case kPadR2:
        if (backlog) jump_to_end(game, renderer, -1);
        break;
    case kPadR3:
        if (cg_view) {
            game::play_system_sound(game, kSoundCursor);
            extras_screen->gallery.view_zoom = 0;
            extras_screen->gallery.view_pan = {};
        }
        break;
    case kPadStickUp:
    case kPadStickDown:
    case kPadStickLeft:
    case kPadStickRight: on_stick_direction(game, renderer, button); break;
    case kPadSelect:
        if (cg_view) {
            game::play_system_sound(game, kSoundCursor);
            cg_fit_zoom(game);
        }
        break;
    case kPadStart:
        if (screen.is<Screen::MoviePlay>()) run_action(game, renderer, UiAction::of(UiAction::Back));
        break;
    default: break;
    }
}

}  // namespace ostrel::ui
