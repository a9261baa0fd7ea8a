/*
 * Every stop here ends in `stop_music_scaled`, which turns the playing volume into a fade length;
 * the music room clears its own playback record first.
 */
#include "ui/core/music_stop.hpp"

#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

// The room's own stop: a near-instant fade.
constexpr float kRoomStopDivisor = 199998.0f;
constexpr double kRoomStopSilent = 0.0005;

}  // namespace

void stop_music_scaled(game::Game& game, float divisor, double silent_fade) {
    const sound::BgmBlock& bgm = game::sound_system(game).bgm;
    const bool plays = bgm.state != sound::BgmState::None;
    // Louder music fades longer: at volume 0.5 a divisor of 90 gives about 0.56 seconds.
    game::sound_system(game).stop_bgm(plays ? double(bgm.own_volume * 100.0f / divisor) : silent_fade);
}

// Truncated, not rounded: 0.999 becomes 0.99.
float music_room_volume(float level) { return float(trunc_sat<int32_t>(level * 100.0f)) / 100.0f; }

void silence_for_music_room(game::Game& game) { stop_music_scaled(game, kRoomStopDivisor, kRoomStopSilent); }

void stop_music_room(MusicRoom& room, game::Game& game) {
    room.playing.reset();
    room.paused = false;
    room.timer = 0;
    silence_for_music_room(game);
}

}  // namespace ostrel::ui
