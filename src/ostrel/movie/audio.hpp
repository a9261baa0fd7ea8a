#pragma once
// A movie's sound: the whole AAC track decoded ahead of playback into stereo float
// frames, on its own thread, cut to the edit list's length.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "audio/decoded_sound.hpp"
#include "base/error.hpp"

namespace ostrel::movie {

// Longest movie sound kept: one hour; a longer track is an error, never a huge buffer.
inline constexpr uint64_t kMaxMovieAudioSeconds = 3600;

struct NoSound {};
// The one message of the audio channel.
using MovieAudio = std::variant<audio::DecodedSound, NoSound, Error>;

// Decodes the movie's sound track; gives up with no sound once `cancel` is set or the
// movie threads were stopped after `epoch` (movie_decoding_epoch() when the movie started).
MovieAudio movie_decode_aac_track(const std::string& path, const std::atomic<bool>& cancel, uint64_t epoch);

}  // namespace ostrel::movie
