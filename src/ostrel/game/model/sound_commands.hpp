#pragma once
// Sound-effect commands that wait for their delay, the music and loops held while
// fast-forwarding, and the script-unit conversions the sound commands share.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ostrel::game {

// Sound-effect channels 0..19.
inline constexpr int32_t kSoundEffectChannels = 20;

enum class SeCommandKind : uint8_t { Play = 1, FadeOut = 2, Volume = 3, Compound = 4 };

// A delayed sound-effect command. Absent values are -1 (0 for the option bit plus one).
struct PendingSeCommand {
    std::optional<std::string> name;
    int32_t channel = 0;             // 0..19
    int32_t time = -1;               // milliseconds
    int32_t option_bit_plus_one = 0;
    int16_t delay_frames = 0;        // 1/60 s
    int16_t pan = -1;                // script scale 0..128
    int16_t target_pan = -1;         // script scale
    uint8_t loop = 0;
    SeCommandKind kind = SeCommandKind::Play;
    int8_t volume = -1;              // percent
    int8_t target_volume = -1;       // percent
    float remaining_ms = 0;
    bool first_tick = true;          // the tick it was queued in counts one frame less
};

// The audio state: Live, or held while fast-forwarding with or without music.
enum class AudioState : uint32_t { HeldWithoutMusic = 0, HeldWithMusic = 1, Live = 2 };

struct HeldLoop {
    std::string name;
    float volume = 0;
};

// Music and looping sound effects taken away by fast-forwarding, played again when it
// ends. Live when nothing is held.
struct HeldAudio {
    AudioState state = AudioState::Live;
    int32_t music_id = 0;
    float music_volume = 0;
    std::map<int32_t, HeldLoop> loops;  // by channel

    bool live() const { return state == AudioState::Live; }
};

// A pan on the script scale (0 left, 64 centre, 128 right) in thousandths.
constexpr int32_t script_pan_thousandths(int32_t p) { return int32_t((int64_t(p) * 1000 - 64000) / 64); }
// The same limited to -1000..1000.
constexpr int32_t clamped_script_pan(int32_t p) {
    const int32_t t = script_pan_thousandths(p);
    return t < -1000 ? -1000 : (t > 1000 ? 1000 : t);
}
// A channel argument reduced to 0..19 keeping its sign; negative means all channels.
constexpr int32_t reduce_se_channel(int32_t c) { return c % kSoundEffectChannels; }
// 1/60 s frames of a delay argument in milliseconds.
constexpr int32_t se_delay_frames(int32_t d) {
    return (d >= -32 && d <= 0) ? 1 : int32_t((3 * int64_t(d) + 49) / 50);
}

}  // namespace ostrel::game
