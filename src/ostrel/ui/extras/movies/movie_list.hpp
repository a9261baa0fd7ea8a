#pragma once
// The movie list of the extras: three rows (movies 4, 5 and 6), the last two shown once
// the game's extras flags unlock them.

#include <cstdint>
#include <vector>

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

inline constexpr uint64_t kMovieRows = 3;

// Whether row `row` is listed; rows beyond the list never are.
bool movie_row_available(const game::Game& game, uint64_t row);
// The listed rows, ascending.
std::vector<uint64_t> available_movies(const game::Game& game);

}  // namespace ostrel::ui
