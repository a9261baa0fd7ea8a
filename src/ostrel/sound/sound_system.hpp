#pragma once
// The engine's sound state: 20 numbered sound-effect channels, two alternating voice
// slots, four system-sound slots, the settings test voice, movie audio, music with its
// decoding threads and cache, and the user's volumes. Worker thread only; everything
// it starts becomes audible at the next engine frame.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "audio/bfsar.hpp"
#include "audio/engine.hpp"

namespace ostrel::sound {

using audio::SharedSound;
using audio::SoundHandle;

// Finished sounds still count as present this long (ms).
inline constexpr double kLingerMs = 49.5;
// Voices and music start no earlier than this after the request (ms), and one frame later.
inline constexpr double kStartDelayMs = 12.5;
inline constexpr int kSeChannels = 20;
// The music cache's bound beside its four tracks, for long tracks (a second of stereo
// float is 384 KB: the bound holds nearly three minutes).
inline constexpr uint64_t kMusicCacheBytes = 64ull << 20;

struct SeChannel {
    int32_t channel = 0;
    bool uses_group_gain = false;
    uint64_t group_index = 0;
    SoundHandle handle;
    bool fading = false;
    // The pan slide the game advances each tick, in thousandths: current pan, target
    // pan and the change per 1/60 s (0: no slide).
    float pan = 0, pan_target = 0, pan_rate = 0;
};

enum class SeChannelState { NotPlaying, Playing, Fading };

class VoiceSlot {
public:
    bool finished = false;
    double end_time = 0.0;
    SharedSound pending;
    double request_time = 0.0;
    uint64_t request_frame = 0;
    float volume = 0.0f;
    std::optional<SoundHandle> handle;
    bool active = false;

    void stop();
    // Active and either still sounding or finished less than the linger time ago.
    bool playing(double clock) const;
};

// What the music block plays: the whole track, its first window while the rest decodes,
// or nothing.
enum class BgmState { Whole, FirstWindow, None };

struct BgmBlock {
    BgmState state = BgmState::None;
    uint64_t request_id = 0;
    std::optional<SoundHandle> handle;
    int32_t bgm_id = 0;
    float own_volume = 0.0f;
};

// How far a music request has come: none, whole track or first window ready to start,
// or waiting for the loader.
enum class BgmRequestState { None, WholeReady, FirstWindowReady, Loading };

struct PendingBgm {
    SharedSound data;
    BgmRequestState state = BgmRequestState::None;
    uint64_t window_start = 0;
    uint64_t request_id = 0;
    double fade_in = 0.0;
    uint64_t start_frame = 0;
    double request_time = 0.0;
    uint64_t request_frame = 0;
    int32_t bgm_id = 0;
    float own_volume = 0.0f;
};

// A first window whose music was stopped with a fade: the fade plays on past the
// window's end once the whole track, still decoding, takes the window's place.
struct FadingWindow {
    uint64_t request_id = 0;
    SoundHandle handle;
};

// Stops every music decoding thread at its next packet (engine shutdown). The threads
// are background threads (base/thread.hpp).
void stop_music_decoding();

class SoundSystem {
public:
    // With an audio engine on the host pull.
    SoundSystem();
    explicit SoundSystem(audio::AudioEngine engine);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;
    // After the host pull released the engine's renderer (device-loss recovery keeps
    // the sound system): a new mixer registered with the host pull.
    void renew_output() { engine_.renew_mixer(); }

    // Frame and tick.
    void submit_frame();
    void update();
    void advance_clock(double ms) { clock_ += ms; }
    double clock() const { return clock_; }
    uint64_t frame_counter() const { return frame_counter_; }

    // Sound effects.
    void play_se(int32_t channel, const std::string& name, SharedSound data, bool looping, float volume,
                 double fade_in, float pan);
    void stop_se(int32_t channel);
    void fade_out_se(int32_t channel, float speed_argument);
    void tween_se_volume(int32_t channel, float target, float speed_argument);
    void set_se_pan(int32_t channel, int32_t pan_thousandths);
    std::optional<float> se_volume(int32_t channel) const;
    bool se_channel_present(int32_t channel) const;
    SeChannelState se_channel_playing(int32_t channel) const;
    struct LoopingSe {
        std::string name;
        int32_t channel;
        float volume;
    };
    std::vector<LoopingSe> looping_se_list() const;
    void apply_volume_settings();

    // Voices and other sounds.
    void queue_voice(SharedSound data, bool stop_both, float volume);
    bool voice_playing() const;
    void play_test_voice(SharedSound data, float volume);
    void play_system_sound(int kind, SharedSound data, float volume);
    void play_movie_audio(SharedSound data);
    void seek_movie_audio(float seconds);
    void stop_all();

    // Music.
    void play_bgm(int32_t bgm_id, uint64_t start_frame, const std::string& path, const audio::StreamSoundInfo& stream,
                  float volume, double fade_in);
    void stop_bgm(double fade);
    void set_bgm_volume(float volume, double duration);
    void poll_bgm_loader();
    void restore_bgm(BgmBlock saved, PendingBgm saved_request);
    // Keeps a whole track that arrived in the cache, emptying the cache first when it is
    // full; a track over the cache's bytes alone is not kept.
    void cache_music_track(int32_t bgm_id, const SharedSound& track);

    // Report.
    nlohmann::ordered_json state_json() const;
    std::pair<uint64_t, uint64_t> activity_counts() const;

    // Fields the game sets and reads directly.
    std::array<std::pair<bool, uint64_t>, kSeChannels> se_groups{};  // (uses group gain, group index)
    std::vector<float> group_gains;
    std::optional<float> movie_volume_override;
    float bgm_volume = 0.4f;
    float se_volume_setting = 0.4f;
    float voice_volume = 1.0f;
    bool bgm_mute = false;
    bool se_mute = false;
    std::array<int16_t, kSeChannels> channel_percents;  // recorded volume percentages
    std::array<int16_t, kSeChannels> channel_pans{};
    std::array<bool, kSeChannels> channel_flags{};
    int16_t music_word = 0;

    // State the report and tests read.
    BgmBlock bgm;
    PendingBgm pending_bgm;
    std::vector<FadingWindow> fading_windows;
    // Whole tracks by id: four at most and within kMusicCacheBytes, emptied whole.
    std::map<int32_t, SharedSound> music_cache;
    std::map<int32_t, SeChannel> se_channels;
    std::map<int32_t, double> se_end_times;
    std::map<int32_t, std::string> looping_se_names;
    std::array<VoiceSlot, 2> voice_slots;
    unsigned current_voice_slot = 0;
    std::optional<SoundHandle> test_voice;
    std::optional<SoundHandle> movie_handle;
    SharedSound movie_data;
    std::array<std::optional<SoundHandle>, 4> system_slots;
    std::array<uint64_t, 2> system_cursors{};
    uint64_t music_request_counter = 0;

private:
    float music_gain() const { return bgm_mute ? 0.0f : bgm_volume; }
    float movie_volume() const;
    void start_ready_bgm();
    void change_bgm_volume(float volume, double duration);
    void end_fading_windows();

    audio::AudioEngine engine_;
    // Both ends of the channel the decoding threads send to (sound/music_loader.hpp).
    struct MusicLoader;
    std::unique_ptr<MusicLoader> loader_;
    double clock_ = 0.0;
    uint64_t frame_counter_ = 0;
};

}  // namespace ostrel::sound
