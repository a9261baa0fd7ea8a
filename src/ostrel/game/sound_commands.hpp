#pragma once
// Sound-effect commands that wait for their delay, and the music and loops held while
// fast-forwarding. The sound commands themselves join later.

#include <optional>
#include <vector>

#include "vm/scene_script.hpp"

namespace ostrel::game {

struct PendingSeCommand {
    std::optional<vm::ScriptCommand> command;  // none: an empty record
    float delay_ms = 0;
    bool just_queued = false;
};

// Music and looping sound effects held while fast-forwarding.
struct HeldAudio {};

}  // namespace ostrel::game
