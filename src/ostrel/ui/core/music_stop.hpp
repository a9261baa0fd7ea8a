#pragma once
// Stopping the music from the screens: with a fade scaled by the volume that plays,
// and the music room's playback with it.

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

struct MusicRoom;

// The room's volume slider level (0..1) as the music plays it: in whole percent.
float music_room_volume(float level);
// Stops the music with a fade of (playing volume × 100 / divisor) seconds, or of
// `silent_fade` when no music plays.
void stop_music_scaled(game::Game& game, float divisor, double silent_fade);
// The music stops at once, as the music room starts silent.
void silence_for_music_room(game::Game& game);
// The music room falls silent: playing and paused cleared, the clock at 0, the music
// faded out at once.
void stop_music_room(MusicRoom& room, game::Game& game);

}  // namespace ostrel::ui
