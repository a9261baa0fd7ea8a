#pragma once
// What the executor works out once for a command of a scene instead of at every run:
// the entry of its code in the executor's table, its log text, and for the variable,
// condition and jump commands their operands, variable keys and label targets. The
// script step keeps the prepared commands of the scene it runs and fills each entry the
// first time the command runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vm/scene_script.hpp"

namespace ostrel::game {

// An argument read as an operand (a number or a variable) or as a variable name.
struct PreparedValue {
    enum class Kind : uint8_t {
        Absent,    // no argument: no variable, operand 0
        Number,    // `number`
        Variable,  // the variable stored under `key`
        Relative,  // a C name (`key` as written): its key depends on F823 when it runs
    };
    Kind kind = Kind::Absent;
    int32_t number = 0;
    std::string key;
};

// IF__'s comparison (argument 1; "eq" when absent).
enum class PreparedCompare : uint8_t { Eq, Ne, Gt, Lt, Ge, Le, An, Unknown };

struct PreparedCommand {
    static constexpr uint8_t kNoCode = 0xFF;

    bool ready = false;
    // The command's entry in the executor's code table; kNoCode for a message
    // reference, a label, or a name the table does not hold.
    uint8_t code_index = kNoCode;
    PreparedCompare compare = PreparedCompare::Eq;
    // The label argument of a jump or condition is present; `label_target` is its
    // command position in the scene, none when the scene lacks the label.
    bool has_label = false;
    std::optional<uint64_t> label_target;
    // WKST, WKAD, WKOR: the variable (argument 0) and the operand. IF__: operands a
    // (argument 0) and b (argument 2).
    PreparedValue name;
    PreparedValue a;
    PreparedValue b;
    std::string log_text;
};

// The prepared commands of one scene, in command order.
struct PreparedScript {
    std::shared_ptr<const vm::ParsedScene> scene;
    std::vector<PreparedCommand> commands;
};

// Fills `out` for `cmd`; `scene` is the scene the command's jumps go to (none: the
// label targets are left to the run).
void prepare_command(PreparedCommand& out, const vm::ScriptCommand& cmd, const vm::ParsedScene* scene);

// Whether the command ends the script step's run (with a short delay when nothing waits).
bool command_ends_run(const PreparedCommand& prepared, const vm::ScriptCommand& cmd, bool second_title);

// The executed-command log's text of a command (written into `out`).
void write_command_log_text(std::string& out, const vm::ScriptCommand& cmd);

}  // namespace ostrel::game
