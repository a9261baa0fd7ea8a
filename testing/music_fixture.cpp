/*
 * Builds the three 95-row music tables as JSON, filling each with a default row and then
 * overwriting the tracks that differ.
 */
#include "testing/music_fixture.hpp"

namespace ostrel::testing {

nlohmann::json music_fixture() {
    nlohmann::json rows(95, nullptr);
    rows[0] = {1'340'383, 10'315'267};
    rows[7] = {0, 7'328'754};
    rows[88] = rows[89] = {1'800'000, 6'479'999};
    // Tracks 90 to 94 loop from their beginning; their ends here are the fixture's own.
    for (uint32_t t = 90; t <= 94; ++t) rows[t] = {0, kFixtureTrack92End + (t - 92) * 48'000};

    nlohmann::json credits(95, {-1, -1, -1, -1});
    credits[0] = {kFixtureTrack0Credits[0], kFixtureTrack0Credits[1], kFixtureTrack0Credits[2],
                  kFixtureTrack0Credits[3]};
    credits[1] = {300, -1, -1, -1};
    nlohmann::json lengths(95, kFixtureTrackLength);
    lengths[0] = 10'315'267;
    return {{"music_loop_windows", rows}, {"music_credits", credits}, {"music_lengths", lengths}};
}

}  // namespace ostrel::testing
