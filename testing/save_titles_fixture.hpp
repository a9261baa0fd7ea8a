#pragma once
// Save-tile chapter-title rectangles for tests and the sample games: the rows the first
// title is known to have at chapters 0, 1, 2 and 37, a made-up grid elsewhere. Fixtures,
// never the title's real tables.

#include <nlohmann/json.hpp>

#include "assets/save_titles.hpp"

namespace ostrel::testing {

// The two tables as the reader gives them.
SaveTitleRects fixture_save_title_rects();
// The "save_title_rects" key of the title tables.
nlohmann::json save_titles_fixture();

}  // namespace ostrel::testing
