// The sound part of the engine-state document and the activity counts.

#include <nlohmann/json.hpp>

#include "sound/sound_system.hpp"

namespace ostrel::sound {

nlohmann::ordered_json SoundSystem::state_json() const {
    nlohmann::ordered_json j;
    // Both branches are wrapped as JSON because the conditional needs one common type, and a plain
    // null and an integer have none.
    j["bgmId"] = bgm.state == BgmState::None ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(bgm.bgm_id);
    j["bgmPlaying"] = bgm.state != BgmState::None && bgm.handle.has_value();
    j["bgmWord"] = music_word;
    j["bgmCacheCount"] = music_cache.size();
    auto channels = nlohmann::ordered_json::array();
    // A finished effect stays listed until update() drops it after the linger time. The map gives
    // the channels in ascending order.
    for (const auto& [channel, entry] : se_channels) channels.push_back(channel);
    j["seActiveChannels"] = std::move(channels);
    auto loops = nlohmann::ordered_json::array();
    for (const auto& [channel, name] : looping_se_names) loops.push_back(channel);
    j["seLoopChannels"] = std::move(loops);
    // A voice that is queued but not yet started already reports true, since playing() tests the
    // active flag and not the handle.
    j["voicesPlaying"] = {voice_slots[0].playing(clock_), voice_slots[1].playing(clock_)};
    j["curVoice"] = current_voice_slot;
    j["movieAudioPlaying"] = movie_handle.has_value();
    nlohmann::ordered_json volumes;
    volumes["bgm"] = double(bgm_volume);
    volumes["se"] = double(se_volume_setting);
    volumes["voice"] = double(voice_volume);
    volumes["bgmMute"] = bgm_mute;
    volumes["seMute"] = se_mute;
    j["volumes"] = std::move(volumes);
    return j;
}

std::pair<uint64_t, uint64_t> SoundSystem::activity_counts() const {
    uint64_t system = 0;
    // A slot counts while it holds a handle, whether or not its sound has ended.
    for (const auto& s : system_slots) system += s.has_value();
    const bool music = bgm.state == BgmState::Whole || bgm.state == BgmState::FirstWindow;
    // Cached tracks count as active but not as audible, and so does music that has no handle.
    uint64_t active = se_channels.size() + (music ? 1 : 0) + system + music_cache.size() + (movie_handle ? 1 : 0);
    uint64_t audible = se_channels.size() + (music && bgm.handle ? 1 : 0) + system + (movie_handle ? 1 : 0);
    for (const VoiceSlot& slot : voice_slots) {
        // The active flag outlives the sound: a voice that ended 60 ms ago still adds 1 to active,
        // but 0 to audible, until its slot is stopped or reused.
        active += (slot.active || slot.pending || slot.handle) ? 1 : 0;
        audible += slot.playing(clock_) ? 1 : 0;
    }
    return {active, audible};
}

}  // namespace ostrel::sound
