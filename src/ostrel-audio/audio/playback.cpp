/*
 * Turns calls on a sound handle into commands and applies them to the sound's playback values.
 * Each setter fills a PlaybackCommand and appends it, with a shared reference to the state, to a
 * queue under the queue's mutex; nothing changes until apply runs on that state. Volume is one
 * linear tween, so a new fade starts from the value the previous one had reached.
 */
#include "audio/playback.hpp"

#include "audio/mix_sound.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel::audio {

// A zero duration counts as over, so the division below never sees it. From 1.0 to 0.0 over 2.0,
// an elapsed 0.5 gives 0.75.
float PlaybackParams::current_volume() const {
    if (tween_over()) return tween_target;
    return tween_start + (tween_target - tween_start) * float(tween_elapsed / tween_duration);
}

void PlaybackCommand::apply(PlaybackState& s) {
    switch (kind) {
        case Kind::SetPaused: s.paused = flag; break;
        case Kind::SetVolume: {
            // Read before the tween fields change, since it is computed from them.
            float current = s.current_volume();
            s.tween_start = current;
            s.tween_target = value;
            s.tween_duration = duration;
            s.tween_elapsed = 0.0;
            break;
        }
        case Kind::ReplaceData:
            // Moved out of the command, so a command delivers its data only once; a replacement
            // still pending is overwritten.
            s.replacement = std::move(data);
            s.replacement_table = std::move(table);
            break;
        case Kind::Stop:
            if (duration <= 0.0) {
                s.stopped = true;
            } else {
                s.tween_start = s.current_volume();
                s.tween_target = 0.0f;
                s.tween_duration = duration;
                s.tween_elapsed = 0.0;
                s.stop_after_fade = true;
            }
            break;
        case Kind::TweenVolumeAtSpeed: {
            float current = s.current_volume();
            s.tween_start = current;
            // The distance sets the duration: from 0.2 to 1.0 at speed 0.4 takes 2.0. A speed of
            // zero or less jumps straight to the target.
            s.tween_duration = speed > 0.0f ? double(std::abs(value - current) / speed) : 0.0;
            s.tween_elapsed = 0.0;
            s.tween_target = value;
            break;
        }
        case Kind::SetPan: s.pan = std::clamp(value, -1.0f, 1.0f); break;
        case Kind::FadeOutAtSpeed: {
            float current = s.current_volume();
            s.tween_start = current;
            s.tween_duration = speed > 0.0f ? double(std::abs(current) / speed) : 0.0;
            s.tween_elapsed = 0.0;
            s.tween_target = 0.0f;
            // Marks the fade as one that ends the sound, unlike a plain tween to zero.
            s.stop_after_fade = true;
            break;
        }
        case Kind::SetVolumeScale: s.volume_scale = value; break;
    }
}

void SoundHandle::queue(PlaybackCommand command) {
    std::lock_guard lock(queue_->mutex);
    queue_->entries.push_back({state_, std::move(command)});
}

namespace {
PlaybackCommand command(PlaybackCommand::Kind kind) {
    PlaybackCommand c;
    c.kind = kind;
    return c;
}
}  // namespace

void SoundHandle::set_paused(bool paused) {
    auto c = command(PlaybackCommand::Kind::SetPaused);
    c.flag = paused;
    queue(std::move(c));
}
void SoundHandle::set_volume(float volume, double duration) {
    auto c = command(PlaybackCommand::Kind::SetVolume);
    c.duration = duration;
    c.value = volume;
    queue(std::move(c));
}
void SoundHandle::replace_data(SharedSound data) {
    auto c = command(PlaybackCommand::Kind::ReplaceData);
    uint32_t rate;
    {
        // Held only for the copy: queue() locks this same non-recursive mutex below, and building
        // a table would keep other users of the queue waiting.
        std::lock_guard lock(queue_->mutex);
        rate = queue_->output_rate;
    }
    if (data && rate != 0) {
        double ratio = double(data->rate) * output_dt(rate);
        // Source frames per output frame, so 44100 Hz data at 48000 Hz gives about 0.919. The
        // table stays null at a ratio of exactly 1.
        if (ratio != 1.0) c.table = shared_resample_table(ratio);
    }
    c.data = std::move(data);
    queue(std::move(c));
}
void SoundHandle::stop(double fade_duration) {
    auto c = command(PlaybackCommand::Kind::Stop);
    c.duration = fade_duration;
    queue(std::move(c));
}
void SoundHandle::tween_volume_at_speed(float target, float speed) {
    auto c = command(PlaybackCommand::Kind::TweenVolumeAtSpeed);
    c.value = target;
    c.speed = speed;
    queue(std::move(c));
}
void SoundHandle::set_pan(float pan) {
    auto c = command(PlaybackCommand::Kind::SetPan);
    c.value = pan;
    queue(std::move(c));
}
void SoundHandle::fade_out_at_speed(float speed) {
    auto c = command(PlaybackCommand::Kind::FadeOutAtSpeed);
    c.speed = speed;
    queue(std::move(c));
}
void SoundHandle::set_volume_scale(float scale) {
    auto c = command(PlaybackCommand::Kind::SetVolumeScale);
    c.value = scale;
    queue(std::move(c));
}

// Locks the state, not the queue, so a volume command still waiting there does not show yet. The
// volume scale is not included.
float SoundHandle::current_volume() const {
    std::lock_guard lock(state_->mutex);
    return state_->current_volume();
}

}  // namespace ostrel::audio
