#include "testing/save_titles_fixture.hpp"

namespace ostrel::testing {
namespace {

constexpr ChapterTitleRect kEmpty{0, 0, 1, 1};

// Chapter i at column i % 2 and line i / 2 of a grid of w x h cells.
ChapterTitleTable grid(int32_t w, int32_t h) {
    ChapterTitleTable t{};
    for (size_t i = 0; i < t.size(); ++i) {
        const int32_t col = int32_t(i % 2), line = int32_t(i / 2);
        t[i] = {32 + col * (w + 32), 32 + line * (h + 16), 32 + col * (w + 32) + w, 32 + line * (h + 16) + h};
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

SaveTitleRects fixture_save_title_rects() {
    SaveTitleRects out;
    out.english = grid(440, 40);
    out.english[1] = {64, 112, 504, 152};
    out.english[2] = {64, 56, 504, 96};
    out.other = grid(256, 40);
    out.other[1] = {32, 88, 288, 128};
    out.other[2] = {32, 32, 288, 72};
    return out;
}

nlohmann::json save_titles_fixture() {
    const SaveTitleRects t = fixture_save_title_rects();
    return {{"save_title_rects", {{"en", table_json(t.english)}, {"other", table_json(t.other)}}}};
}

}  // namespace ostrel::testing
