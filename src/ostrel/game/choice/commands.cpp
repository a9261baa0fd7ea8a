// The choice and tea-time commands: SELR adds an option, SELD, SELS, SELA and SEWI open
// a menu, TTCT the tea-time selection.

#include "game/game.hpp"

namespace ostrel::game {

bool Game::run_choice_command(render::Renderer& /*renderer*/, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    case vm::command_code("SELR"): {
        const int32_t value = vm::CommandArgs::int_or(cmd, 0, int32_t(choice_options.size()));
        const auto text = vm::CommandArgs::get(cmd, 1);
        // Disabled options are the first title's.
        const bool disabled = !second_title() && vm::CommandArgs::int_(cmd, 2) == 1;
        add_choice_option(value, std::string(text.value_or("")), disabled);
        return true;
    }
    case vm::command_code("SELD"):
    case vm::command_code("SELS"):
    case vm::command_code("SELA"):
    case vm::command_code("SEWI"):
        open_choice(cmd.name, std::string(vm::CommandArgs::get(cmd, 0).value_or("_D000")));
        return true;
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
