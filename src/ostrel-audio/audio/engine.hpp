#pragma once
// The game thread's side of the mixer: starts sounds, hands out SoundHandles, and once
// per engine frame applies the queued commands and then hands new voices to the mixer.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/query_ref.hpp"
#include "audio/decoded_sound.hpp"
#include "audio/mix_sound.hpp"
#include "audio/mixer.hpp"
#include "audio/playback.hpp"

namespace ostrel::audio {

struct VolumeParams {
    float volume = 1.0f;
    float scale = 1.0f;
    float pan = 0.0f;
};

class AudioEngine {
public:
    // Receives the render side of a new mixer (the host pull's registration); called
    // before the constructor or renew_mixer returns, never kept.
    using RegisterRenderer = QueryRef<void(std::unique_ptr<HostPullRenderer>)>;

    // A mixer at the host pull's rate, registered with the host pull, when the host
    // pull is enabled and has a rate; otherwise a silent engine whose every sound
    // reports finished at once.
    AudioEngine();
    // The same with the settings and the registration given (tests, benchmarks).
    AudioEngine(bool enabled, uint32_t rate, const RegisterRenderer& register_renderer);
    AudioEngine(AudioEngine&&) noexcept = default;
    AudioEngine& operator=(AudioEngine&&) noexcept = default;

    SoundHandle play(SharedSound data, bool window, uint64_t window_start, VolumeParams params, double fade_in,
                     bool looping, uint64_t start_frame, uint8_t curve_mode);
    SoundHandle play_simple(SharedSound data, bool looping, float volume, double fade_in);
    SoundHandle play_from_frame(SharedSound data, bool looping, uint64_t start_frame, uint8_t curve_mode, float volume,
                                double fade_in);
    SoundHandle play_window(SharedSound data, uint64_t window_start, bool looping, uint64_t start_frame, float volume,
                            double fade_in, uint8_t curve_mode);
    SoundHandle play_with_params(SharedSound data, VolumeParams params, bool looping, uint8_t curve_mode,
                                 double fade_in);

    void submit_pending();

    // A new mixer in place of one whose renderer the host pull released (device-loss
    // recovery keeps the engine): the sounds of the old mixer are gone, new ones play
    // through the new renderer.
    void renew_mixer(bool enabled, uint32_t rate, const RegisterRenderer& register_renderer);
    void renew_mixer();  // from the host pull's settings, registered there

    bool has_mixer() const { return manager_ != nullptr; }
    size_t pending_plays() const { return pending_.size(); }

private:
    std::vector<std::unique_ptr<MixSound>> pending_;
    std::vector<std::shared_ptr<FinishedFlag>> pending_flags_;
    std::shared_ptr<CommandQueue> queue_;
    std::unique_ptr<MixerManager> manager_;
};

}  // namespace ostrel::audio
