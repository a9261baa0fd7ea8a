#pragma once
// The shared state of one started sound and the commands that change it. The worker
// runs the commands (once per engine frame) under the state's own lock; the mixer
// voice on the audio thread only ever tries that lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/decoded_sound.hpp"
#include "audio/resampler.hpp"

namespace ostrel::audio {

// The values a voice plays by. The audio thread keeps a copy of them, so a block can
// play on with the last values while the worker holds the state's lock.
struct PlaybackParams {
    double tween_duration = 0.0;
    double tween_elapsed = 0.0;
    float tween_start = 0.0f;
    float tween_target = 0.0f;
    float volume_scale = 1.0f;
    float pan = 0.0f;
    uint8_t curve_mode = 0;
    bool stop_after_fade = false;
    bool stopped = false;
    bool paused = false;

    // The tween value now.
    float current_volume() const;
    bool tween_over() const { return tween_duration <= 0.0 || tween_elapsed >= tween_duration; }
};

struct PlaybackState : PlaybackParams {
    std::mutex mutex;
    SharedSound replacement;
    // The resampler table for the replacement's rate, built on the worker so that the
    // audio thread never builds one when it swaps the data in.
    std::shared_ptr<const ResampleTable> replacement_table;
};

using FinishedFlag = std::atomic<bool>;

struct PlaybackCommand {
    enum class Kind : uint8_t {
        SetPaused,
        SetVolume,
        ReplaceData,
        Stop,
        TweenVolumeAtSpeed,
        SetPan,
        FadeOutAtSpeed,
        SetVolumeScale,
    };
    Kind kind = Kind::SetPaused;
    bool flag = false;
    double duration = 0.0;
    float value = 0.0f;  // target, pan or scale
    float speed = 0.0f;
    SharedSound data;
    std::shared_ptr<const ResampleTable> table;

    // Runs the body on the locked state.
    void apply(PlaybackState& state);
};

struct CommandQueue {
    struct Entry {
        std::shared_ptr<PlaybackState> state;
        PlaybackCommand command;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    uint32_t output_rate = 0;  // for tables of replacement data
};

// The game thread's handle on a started sound. Releasing it leaves the sound playing.
class SoundHandle {
public:
    SoundHandle(std::shared_ptr<PlaybackState> state, std::shared_ptr<FinishedFlag> finished,
                std::shared_ptr<CommandQueue> queue)
        : state_(std::move(state)), finished_(std::move(finished)), queue_(std::move(queue)) {}

    void set_paused(bool paused);
    void set_volume(float volume, double duration);
    void replace_data(SharedSound data);
    void stop(double fade_duration);
    void tween_volume_at_speed(float target, float speed);
    void set_pan(float pan);
    void fade_out_at_speed(float speed);
    void set_volume_scale(float scale);

    float current_volume() const;
    bool is_finished() const { return finished_->load(std::memory_order_acquire); }

    const std::shared_ptr<PlaybackState>& state() const { return state_; }

private:
    void queue(PlaybackCommand command);

    std::shared_ptr<PlaybackState> state_;
    std::shared_ptr<FinishedFlag> finished_;
    std::shared_ptr<CommandQueue> queue_;
};

}  // namespace ostrel::audio
