// The held rewind: a step back one message a frame at a click wait, the second title's
// pause after each step, the gate that holds the game between steps, and the tea-time
// left by a rewind.
#include <algorithm>

#include "game/game.hpp"
#include "ui/core/ui.hpp"
#include "ui/mode/mode_controller_steps.hpp"

namespace ostrel::ui {
namespace {

// The second title waits this long (frames) after a step with no choice shown.
constexpr float kSecondTitlePause = 1.0f;
constexpr float kStepDue = 0.9999f, kPauseOver = 0.0001f;

// One step back while the game has its click-wait cursor: a click wait ends (its cursor
// and mark go with it) and the previous message shows.
void rewind_one_message(Ui& ui, game::Game& game, render::Renderer& renderer) {
    ui.rewind_clock = std::max(ui.rewind_clock - 1.0f, 0.0f);
    if (game.wait.is(game::WaitKind::Click)) {
        game.wait = game::WaitState::none();
        game.message.message_waiting = false;
    }
    game.click_cursor = {};
    ui.rewound = game.rewind_to_previous_message(renderer);
    if (game.second_title() && !game.choice) ui.rewind_pause = kSecondTitlePause;
}

}  // namespace

void refresh_choice_sheet(game::Game& game) {
    if (game.wait.is(game::WaitKind::Choice) && game.choice && !game.choice->options.empty())
        game.choice->sheet_dirty = true;
}

void step_rewind(Ui& ui, game::Game& game, render::Renderer& renderer, const RewindSource* source, float frames) {
    if (!source) {
        game.orvain_rewinding = false;
        if (ui.rewind_speed == 0) return;
        ui.rewind_speed = 0;
        ui.rewind_pause = 0;
        game.rewinding = false;
        refresh_choice_sheet(game);
        game.steps_per_frame = 1;
        return;
    }
    game.orvain_rewinding = game.second_title();
    ui.rewind_mode = source->mode;
    ui.rewind_speed = source->speed;
    game.steps_per_frame = source->speed;
    if (ui.rewind_pause > kPauseOver) {
        ui.rewind_pause -= frames;
        ui.rewind_clock = 0;
        ui.ramp_time = 0;
        game.rewinding = false;
        refresh_choice_sheet(game);
        return;
    }
    if (!game.rewinding) {
        // A timed pause does not hold a rewind; the held controls also restore the
        // window's tone, a drag leaves it.
        if (game.wait.is(game::WaitKind::Time)) game.wait = game::WaitState::none();
        if (source->mode != kRewindDrag) game.write_window_tone_vars();
    }
    game.rewinding = true;
    ui.rewind_clock = std::min(ui.rewind_clock + frames, 1.0f);
    if (ui.rewind_clock >= kStepDue && game.click_cursor.state != 0) rewind_one_message(ui, game, renderer);
}

void Ui::update_rewind_gate(game::Game& game) {
    game.rewind_hold = false;
    if (rewind_speed == 0) return;
    const bool held = rewind_mode == kRewindL2             ? l2_held != 0
                      : rewind_mode == kRewindPanelButton ? pointer_down || confirm_held
                                                          : pointer_down;
    if (!held) return;
    if (rewind_pause >= kStepDue) {
        game.rewinding = false;
        refresh_choice_sheet(game);
    } else {
        game.rewind_hold = !game.rewinding;
    }
}

void Ui::leave_teatime_by_rewind(game::Game& game, render::Renderer& renderer) {
    if (!game.teatime || game.backlog.size() < 2 || !game.teatime->accepts_input()) return;
    game.teatime.reset();
    game.wait = game::WaitState::none();
    rewind_speed = 1;
    rewind_clock = 0;
    rewind_pause = 0;
    game.steps_per_frame = 1;
    game.rewinding = true;
    if (game.click_cursor.state == 0) return;
    rewound = game.rewind_to_previous_message(renderer);
    if (game.second_title() && !game.choice) rewind_pause = kSecondTitlePause;
}

}  // namespace ostrel::ui
