// Sound effects, voices, system sounds, the test voice, movie audio and volumes.

#include "sound/sound_system.hpp"

#include <cmath>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "sound/music_loader.hpp"

namespace ostrel::sound {

// Dropping the pending sound matters as much as stopping the handle: otherwise the next update()
// could still start a voice that was stopped while it waited.
void VoiceSlot::stop() {
    pending.reset();
    if (handle) handle->stop(0.0);
    handle.reset();
    active = false;
    finished = false;
}

// A voice that ended at clock 1000 still plays by this test at 1049 and no longer at 1049.5. The
// end time counts only once finished is set.
bool VoiceSlot::playing(double clock) const { return active && (!finished || clock - end_time < kLingerMs); }

SoundSystem::SoundSystem() : SoundSystem(audio::AudioEngine()) {}

SoundSystem::SoundSystem(audio::AudioEngine engine) : engine_(std::move(engine)) {
    // The header gives this array no initial value, so the full 100 percent is set here, before
    // looping_se_list() can read it.
    channel_percents.fill(100);
    auto [tx, rx] = make_channel<BgmLoadMessage>(0);
    loader_ = std::make_unique<MusicLoader>(std::move(tx), std::move(rx));
}

// Defined here because MusicLoader is complete in this source only; the unique_ptr in the header
// could not delete the forward-declared type.
SoundSystem::~SoundSystem() = default;

// The counter moves after the submit, so a voice queued between two submits sees a higher number
// only once a frame has gone out.
void SoundSystem::submit_frame() {
    engine_.submit_pending();
    ++frame_counter_;
}

// Starts waiting sounds first, then notes which ones ended, then drops effects past the linger
// time. Ends are noticed here only, so an end time is the clock of the update that saw it, not the
// exact moment.
void SoundSystem::update() {
    start_ready_bgm();
    for (VoiceSlot& slot : voice_slots) {
        // Both conditions must hold: a voice queued at clock 100 in frame 7 starts at clock 112.5
        // or later, and only once the counter has reached 8.
        if (slot.pending && clock_ - slot.request_time >= kStartDelayMs && slot.request_frame < frame_counter_) {
            SharedSound data = std::move(slot.pending);
            // The finish test below reads pending, so it is emptied explicitly and not left to the
            // state after the move.
            slot.pending.reset();
            slot.handle = engine_.play_simple(std::move(data), false, slot.volume, 0.0);
        }
        // A slot with neither a waiting sound nor a handle also counts as finished, so a voice
        // queued with no data does not block voice_playing() for good.
        if (slot.active && !slot.finished && !slot.pending && (!slot.handle || slot.handle->is_finished())) {
            slot.finished = true;
            slot.end_time = clock_;
        }
    }
    // The end time is stored once. Renewing it on each update would keep pushing the linger time
    // on, and the channel would never be dropped.
    for (auto& [channel, entry] : se_channels)
        if (entry.handle.is_finished() && !se_end_times.contains(channel)) se_end_times[channel] = clock_;
    for (auto it = se_end_times.begin(); it != se_end_times.end();) {
        if (clock_ - it->second >= kLingerMs) {
            se_channels.erase(it->first);
            it = se_end_times.erase(it);
        } else {
            ++it;
        }
    }
}

void SoundSystem::play_se(int32_t channel, const std::string& name, SharedSound data, bool looping, float volume,
                          double fade_in, float pan) {
    bool uses_group = false;
    uint64_t group = 0;
    // Channels outside 0 to 19 have no group entry; they still play, on the user's effect volume.
    if (channel >= 0 && channel < kSeChannels) std::tie(uses_group, group) = se_groups[size_t(channel)];

    if (auto it = se_channels.find(channel); it != se_channels.end()) {
        it->second.handle.stop(0.0);
        se_channels.erase(it);
    }
    // A leftover end time of the previous sound would make update() erase the new one as long
    // finished.
    se_end_times.erase(channel);
    if (looping)
        looping_se_names[channel] = name;
    else
        looping_se_names.erase(channel);

    // A sound with a fade-in does not use its group's gain. The outcome is stored in the channel,
    // so apply_volume_settings() later picks the same kind of scale.
    const bool group_applies = uses_group && fade_in <= 0.0;
    audio::VolumeParams params;
    // Written as a comparison so that NaN becomes 0 along with negative volumes.
    params.volume = volume > 0.0f ? volume : 0.0f;
    if (group_applies)
        params.scale = group < group_gains.size() ? group_gains[group] : 0.0f;
    else
        params.scale = se_mute ? 0.0f : se_volume_setting;
    params.pan = pan;
    const uint8_t curve = group_applies ? 0 : 1;
    SoundHandle handle = engine_.play_with_params(std::move(data), params, looping, curve, fade_in);
    se_channels.insert_or_assign(channel, SeChannel{channel, group_applies, group, std::move(handle), false});
}

// Any negative channel stops them all, as stop_all() does with -1. The three maps are cleared
// together because they share the channel as key.
void SoundSystem::stop_se(int32_t channel) {
    if (channel < 0) {
        for (auto& [c, entry] : se_channels) entry.handle.stop(0.0);
        se_channels.clear();
        se_end_times.clear();
        looping_se_names.clear();
        return;
    }
    if (auto it = se_channels.find(channel); it != se_channels.end()) {
        it->second.handle.stop(0.0);
        se_channels.erase(it);
    }
    se_end_times.erase(channel);
    looping_se_names.erase(channel);
}

// Compares the clock itself, so the answer turns false on time even if update() has not yet
// removed the channel.
bool SoundSystem::se_channel_present(int32_t channel) const {
    if (!se_channels.contains(channel)) return false;
    auto end = se_end_times.find(channel);
    return end == se_end_times.end() || clock_ - end->second < kLingerMs;
}

SeChannelState SoundSystem::se_channel_playing(int32_t channel) const {
    auto it = se_channels.find(channel);
    if (it == se_channels.end() || !se_channel_present(channel)) return SeChannelState::NotPlaying;
    // A fade that has reached zero volume counts as not playing, although its entry is still in
    // the map.
    if (it->second.fading)
        return it->second.handle.current_volume() > 0.0f ? SeChannelState::Fading : SeChannelState::NotPlaying;
    return SeChannelState::Playing;
}

void SoundSystem::fade_out_se(int32_t channel, float speed_argument) {
    // The test also guarantees an entry, so at() below cannot throw.
    if (se_channel_playing(channel) == SeChannelState::NotPlaying) return;
    SeChannel& entry = se_channels.at(channel);
    entry.fading = true;
    // An argument of 0.5 gives speed 0.3; zero or less gives 0.12, the same as an argument of 0.2.
    entry.handle.fade_out_at_speed(speed_argument > 0.0f ? 0.6f * speed_argument : 0.12f);
}

void SoundSystem::tween_se_volume(int32_t channel, float target, float speed_argument) {
    if (se_channel_playing(channel) == SeChannelState::NotPlaying) return;
    const float a = std::abs(speed_argument);
    // The sign is ignored: -0.5 gives 0.3. Zero gives the default 0.12, and from 1666.7 up, where
    // the product would reach about 1000, speed 0 is passed instead.
    const float speed = a >= 1666.7f ? 0.0f : (speed_argument != 0.0f ? 0.6f * a : 0.12f);
    se_channels.at(channel).handle.tween_volume_at_speed(target, speed);
}

void SoundSystem::set_se_pan(int32_t channel, int32_t pan_thousandths) {
    // A fading channel is refused too, unlike in the volume calls.
    if (se_channel_playing(channel) != SeChannelState::Playing) return;
    se_channels.at(channel).handle.set_pan(float(pan_thousandths) * 0.001f);
}

std::optional<float> SoundSystem::se_volume(int32_t channel) const {
    if (se_channel_playing(channel) == SeChannelState::NotPlaying) return std::nullopt;
    return se_channels.at(channel).handle.current_volume();
}

std::vector<SoundSystem::LoopingSe> SoundSystem::looping_se_list() const {
    std::vector<LoopingSe> out;
    for (const auto& [channel, name] : looping_se_names) {
        // This is the recorded percentage, not the handle's current volume: 80 gives 0.8. Channels
        // outside the array report 1.
        float volume = channel >= 0 && channel < kSeChannels ? float(channel_percents[size_t(channel)]) / 100.0f : 1.0f;
        out.push_back({name, channel, volume});
    }
    return out;
}

// Reaches music and effects that already run. Voices are left alone, since their volume is fixed
// when they are queued.
void SoundSystem::apply_volume_settings() {
    if (bgm.handle) bgm.handle->set_volume(bgm.own_volume * music_gain(), 0.1);
    for (auto& [channel, entry] : se_channels) {
        float scale;
        if (entry.uses_group_gain)
            scale = entry.group_index < group_gains.size() ? group_gains[entry.group_index] : 0.0f;
        else
            scale = se_mute ? 0.0f : se_volume_setting;
        entry.handle.set_volume_scale(scale);
    }
}

void SoundSystem::queue_voice(SharedSound data, bool stop_both, float volume) {
    if (stop_both)
        for (VoiceSlot& slot : voice_slots) slot.stop();
    // The index flips between 0 and 1, so without stop_both the previous voice plays on in the
    // other slot while the new one waits.
    current_voice_slot ^= 1u;
    VoiceSlot& slot = voice_slots[current_voice_slot];
    slot.stop();
    slot.active = true;
    slot.pending = std::move(data);
    slot.request_time = clock_;
    slot.request_frame = frame_counter_;
    slot.volume = volume * voice_volume;
}

bool SoundSystem::voice_playing() const { return voice_slots[current_voice_slot].playing(clock_); }

void SoundSystem::play_test_voice(SharedSound data, float volume) {
    if (test_voice) test_voice->stop(0.0);
    test_voice.reset();
    test_voice = engine_.play_simple(std::move(data), false, volume * voice_volume, 0.0);
}

void SoundSystem::play_system_sound(int kind, SharedSound data, float volume) {
    OSTREL_CHECK(kind == 0 || kind == 1, "system sound kind {} out of range", kind);
    // Each kind has its own cursor over the same four slots. It runs 0, 1, 2, 3, 0, so the fifth
    // sound of a kind takes the slot of its first.
    uint64_t& cursor = system_cursors[size_t(kind)];
    const size_t slot = size_t(cursor);
    cursor = (cursor + 1) % system_slots.size();
    if (system_slots[slot]) system_slots[slot]->stop(0.0);
    system_slots[slot] = engine_.play_simple(std::move(data), false, volume, 0.0);
}

float SoundSystem::movie_volume() const {
    // The override wins over the mute flag as well as over the music volume.
    if (movie_volume_override) return *movie_volume_override;
    return bgm_mute ? 0.0f : bgm_volume;
}

void SoundSystem::play_movie_audio(SharedSound data) {
    movie_data.reset();
    if (movie_handle) movie_handle->stop(0.1);
    movie_handle.reset();
    movie_handle = engine_.play_simple(data, false, movie_volume(), 0.0);
    // Kept for seek_movie_audio(), which restarts from it. The move comes last because the play
    // call above still needs the data.
    movie_data = std::move(data);
}

void SoundSystem::seek_movie_audio(float seconds) {
    if (!movie_data) return;
    if (movie_handle) movie_handle->stop(0.0);
    movie_handle.reset();
    const uint64_t frame = trunc_sat<uint64_t>(double(movie_data->rate) * double(seconds));
    // A seek past the end leaves the movie silent but keeps its data, so a later seek back can
    // start it again. At rate 48000, 2.5 seconds is frame 120000.
    if (frame >= movie_data->frames.size()) return;
    movie_handle = engine_.play_from_frame(movie_data, false, frame, 0, movie_volume(), 0.0);
}

void SoundSystem::stop_all() {
    stop_bgm(0.0);
    stop_se(-1);
    for (VoiceSlot& slot : voice_slots) slot.stop();
    // Without the data, seek_movie_audio() does nothing until the next play_movie_audio().
    movie_data.reset();
    if (movie_handle) movie_handle->stop(0.1);
}

}  // namespace ostrel::sound
