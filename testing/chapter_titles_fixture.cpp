#include "testing/chapter_titles_fixture.hpp"

#include <utility>

namespace ostrel::testing {
namespace {

constexpr ChapterTitleRect kEmpty{0, 0, 1, 1};

// Chapter i at column i % 4 and line i / 4 of a grid of w x h cells.
ChapterTitleTable grid(int32_t w, int32_t h) {
    ChapterTitleTable t{};
    for (size_t i = 0; i < t.size(); ++i) {
        const int32_t col = int32_t(i % 4), line = int32_t(i / 4);
        t[i] = {24 + col * (w + 8), 24 + line * (h + 8), 24 + col * (w + 8) + w, 24 + line * (h + 8) + h};
    }
    t.front() = t.back() = kEmpty;
    return t;
}

nlohmann::json table_json(const ChapterTitleTable& t) {
    nlohmann::json rows = nlohmann::json::array();
    for (const ChapterTitleRect& r : t) rows.push_back({r.x0, r.y0, r.x1, r.y1});
    return rows;
}

}  // namespace

ChapterTitleRects fixture_chapter_title_rects() {
    ChapterTitleRects out;
    out.japanese = grid(568, 80);
    out.japanese[1] = {1192, 696, 1760, 776};
    out.japanese[2] = {24, 24, 592, 104};
    out.english = grid(1236, 100);
    out.english[1] = {2633, 698, 3541, 798};
    out.english[2] = {24, 26, 1260, 126};
    out.chinese = out.japanese;
    out.chinese[16] = {1800, 24, 2400, 104};
    out.chinese[18] = {1800, 120, 2360, 200};
    std::swap(out.chinese[35], out.chinese[36]);
    return out;
}

nlohmann::json chapter_titles_fixture() {
    const ChapterTitleRects t = fixture_chapter_title_rects();
    return {{"chapter_title_rects", {{"ja", table_json(t.japanese)}, {"en", table_json(t.english)},
                                     {"zh", table_json(t.chinese)}}}};
}

}  // namespace ostrel::testing
