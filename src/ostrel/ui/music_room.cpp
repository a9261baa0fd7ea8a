/*
 * Starts and stops the music room's tracks and works out the volume and fade it hands to the sound
 * system. A new track first stops whatever plays. Stopping the room forgets the playing track but
 * keeps the record of the last one played.
 */
#include "ui/music_room.hpp"

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "sound/sound_system.hpp"
#include "ui/music_table.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {
namespace {

// The room's own stop: a near-instant fade.
constexpr float kRoomStopDivisor = 199998.0f;
// Matches the scaled fade at volume 1.0: 100 / 199998 is about 0.0005.
constexpr double kRoomStopSilent = 0.0005;

}  // namespace

void stop_music_scaled(game::Game& game, float divisor, double silent_fade) {
    const sound::BgmBlock& bgm = game.sound->bgm;
    const bool plays = bgm.state != sound::BgmState::None;
    game.sound->stop_bgm(plays ? double(bgm.own_volume * 100.0f / divisor) : silent_fade);
}

// Drops everything below a hundredth: 0.537 becomes 53, then 0.53.
float music_room_volume(float level) { return float(trunc_sat<int32_t>(level * 100.0f)) / 100.0f; }

void silence_for_music_room(game::Game& game) { stop_music_scaled(game, kRoomStopDivisor, kRoomStopSilent); }

void stop_music_room(MusicRoom& room, game::Game& game) {
    room.playing.reset();
    room.paused = false;
    room.timer = 0;
    silence_for_music_room(game);
}

void Ui::play_music_track(game::Game& game, uint64_t track) {
    music.paused = false;
    music.timer = 0;
    game.sound->stop_bgm(0.0);
    OSTREL_CHECK(track < kMusicTracks, "music track {}", track);
    game.play_bgm(music_tracks()[track].music, 0, music_room_volume(music_volume), 0.0);
    music.playing = track;
    music.last_played = track;
    music.loop_timer = 0;
}

}  // namespace ostrel::ui
