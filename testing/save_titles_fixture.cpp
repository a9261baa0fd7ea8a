/*
 * Builds two tables of title rectangles, each a regular grid with entries 1 and 2 replaced, and
 * wraps them in JSON as "en" and "other".
 */
#include "testing/save_titles_fixture.hpp"

#include "testing/chapter_titles_fixture.hpp"

namespace ostrel::testing {

SaveTitleRects fixture_save_title_rects() {
    SaveTitleRects out;
    out.english = chapter_title_grid(2, 440, 40, 32, 32, 16);
    // Edges, not sizes: 504 - 64 = 440 wide and 152 - 112 = 40 high.
    out.english[1] = {64, 112, 504, 152};
    out.english[2] = {64, 56, 504, 96};
    out.other = chapter_title_grid(2, 256, 40, 32, 32, 16);
    out.other[1] = {32, 88, 288, 128};
    out.other[2] = {32, 32, 288, 72};
    return out;
}

nlohmann::json save_titles_fixture() {
    const SaveTitleRects t = fixture_save_title_rects();
    return {{"save_title_rects",
             {{"en", chapter_title_table_json(t.english)}, {"other", chapter_title_table_json(t.other)}}}};
}

}  // namespace ostrel::testing
