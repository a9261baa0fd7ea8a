#include "ui/core/frame_step.hpp"

#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {

void step_game_and_screens(game::Game& game, render::Renderer& renderer, Ui& ui, float dt_ms, bool hold_skip) {
    const bool on_game = ui.is_on_game_screen();
    game::set_paused(game, !on_game);
    game::set_input_held(game, ui.input.held_buttons != 0);
    if (!ui.input.confirm_held && !ui.input.pointer_down) game::set_hold_consumed(game, false);
    game::set_flow_replay(game, ui.flow_replay_state == Ui::kFlowReplayRunning);
    // The second title's timed jump counts only while the story shows with nothing over
    // it; leaving it forgets the click that held the jump.
    game::set_timed_jump_armed(game, ui.update_state.story_in_view);
    if (!ui.update_state.story_in_view) game::set_clicked_since_jump(game, false);
    if (hold_skip) {
        if (on_game) {
            game::set_skip(game, !game::skip_stopped(game));
        } else {
            game::set_skip(game, false);
            game::set_skip_stopped(game, false);
        }
    }
    if (on_game) ui.update_rewind_gate(game);
    ui.update_mode_panel(game, renderer, dt_ms);
    game::tick(game, renderer, dt_ms);
    ui.update(game, renderer, dt_ms);
    game::sound_system(game).submit_frame();
    game::set_ui_hides_message_window(game, ui.hides_message_window());
}

}  // namespace ostrel::ui
