#pragma once
// Archive figure rows for tests and the sample games: made-up places within the ranges
// the page's layout allows (top row y 45.6..73.8, bottom row 241.4..268.8, hit widths
// 20..122, heights 138..177). Fixtures, never the title's real table.

#include <nlohmann/json.hpp>

#include "assets/orvain_archive_figures.hpp"

namespace ostrel::testing {

// The plain sprite of every figure is 48 x 64 texels at the top left of its part.
inline constexpr float kFixtureFigureW = 48, kFixtureFigureH = 64;

// The rows as the reader gives them, one per object 326..345.
OrvainArchiveFigures fixture_orvain_archive_figures();
// The "orvain_archive_figures" key of the title tables.
nlohmann::json orvain_archive_figures_fixture();

}  // namespace ostrel::testing
