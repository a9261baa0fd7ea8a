#pragma once
// Opus streams in the console's container: a header chunk and a data chunk of
// length-prefixed raw Opus packets, decoded whole or as a window of frames.

#include <cstdint>
#include <functional>
#include <utility>

#include "base/bytes.hpp"
#include "base/error.hpp"
#include "audio/decoded_sound.hpp"

namespace ostrel::audio {

inline constexpr uint32_t kOpusHeaderChunk = 0x80000001u;
inline constexpr uint32_t kOpusDataChunk = 0x80000004u;

// Frames [start, end) of the track (frame 0 is the first frame after the pre-skip),
// with the window start frame. start must not exceed end.
// Errors: "truncated", "not a Nintendo Opus file", "Nintendo Opus data chunk missing",
// "opus_decoder_create failed: {}", "opus_packet_get_nb_samples failed: {}",
// "opus_decode_float failed: {}" (the libopus error text and code); "stopped" once
// `stop_requested` (asked before each packet) answers true.
Result<std::pair<uint64_t, DecodedSound>> opus_container_decode_window(
    Bytes bytes, uint64_t start, uint64_t end, const std::function<bool()>& stop_requested = {});

// The whole track.
Result<DecodedSound> opus_container_decode(Bytes bytes, const std::function<bool()>& stop_requested = {});

}  // namespace ostrel::audio
