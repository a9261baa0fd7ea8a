// The message commands: message lines, page starts, window types and closes.
// No command of this family is handled yet: every code goes to the unimplemented report.

#include "game/game.hpp"

namespace ostrel::game {

bool Game::run_message_command(render::Renderer& /*renderer*/, const vm::ScriptCommand& /*cmd*/) { return false; }

}  // namespace ostrel::game
