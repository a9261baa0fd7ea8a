#include "threads/engine_threads.hpp"

#include <algorithm>

#include "assets/loader_pool.hpp"
#include "base/thread.hpp"
#include "movie/codec_thread.hpp"
#include "par/stripes.hpp"
#include "sound/sound_system.hpp"

namespace ostrel {

Result<void> stop_engine_threads(std::chrono::milliseconds deadline) {
    const auto start = std::chrono::steady_clock::now();
    assets::drop_queued_loads();
    sound::stop_music_decoding();
    // The movie threads convert pictures on the stripe pool: they are stopped first, so
    // that none starts a new pool after the pool's stop.
    Result<void> movies = movie::stop_movie_decoding(deadline);
    par::stop_stripe_pool();
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Result<void> joined = join_background_threads(std::max(deadline - spent, std::chrono::milliseconds(0)));
    if (!movies) return movies;
    // The join waited for what was left of the deadline; the error names the whole.
    if (!joined)
        return fail("{} background threads still running after {} ms", background_threads_running(), deadline.count());
    return {};
}

}  // namespace ostrel
