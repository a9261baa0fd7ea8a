#pragma once
// Chapter-title rectangles for tests and the sample games: the rows the first title is
// known to have at chapters 0, 1, 2 and 37, a made-up grid elsewhere, and a Chinese table
// that differs from the Japanese one where the title's does (16, 18, and 35 and 36
// swapped). Fixtures, never the title's real tables.

#include <nlohmann/json.hpp>

#include "assets/chapter_titles.hpp"

namespace ostrel::testing {

// The three tables as the reader gives them.
ChapterTitleRects fixture_chapter_title_rects();
// The "chapter_title_rects" key of the title tables.
nlohmann::json chapter_titles_fixture();

}  // namespace ostrel::testing
