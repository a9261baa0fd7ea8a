#pragma once
// Music-room loop windows for tests and the sample games: the rows the first title is
// known to hold at tracks 0, 7 and 88 to 94 (the ends of 90 to 94 made up), every other
// row null. Fixtures, never the title's real table.

#include <cstdint>

#include <nlohmann/json.hpp>

namespace ostrel::testing {

// The "music_loop_windows" key of the title tables: 95 rows.
nlohmann::json music_fixture();

// Track 92's made-up window: from 0 to 10 s.
inline constexpr uint32_t kFixtureTrack92End = 480'000;

}  // namespace ostrel::testing
