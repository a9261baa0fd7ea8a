#pragma once
// The first title's music-room data read from the title tables (docs/title-tables.md):
// each track's loop window, the stretch of the track the stream repeats (the music
// room's clock wraps by it and ends a single pass at its end), each track's credit lines
// and each track's length (the position bar's scale).

#include <array>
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

inline constexpr size_t kMusicCreditLines = 4;
// Each track's credit lines (row = track): system-message numbers, negative where the
// track has no such line.
using MusicCredits = std::vector<std::array<int32_t, kMusicCreditLines>>;
// Each track's length in samples at 48 kHz (row = track).
using MusicLengths = std::vector<uint32_t>;

// The reader of "music_credits"; an absent key gives none. Errors: "music_credits is not
// a list of 95 rows", "music_credits row … is not four 32-bit message numbers".
Result<std::optional<MusicCredits>> music_credits_from_json(const nlohmann::json& doc);
// The reader of "music_lengths"; an absent key gives none. Errors: "music_lengths is not
// a list of 95 rows", "music_lengths row … is not a 32-bit sample count".
Result<std::optional<MusicLengths>> music_lengths_from_json(const nlohmann::json& doc);

}  // namespace ostrel
