#pragma once
// The rebuild of the engine after the GPU device was lost: the save data is written,
// the game position kept where it can be, and everything is built again on a new
// renderer in the order of the start-up sequence, keeping the sound system, the
// counters and the pointer.

#include <cstdint>
#include <vector>

#include "base/error.hpp"
#include "qvostrel/worker.hpp"

namespace qvostrel {

// Success with nothing done when no engine is started. On success the engine slot
// holds the rebuilt engine and `frame` its first picture; on failure the slot is empty
// and the host's audio pull list is cleared.
ostrel::Result<void> recover_from_device_loss(WorkerContext& context, std::vector<uint8_t>& frame);

}  // namespace qvostrel
