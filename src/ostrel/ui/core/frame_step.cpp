#include "ui/core/frame_step.hpp"

#include "game/game.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {

void step_game_and_screens(game::Game& game, render::Renderer& renderer, Ui& ui, float dt_ms, bool hold_skip) {
    const bool on_game = ui.is_on_game_screen();
    game.paused = !on_game;
    game.input_held = ui.held_buttons != 0;
    if (!ui.confirm_held && !ui.pointer_down) game.hold_consumed = false;
    game.flow_replay = ui.flow_replay_state == Ui::kFlowReplayRunning;
    // The second title's timed jump counts only while the story shows with nothing over
    // it; leaving it forgets the click that held the jump.
    game.timed_jump_armed = ui.update_state.story_in_view;
    if (!ui.update_state.story_in_view) game.clicked_since_jump = false;
    if (hold_skip) {
        if (on_game) {
            game.skip = !game.skip_stopped;
        } else {
            game.skip = false;
            game.skip_stopped = false;
        }
    }
    if (on_game) ui.update_rewind_gate(game);
    ui.update_mode_panel(game, renderer, dt_ms);
    game.tick(renderer, dt_ms);
    ui.update(game, renderer, dt_ms);
    game.sound->submit_frame();
    game.ui_hides_message_window = ui.hides_message_window();
}

}  // namespace ostrel::ui
