// The movie list's rows and what unlocks them.
#include "ui/extras/movies/movie_list.hpp"

#include "game/screen_face.hpp"

namespace ostrel::ui {
namespace {

// Row 0 is always listed; rows 1 and 2 need bit 0 and bit 1 of the extras flags.
constexpr uint16_t kUnlockBits[kMovieRows] = {0, 1u << 0, 1u << 1};

}  // namespace

bool movie_row_available(const game::Game& game, uint64_t row) {
    return row < kMovieRows && (kUnlockBits[row] == 0 || (game::extras_flags(game) & kUnlockBits[row]) != 0);
}

std::vector<uint64_t> available_movies(const game::Game& game) {
    std::vector<uint64_t> rows;
    for (uint64_t row = 0; row < kMovieRows; ++row)
        if (movie_row_available(game, row)) rows.push_back(row);
    return rows;
}

}  // namespace ostrel::ui
