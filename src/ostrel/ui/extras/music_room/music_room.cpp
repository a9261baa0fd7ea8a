/*
 * Switches the music room to another track: the old music stops first, then the table's number for
 * that track starts and the playback state is reset around it.
 */
#include "base/error.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/music_room/music_table.hpp"

namespace ostrel::ui {

void ExtrasScreen::play_music_track(Ui& ui, game::Game& game, uint64_t track) {
    music.paused = false;
    music.timer = 0;
    game::sound_system(game).stop_bgm(0.0);
    // The track indexes the table below, so it must be 0 to 94.
    OSTREL_CHECK(track < kMusicTracks, "music track {}", track);
    game::play_bgm(game, music_tracks()[track].music, 0, music_room_volume(ui.music_volume), 0.0);
    music.playing = track;
    music.last_played = track;
    music.loop_timer = 0;
}

}  // namespace ostrel::ui
