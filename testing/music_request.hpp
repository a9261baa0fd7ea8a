#pragma once
// The music a test's engine was last asked to play: the track still loading, else the one
// playing (0 when none was asked for).

#include <cstdint>

#include "sound/sound_system.hpp"

namespace ostrel::testing {

inline int32_t requested_music(const sound::SoundSystem& s) {
    return s.pending_bgm.state != sound::BgmRequestState::None ? s.pending_bgm.bgm_id : s.bgm.bgm_id;
}

}  // namespace ostrel::testing
