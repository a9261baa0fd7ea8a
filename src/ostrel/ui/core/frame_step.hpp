#pragma once
// One frame of the game under the screens, in the order the engine runs it.

namespace ostrel::game {
class Game;
}
namespace ostrel::render {
class Renderer;
}

namespace ostrel::ui {

class Ui;

// The screens' gates on the game (paused off the game screen, held input, the hold's
// release, the flowchart replay, the timed jump, the held skip), the rewind gate and the
// mode panel, the game's tick, the screens' update and the frame's sounds. The caller
// polls the sticks before and reads the game's fatal error after. `hold_skip`: the host
// holds the skip key.
void step_game_and_screens(game::Game& game, render::Renderer& renderer, Ui& ui, float dt_ms, bool hold_skip);

}  // namespace ostrel::ui
