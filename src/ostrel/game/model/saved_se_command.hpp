#pragma once
// A delayed sound-effect command as a snapshot keeps it, and the queued command it
// becomes again on restore.

#include "game/model/snapshot.hpp"
#include "game/model/sound_commands.hpp"

namespace ostrel::game {

// The saved form: the remaining delay as whole frames still to wait.
SavedSeCommand saved_se_command(const PendingSeCommand& c);
// The queued form of a saved command, waiting its frames from its first tick on.
PendingSeCommand pending_se_command(const SavedSeCommand& c);

}  // namespace ostrel::game
