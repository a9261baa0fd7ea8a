// The choice and tea-time commands.
// Only TTCT is handled yet; the choice codes go to the unimplemented report.

#include "game/game.hpp"

namespace ostrel::game {

bool Game::run_choice_command(render::Renderer& /*renderer*/, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    case vm::command_code("TTCT"):
        // The tea-time selection is the second title's.
        if (!second_title()) return false;
        open_teatime(vm::CommandArgs::int_(cmd, 0));
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
