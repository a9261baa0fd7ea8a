#pragma once
// The channel from the music decoding threads to the sound system: the messages they
// send, the thread body and the sound system's two ends. The sound system's own sources
// include it; its public header stays free of the channel and its threading headers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::sound {

struct BgmLoadMessage {
    struct FirstWindow {
        SharedSound data;
        uint64_t window_start = 0;
    };
    struct WholeFile {
        SharedSound data;
    };
    uint64_t request_id = 0;
    int32_t bgm_id = 0;
    std::variant<FirstWindow, WholeFile, Error> payload;
};

// The decoding thread's work: window of 48000 frames from the start frame, then the
// whole track with its loop. Messages go to `sender`. Ends early, sending nothing
// more, once stop_music_decoding was called after it started.
void bgm_decode_worker_main(std::optional<std::pair<uint32_t, uint32_t>> loop, Sender<BgmLoadMessage> sender,
                            std::string path, uint64_t start_frame, uint64_t request_id, int32_t bgm_id);

struct SoundSystem::MusicLoader {
    Sender<BgmLoadMessage> sender;
    Receiver<BgmLoadMessage> receiver;
};

}  // namespace ostrel::sound
