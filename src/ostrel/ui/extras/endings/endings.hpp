#pragma once
// The endings: the replayable ending rows with their scenes and the messages that name
// them, and which endings the game has seen.

#include <array>
#include <cstdint>
#include <optional>

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

struct EndingRow {
    int32_t scene = 0;     // scene number the replay starts
    uint64_t message = 0;  // system message naming the ending in the replay question
};

// Rows 0..23 are the endings; row 24 replays the whole run of endings.
inline constexpr size_t kEndingRows = 25;
inline constexpr size_t kEndings = 24;

const EndingRow& ending_row(uint64_t row);
// The row whose replay starts scene number `scene`; none for a scene of no row.
std::optional<uint64_t> ending_row_of_scene(int32_t scene);

// Whether ending n (0..23) has been seen; n = 24 asks whether all have. The second
// title never shows one as seen. n above 24 is an internal failure.
bool ending_seen(const game::Game& game, uint64_t n);
bool all_endings_seen(const game::Game& game);

}  // namespace ostrel::ui
