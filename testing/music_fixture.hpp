#pragma once
// Music-room tables for tests and the sample games. Loop windows: the rows the first
// title is known to hold at tracks 0, 7 and 88 to 94 (the ends of 90 to 94 made up),
// every other row null. Credits: four lines on track 0, one on track 1, none elsewhere.
// Lengths: track 0 ends with its loop window, every other track lasts two minutes.
// Fixtures, never the title's real tables.

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace ostrel::testing {

// The "music_loop_windows", "music_credits" and "music_lengths" keys of the title
// tables: 95 rows each.
nlohmann::json music_fixture();

// Track 92's made-up window: from 0 to 10 s.
inline constexpr uint32_t kFixtureTrack92End = 480'000;
// Track 0's credit lines (system messages) and every track's length but track 0's.
inline constexpr std::array<int32_t, 4> kFixtureTrack0Credits{301, 302, 303, 304};
inline constexpr uint32_t kFixtureTrackLength = 120 * 48'000;

}  // namespace ostrel::testing
