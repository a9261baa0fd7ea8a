#pragma once
// The first title's music-room data read from the title tables (docs/title-tables.md):
// each track's loop window, the stretch of the track the stream repeats. The music
// room's clock wraps by it and ends a single pass at its end.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

inline constexpr size_t kMusicLoopWindowRows = 95;
inline constexpr float kMusicSampleRate = 48000.0f;

// A track's loop window in sample positions at 48 kHz; `end` is above `start`.
struct MusicLoopWindow {
    uint32_t start = 0;
    uint32_t end = 0;
    bool operator==(const MusicLoopWindow&) const = default;
};

// One entry per track from 0; none where the file gives no window (`null`), and for the
// tracks past the list.
using MusicLoopWindows = std::vector<std::optional<MusicLoopWindow>>;

// The reader of "music_loop_windows"; an absent key gives none. Errors:
// "music_loop_windows is not a list", "music_loop_windows has more than 95 rows",
// "music_loop_windows row … is not null or a [start, end] pair of 32-bit sample
// positions", "music_loop_windows row … is not a loop window: its end … is not above its
// start …".
Result<std::optional<MusicLoopWindows>> music_loop_windows_from_json(const nlohmann::json& doc);

}  // namespace ostrel
