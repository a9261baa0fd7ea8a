#pragma once
// Fault injection for tests into the music decoding threads; a header of its own so that
// the sound system's header, which the game's model includes, does not bring <functional>.

#include <cstdint>
#include <functional>

#include "base/error.hpp"

namespace ostrel::sound {

// Called on the decoding thread with the music id after the first window was sent and
// before the whole track decodes; an error it returns stands for a failed decode of the
// whole track. Empty (the default): no call.
void set_music_whole_decode_hook(std::function<Result<void>(int32_t bgm_id)> hook);

}  // namespace ostrel::sound
