/*
 * Builds the tables by laying out a regular grid and then overwriting single rows. The JSON form
 * is made from the same rectangles, so a test can load the JSON and compare the reader's result
 * with the structure.
 */
#include "testing/chapter_titles_fixture.hpp"

#include <utility>

namespace ostrel::testing {

ChapterTitleTable chapter_title_grid(int32_t columns, int32_t w, int32_t h, int32_t margin, int32_t gap_x,
                                     int32_t gap_y) {
    // An empty chapter is a 1 x 1 rectangle, not one of zero size.
    constexpr ChapterTitleRect kEmpty{0, 0, 1, 1};
    ChapterTitleTable t{};
    for (size_t i = 0; i < t.size(); ++i) {
        const int32_t x = margin + int32_t(i % size_t(columns)) * (w + gap_x);
        const int32_t y = margin + int32_t(i / size_t(columns)) * (h + gap_y);
        t[i] = {x, y, x + w, y + h};
    }
    t.front() = t.back() = kEmpty;
    return t;
}

nlohmann::json chapter_title_table_json(const ChapterTitleTable& t) {
    nlohmann::json rows = nlohmann::json::array();
    for (const ChapterTitleRect& r : t) rows.push_back({r.x0, r.y0, r.x1, r.y1});
    return rows;
}

ChapterTitleRects fixture_chapter_title_rects() {
    ChapterTitleRects out;
    out.japanese = chapter_title_grid(4, 568, 80, 24, 8, 8);
    out.japanese[1] = {1192, 696, 1760, 776};
    out.japanese[2] = {24, 24, 592, 104};
    out.english = chapter_title_grid(4, 1236, 100, 24, 8, 8);
    out.english[1] = {2633, 698, 3541, 798};
    out.english[2] = {24, 26, 1260, 126};
    // Copied only after the Japanese rows are set, so it inherits them; the changes below leave
    // the Japanese table as it is.
    out.chinese = out.japanese;
    out.chinese[16] = {1800, 24, 2400, 104};
    out.chinese[18] = {1800, 120, 2360, 200};
    std::swap(out.chinese[35], out.chinese[36]);
    return out;
}

nlohmann::json chapter_titles_fixture() {
    const ChapterTitleRects t = fixture_chapter_title_rects();
    return {{"chapter_title_rects", {{"ja", chapter_title_table_json(t.japanese)},
                                     {"en", chapter_title_table_json(t.english)},
                                     {"zh", chapter_title_table_json(t.chinese)}}}};
}

}  // namespace ostrel::testing
