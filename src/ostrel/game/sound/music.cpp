// The music commands MPLY, MFAD, MSTP and MVOL, and starting a music track of the sound
// archive. The first title keeps the music volume as a percentage, the second title on
// a 0..255 scale; both hand the sound system factors (1.0 full) and fades in seconds.

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/text_helpers.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// Carries out the script's music commands and turns music ids into archive streams for the sound
// system. While audio is held, a command edits held_audio and leaves the sound system's playback
// alone; replay_held_audio later feeds the result to play_bgm. Otherwise the command works out its
// fades from the current volume and calls the sound system. MPLY and MVOL also record their volume
// in music_word, held or not, and the second title's next MVOL takes that as its starting point.
constexpr std::string_view kMusicLog = "ostrel::game";
using vm::command_code;
using vm::CommandArgs;

constexpr uint32_t kMusicArgTime = 1;
constexpr uint32_t kArgFadeOut = 11;
constexpr uint32_t kMusicArgVolume = 17;
constexpr uint32_t kArgStart = 69;
// The highest music id the heard-music record keeps, per title.
constexpr int32_t kHighestHeardFirst = 1047;
constexpr int32_t kHighestHeardSecond = 519;
// MSTP fades a full-volume track over 100 / this seconds (the float just below 250).
constexpr float kStopDivisor = 249.99998f;
// Equals the fade of a full-volume track, 100 / 250 = 0.4 seconds.
constexpr double kStopWithoutMusic = 0.4;
// Volume units per second of the first title's cross-fade.
constexpr double kCrossFadeRate = 1666.7;

// The music playing or starting (its id and own volume).
std::optional<std::pair<int32_t, float>> music_current_music(const sound::SoundSystem& s) {
    if (s.bgm.state == sound::BgmState::None) return std::nullopt;
    return std::pair{s.bgm.bgm_id, s.bgm.own_volume};
}
std::optional<std::pair<int32_t, float>> pending_music(const sound::SoundSystem& s) {
    if (s.pending_bgm.state == sound::BgmRequestState::None) return std::nullopt;
    return std::pair{s.pending_bgm.bgm_id, s.pending_bgm.own_volume};
}

// True when `id` already plays, or is loading with nothing else playing.
bool already_playing(const sound::SoundSystem& s, int32_t id) {
    // A playing track decides alone: with 5 playing and 7 requested, id 7 gives false and MPLY
    // goes on to start it.
    if (const auto current = music_current_music(s)) return current->first == id;
    const auto pending = pending_music(s);
    return pending && pending->first == id;
}

}  // namespace

bool Game::run_music_command(const vm::ScriptCommand& cmd) {
    sound::SoundSystem& s = *sound;
    // Read once, before any branch changes held_audio.state.
    const bool live = held_audio.live();
    const bool second = second_title();
    switch (cmd.code) {
    case command_code("MPLY"): {
        const int32_t id = CommandArgs::int_or(cmd, 0, 0);
        const int32_t percent = CommandArgs::named_int(cmd, kMusicArgVolume).value_or(100);
        const int32_t time = CommandArgs::named_int(cmd, kMusicArgTime).value_or(0);
        const int32_t fade_out_arg = CommandArgs::named_int(cmd, kArgFadeOut).value_or(0);
        const uint64_t start = uint64_t(std::max(CommandArgs::named_int(cmd, kArgStart).value_or(0), 0));
        // Marked before the held check, so music met during fast-forward counts as heard too. An
        // id above the limit is not recorded but can still play.
        if (id >= 0 && id <= (second ? kHighestHeardSecond : kHighestHeardFirst))
            bitset_test_and_set(heard_bits, uint64_t(id));
        // Only negative ids end here; id 0 goes on to play_bgm, which treats it as a stop. When
        // held, the old id and volume may stay behind, as the replay reads them only for
        // HeldWithMusic.
        if (id < 0) {
            if (live)
                s.stop_bgm(0.0);
            else
                held_audio.state = AudioState::HeldWithoutMusic;
            return true;
        }
        // Integer division truncates: 50 percent gives k = 127, so the second title plays at 127 /
        // 255, about 0.498, and the first at 0.5. The 64-bit product cannot overflow.
        const int64_t k = int64_t(percent) * 255 / 100;
        const float volume = second ? float(k) / 255.0f : float(percent) / 100.0f;
        s.music_word = int16_t(std::clamp<int64_t>(second ? k : percent, INT16_MIN, INT16_MAX));
        if (!live) {
            held_audio.state = AudioState::HeldWithMusic;
            held_audio.music_id = id;
            held_audio.music_volume = volume;
            return true;
        }
        // Repeating MPLY for the same track neither restarts it nor applies the new volume and
        // fade.
        if (already_playing(s, id)) return true;
        // In milliseconds. It is used only when time is nonzero, so it is never 0 in the divisions
        // below.
        const double t_out = fade_out_arg != 0 ? fade_out_arg : time;
        if (time == 0) {
            play_bgm(id, start, volume, 0.0);
        } else if (!second) {
            const double v = music_current_music(s) ? music_current_music(s)->second : 1.0;
            // The fade-out shrinks with the volume: at 1.0 and 1000 ms it lasts about 1 second, at
            // 0.5 about half a second.
            s.stop_bgm((100.0 * v) / ((kCrossFadeRate / t_out) * 60.0));
            play_bgm(id, start, volume, double(time) * double(volume) / 1000.0);
        } else {
            const auto current = music_current_music(s);
            const auto pending = pending_music(s);
            const double vc = current ? current->second : (pending ? pending->second : 0.0);
            const double a = vc * 100.0 * 1000.0 / 60.0;
            // Without any music there is nothing to fade: the stop only drops a load.
            s.stop_bgm(a > 0 ? (current ? vc * 100.0 : 100.0) / (a / t_out * 60.0) : 0.0);
            // Converting back truncates again, so 50 percent becomes k = 127 and then p = 49, a
            // volume of 0.49.
            const int64_t p = k * 100 / 255;
            // Full volume gives p = 100 and k = 255, so a time of 2550 fades in over 1 second. The
            // k test guards the division.
            const double fade_in = percent > 0 && k > 0 ? double(time) * double(p) / (double(k) * 1000.0) : 0.0;
            play_bgm(id, start, float(p) / 100.0f, fade_in);
        }
        return true;
    }
    case command_code("MFAD"): {
        if (!live) {
            held_audio.state = AudioState::HeldWithoutMusic;
            return true;
        }
        const auto time = CommandArgs::named_int(cmd, kMusicArgTime);
        // Without a time the music is cut at once; a negative time counts as 0, and 2500 means 2.5
        // seconds.
        s.stop_bgm(time ? double(std::max(*time, 0)) / 1000.0 : 0.0);
        return true;
    }
    case command_code("MSTP"):
        if (!live) {
            held_audio.state = AudioState::HeldWithoutMusic;
        } else if (const auto current = music_current_music(s)) {
            // The fade is proportional to the volume: 0.4 seconds at 1.0, 0.2 at 0.5.
            s.stop_bgm(double(current->second * 100.0f / kStopDivisor));
        } else {
            s.stop_bgm(kStopWithoutMusic);
        }
        return true;
    case command_code("MVOL"): {
        const auto time_arg = CommandArgs::named_int(cmd, kMusicArgTime);
        const int32_t time = !time_arg || *time_arg < 2 ? 1 : *time_arg;
        // A missing volume means silence here, whereas MPLY takes it as 100.
        const int32_t v = CommandArgs::named_int(cmd, kMusicArgVolume).value_or(0);
        float volume = 0;
        double fade = 0;
        int64_t recorded = 0;
        if (!second) {
            volume = float(v) / 100.0f;
            fade = double(time) / 1000.0;
            recorded = v;
        } else {
            const int64_t k = int64_t(v) * 255 / 100;
            const int64_t old = s.music_word;
            volume = float(k) * 100.0f / 255.0f / 100.0f;
            // The size of the step cancels out: any change with time 2550 takes 2550 * 100 /
            // 255000 = 1 second. Equal values must skip this, as it would divide zero by zero.
            if (k != old)
                fade = double(time) * std::abs(double(k) * 100.0 / 255.0 - double(old) * 100.0 / 255.0) /
                       (double(std::abs(k - old)) * 1000.0);
            recorded = k;
        }
        // Held music takes the new volume without a fade. When held without music, neither branch
        // runs and only music_word changes.
        if (held_audio.state == AudioState::HeldWithMusic)
            held_audio.music_volume = volume;
        else if (live)
            s.set_bgm_volume(volume, fade);
        // Written last because the fade above needs the old value.
        s.music_word = int16_t(std::clamp<int64_t>(recorded, INT16_MIN, INT16_MAX));
        return true;
    }
    default:
        return false;
    }
}

// Does not look at held_audio, so callers must decide beforehand whether playing is allowed. A
// failed lookup is logged and starts nothing, but a stop the caller has already issued stands.
void Game::play_bgm(int32_t id, uint64_t start, float volume, double fade) {
    if (id < 1) {
        sound->stop_bgm(fade);
        return;
    }
    auto target = [&]() -> Result<std::pair<std::string, audio::StreamSoundInfo>> {
        if (!assets->sound_archive) return fail(Error("no sound archive"));
        // Ids count from 1 and archive entries from 0, so id 1 is entry 0; the check above keeps
        // the subtraction from wrapping.
        audio::StreamSoundInfo info = TRY(assets->sound_archive->stream_sound_info(uint64_t(id) - 1));
        std::string path = TRY(assets->resolve_data_path(info.path));
        return std::pair{std::move(path), std::move(info)};
    }();
    if (!target) {
        LOG_WARN(kMusicLog, "MPLY {}: {}", id, target.error());
        return;
    }
    sound->play_bgm(id, start, target->first, target->second, volume, fade);
}

}  // namespace ostrel::game
