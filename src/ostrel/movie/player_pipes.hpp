#pragma once
// The movie player's ends of the channels from its decoding threads: the start-up
// result, then the running pipeline's pictures, and the decoded movie sound. The
// player's own source and its tests include it; the player's header stays free of the
// channel and its threading headers.

#include <optional>

#include "base/channel.hpp"
#include "movie/audio.hpp"
#include "movie/player.hpp"
#include "movie/startup.hpp"

namespace ostrel::movie {

struct MoviePlayer::Pipes {
    std::optional<MoviePipeline> pipeline;
    std::optional<Receiver<StartupResult>> startup_receiver;
    std::optional<Receiver<MovieAudio>> audio_receiver;
};

}  // namespace ostrel::movie
