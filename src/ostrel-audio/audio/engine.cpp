/*
 * Starts sounds on the game thread and hands them to the mixer in two steps. play builds the
 * shared playback state and finished flag, parks a voice in the pending list and returns a handle
 * straight away. submit_pending later applies the commands queued through the handles, then moves
 * the parked voices into the mixer. The command queue is created once per engine and shared with
 * the handles, so it stays the same when renew_mixer replaces the mixer.
 */
#include "audio/engine.hpp"

#include <algorithm>

#include "audio/host_pull.hpp"

namespace ostrel::audio {

AudioEngine::AudioEngine(bool enabled, uint32_t rate, const RegisterRenderer& register_renderer)
    : queue_(std::make_shared<CommandQueue>()) {
    renew_mixer(enabled, rate, register_renderer);
}

AudioEngine::AudioEngine() : queue_(std::make_shared<CommandQueue>()) { renew_mixer(); }

void AudioEngine::renew_mixer() {
    if (!host_pull_enabled() || host_pull_rate() == 0) return renew_mixer(false, 0, nullptr);
    // The rate is read again: should it have been cleared in between, the mixer runs
    // at 48000 Hz.
    const uint32_t rate = host_pull_rate();
    renew_mixer(true, rate == 0 ? 48000 : rate, [](std::unique_ptr<HostPullRenderer> r) {
        host_pull_register(std::move(r));
    });
}

void AudioEngine::renew_mixer(bool enabled, uint32_t rate, const RegisterRenderer& register_renderer) {
    manager_.reset();
    {
        std::lock_guard lock(queue_->mutex);
        // The queue's rate stays 0 while there is no mixer, so a disabled engine returns below
        // with 0 in place; the real rate is stored only once the new manager exists.
        queue_->output_rate = 0;
    }
    if (!enabled || rate == 0) return;
    manager_ = std::make_unique<MixerManager>(rate);
    {
        std::lock_guard lock(queue_->mutex);
        queue_->output_rate = rate;
    }
    if (register_renderer) register_renderer(manager_->take_renderer());
}

SoundHandle AudioEngine::play(SharedSound data, bool window, uint64_t window_start, VolumeParams params,
                              double fade_in, bool looping, uint64_t start_frame, uint8_t curve_mode) {
    auto state = std::make_shared<PlaybackState>();
    state->tween_duration = fade_in;
    state->tween_elapsed = 0.0;
    // Without a fade the tween starts at its target, so the first frame already has full volume;
    // with one it rises from 0.
    state->tween_start = fade_in > 0.0 ? 0.0f : params.volume;
    state->tween_target = params.volume;
    state->volume_scale = params.scale;
    state->pan = params.pan;
    state->curve_mode = curve_mode;
    auto finished = std::make_shared<FinishedFlag>(false);
    SoundHandle handle(state, finished, queue_);
    if (!manager_ || !data) {
        finished->store(true);
        return handle;
    }
    // The resampler table is shared per ratio and fetched here, on the worker, so the
    // audio thread finds it ready.
    std::shared_ptr<const ResampleTable> table;
    // Has to match exactly the ratio that MixSound::render computes from its own dt, since a table
    // with a different ratio is rebuilt there, on the audio thread.
    const double ratio = double(data->rate) * output_dt(manager_->rate());
    if (ratio != 1.0) table = shared_resample_table(ratio);
    pending_.push_back(std::make_unique<MixSound>(std::move(data), std::move(state), finished,
                                                  window ? window_start : 0, start_frame, window, looping,
                                                  std::move(table)));
    // Index i here belongs to voice i in pending_. The engine keeps its own reference because the
    // voice itself is moved away on submission.
    pending_flags_.push_back(std::move(finished));
    return handle;
}

SoundHandle AudioEngine::play_simple(SharedSound data, bool looping, float volume, double fade_in) {
    return play(std::move(data), false, 0, {volume, 1.0f, 0.0f}, fade_in, looping, 0, 0);
}
SoundHandle AudioEngine::play_from_frame(SharedSound data, bool looping, uint64_t start_frame, uint8_t curve_mode,
                                         float volume, double fade_in) {
    return play(std::move(data), false, 0, {volume, 1.0f, 0.0f}, fade_in, looping, start_frame, curve_mode);
}
SoundHandle AudioEngine::play_window(SharedSound data, uint64_t window_start, bool looping, uint64_t start_frame,
                                     float volume, double fade_in, uint8_t curve_mode) {
    return play(std::move(data), true, window_start, {volume, 1.0f, 0.0f}, fade_in, looping, start_frame,
                curve_mode);
}
SoundHandle AudioEngine::play_with_params(SharedSound data, VolumeParams params, bool looping, uint8_t curve_mode,
                                          double fade_in) {
    params.pan = std::clamp(params.pan, -1.0f, 1.0f);
    return play(std::move(data), false, 0, params, fade_in, looping, 0, curve_mode);
}

void AudioEngine::submit_pending() {
    std::vector<CommandQueue::Entry> commands;
    {
        // The entries are swapped out so that the queue's lock is not held while the commands take
        // each state's lock.
        std::lock_guard lock(queue_->mutex);
        commands.swap(queue_->entries);
    }
    for (auto& entry : commands) {
        std::lock_guard lock(entry.state->mutex);
        entry.command.apply(*entry.state);
    }
    commands.clear();

    auto plays = std::move(pending_);
    auto flags = std::move(pending_flags_);
    pending_.clear();
    pending_flags_.clear();
    if (manager_) manager_->collect_finished();
    for (size_t i = 0; i < plays.size(); ++i) {
        // With no mixer, or when it refuses the voice, nothing would ever render the sound, so its
        // flag is set here.
        if (!manager_ || !manager_->add_sound(std::move(plays[i]))) flags[i]->store(true);
    }
}

}  // namespace ostrel::audio
