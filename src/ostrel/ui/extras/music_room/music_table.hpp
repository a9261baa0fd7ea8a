#pragma once
// The music room's 95 tracks: each track's music number, the system message that names
// it, and the other music numbers whose hearing makes it playable.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

struct MusicTrack {
    int32_t music = 0;    // the number played
    int32_t message = 0;  // system message of its title
    std::array<int32_t, 4> alternatives{-1, -1, -1, -1};
};

inline constexpr size_t kMusicTracks = 95;

const std::array<MusicTrack, kMusicTracks>& music_tracks();

// One byte per track, 1 when the game has heard the track (or one of its stand-ins) or
// the track's own unlock bit is set.
std::vector<uint8_t> music_availability(const game::Game& game);

// The first position after `start`, stepping by `step` and wrapping within `count`,
// whose byte in `flags` is non-zero; none with fewer than two positions or none found.
std::optional<uint64_t> next_available_item(int32_t count, std::span<const uint8_t> flags, uint64_t start,
                                            int32_t step);

}  // namespace ostrel::ui
