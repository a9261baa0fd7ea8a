// The sound family of commands: sound effects, music and voices, each in its own file.

#include "game/game.hpp"

namespace ostrel::game {

bool Game::run_sound_command(render::Renderer& /*renderer*/, const vm::ScriptCommand& cmd) {
    using vm::command_code;
    switch (cmd.code) {
    case command_code("SEPL"): case command_code("SEFD"): case command_code("SESP"):
    case command_code("SEVL"): case command_code("SEPN"): case command_code("SEAC"):
        run_se_command(cmd);
        return true;
    default:
        return run_music_command(cmd) || run_voice_command(cmd);
    }
}

}  // namespace ostrel::game
