// The movie commands.
// No command of this family is handled yet: every code goes to the unimplemented report.

#include "game/game.hpp"

namespace ostrel::game {

bool Game::run_movie_command(render::Renderer& /*renderer*/, const vm::ScriptCommand& /*cmd*/) { return false; }

}  // namespace ostrel::game
