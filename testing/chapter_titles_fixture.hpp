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

// A made-up table: chapter i in column i % `columns` and line i / `columns` of a grid of
// w x h cells that starts at (margin, margin) with the given gaps between cells; the
// first and the last chapter empty.
ChapterTitleTable chapter_title_grid(int32_t columns, int32_t w, int32_t h, int32_t margin, int32_t gap_x,
                                     int32_t gap_y);
// A table as the title tables write it: one [x0, y0, x1, y1] row a chapter.
nlohmann::json chapter_title_table_json(const ChapterTitleTable& t);

}  // namespace ostrel::testing
