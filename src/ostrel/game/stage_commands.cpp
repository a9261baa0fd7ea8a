// The stage commands: layers, images, tweens, grades, shakes, sways and effects.
// No command of this family is handled yet: every code goes to the unimplemented report.

#include "game/game.hpp"

namespace ostrel::game {

bool Game::run_stage_command(render::Renderer& /*renderer*/, const vm::ScriptCommand& /*cmd*/) { return false; }

}  // namespace ostrel::game
