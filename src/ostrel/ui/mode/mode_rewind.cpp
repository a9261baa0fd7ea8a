// The held rewind: a step back one message a frame at a click wait, the second title's
// pause after each step, the gate that holds the game between steps, and the tea-time
// left by a rewind.
#include <algorithm>

#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/mode/mode_controller_steps.hpp"
#include "ui/mode/mode_panel.hpp"

namespace ostrel::ui {
namespace {

// The second title waits this long (frames) after a step with no choice shown.
constexpr float kSecondTitlePause = 1.0f;
constexpr float kStepDue = 0.9999f, kPauseOver = 0.0001f;

// One step back while the game has its click-wait cursor: a click wait ends (its cursor
// and mark go with it) and the previous message shows.
void rewind_one_message(ModePanel& panel, game::Game& game, render::Renderer& renderer) {
    panel.rewind_clock = std::max(panel.rewind_clock - 1.0f, 0.0f);
    panel.rewound = game::rewind_one_message(game, renderer);
    if (game::second_title(game) && !game::choice_open(game)) panel.rewind_pause = kSecondTitlePause;
}

}  // namespace

void step_rewind(ModePanel& panel, game::Game& game, render::Renderer& renderer, const RewindSource* source, float frames) {
    if (!source) {
        game::set_orvain_rewinding(game, false);
        if (panel.rewind_speed == 0) return;
        panel.rewind_speed = 0;
        panel.rewind_pause = 0;
        game::set_rewinding(game, false);
        game::refresh_choice_sheet(game);
        game::set_steps_per_frame(game, 1);
        return;
    }
    game::set_orvain_rewinding(game, game::second_title(game));
    panel.rewind_mode = source->mode;
    panel.rewind_speed = source->speed;
    game::set_steps_per_frame(game, source->speed);
    if (panel.rewind_pause > kPauseOver) {
        panel.rewind_pause -= frames;
        panel.rewind_clock = 0;
        panel.ramp_time = 0;
        game::set_rewinding(game, false);
        game::refresh_choice_sheet(game);
        return;
    }
    if (!game::rewinding(game)) {
        // A timed pause does not hold a rewind; the held controls also restore the
        // window's tone, a drag leaves it.
        game::end_time_wait(game);
        if (source->mode != kRewindDrag) game::write_window_tone_vars(game);
    }
    game::set_rewinding(game, true);
    panel.rewind_clock = std::min(panel.rewind_clock + frames, 1.0f);
    if (panel.rewind_clock >= kStepDue && game::click_cursor_shown(game)) rewind_one_message(panel, game, renderer);
}

void Ui::update_rewind_gate(game::Game& game) { mode_panel->update_rewind_gate(*this, game); }

void ModePanel::update_rewind_gate(Ui& ui, game::Game& game) {
    game::set_rewind_hold(game, false);
    if (rewind_speed == 0) return;
    const bool held = rewind_mode == kRewindL2             ? ui.input.l2_held != 0
                      : rewind_mode == kRewindPanelButton ? ui.input.pointer_down || ui.input.confirm_held
                                                          : ui.input.pointer_down;
    if (!held) return;
    if (rewind_pause >= kStepDue) {
        game::set_rewinding(game, false);
        game::refresh_choice_sheet(game);
    } else {
        game::set_rewind_hold(game, !game::rewinding(game));
    }
}

void ModePanel::leave_teatime_by_rewind(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (!game::teatime_accepts_input(game) || game::backlog_size(game) < 2) return;
    game::close_teatime(game);
    rewind_speed = 1;
    rewind_clock = 0;
    rewind_pause = 0;
    game::set_steps_per_frame(game, 1);
    game::set_rewinding(game, true);
    if (!game::click_cursor_shown(game)) return;
    rewound = game::rewind_to_previous_message(game, renderer);
    if (game::second_title(game) && !game::choice_open(game)) rewind_pause = kSecondTitlePause;
}

}  // namespace ostrel::ui
