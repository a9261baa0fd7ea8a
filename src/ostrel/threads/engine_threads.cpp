#include "threads/engine_threads.hpp"

#include "assets/loader_pool.hpp"
#include "base/thread.hpp"
#include "par/stripes.hpp"
#include "sound/sound_system.hpp"

namespace ostrel {

Result<void> stop_engine_threads(std::chrono::milliseconds deadline) {
    assets::drop_queued_loads();
    sound::stop_music_decoding();
    par::stop_stripe_pool();
    return join_background_threads(deadline);
}

}  // namespace ostrel
