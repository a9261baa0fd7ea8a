#pragma once
// The engine's background threads as a whole: loader threads of the asset stores,
// music decoding threads, the movie start-up and decoder threads and the stripe
// runner's pool.

#include <chrono>

#include "base/error.hpp"

namespace ostrel {

// Drops the queued image and sound loads, stops the music decoding threads, the movie
// threads and then the stripe pool (which a movie picture would start again), and
// waits up to `deadline` in all until every background thread of the library has
// ended and is joined. Call it after the worker thread has stopped (no new work
// arrives); afterwards no thread of the library runs, unless the error "{} background
// threads still running after {} ms" or "a movie picture conversion still ran after
// {} ms" says otherwise. Anything that needs a thread later starts a new one.
Result<void> stop_engine_threads(std::chrono::milliseconds deadline);

}  // namespace ostrel
