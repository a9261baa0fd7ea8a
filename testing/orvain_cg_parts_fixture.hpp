#pragma once
// The second title's gallery parts for tests and benchmarks: a UI archive holding only
// the page's set (14 parts) and the 401 thumbnails, each a small solid colour; the cell
// with language bands holds one band per language. Fixtures, never the title's parts.

#include <cstdint>
#include <filesystem>

#include "base/error.hpp"

namespace ostrel::game {
class Game;
}

namespace ostrel::testing {

// Every part is 4 x 4 but the band thumbnail, 4 wide and 4 per language high.
inline constexpr uint32_t kOrvainCgPartSize = 4;

// Writes the archive into `dir` and makes it the game's UI archive; `band_part` is the
// thumbnail id that holds the bands.
Result<void> use_orvain_cg_parts(game::Game& game, const std::filesystem::path& dir, uint32_t band_part);

}  // namespace ostrel::testing
