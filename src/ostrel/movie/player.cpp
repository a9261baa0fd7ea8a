#include "movie/player.hpp"

namespace ostrel::movie {

Result<MoviePlayer> MoviePlayer::open(render::Renderer&, const std::string&, bool) {
    return fail("movie playback is not built");
}

}  // namespace ostrel::movie
