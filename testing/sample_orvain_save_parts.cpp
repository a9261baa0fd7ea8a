#include "testing/sample_orvain_page_parts.hpp"

#include <algorithm>
#include <iterator>

namespace ostrel::testing {

namespace {

// The cells a picture cuts, `count` of them `step` apart along x.
std::vector<SampleCell> row_of(uint32_t count, uint32_t x, uint32_t step, uint32_t y, uint32_t w, uint32_t h) {
    std::vector<SampleCell> cells;
    for (uint32_t i = 0; i < count; ++i) cells.push_back({x + step * i, y, w, h});
    return cells;
}

// The tab sheet: a 78 x 72 cell per tab and sprite row (plain, highlighted, focused).
std::vector<SampleCell> tab_cells() {
    std::vector<SampleCell> cells;
    for (uint32_t y : {0u, 96u, 192u}) {
        const auto row = row_of(6, 0, 128, y, 78, 72);
        cells.insert(cells.end(), row.begin(), row.end());
    }
    return cells;
}

}  // namespace

// The save and load page draws its set by index (ids 405..418): the two backgrounds,
// the copy frames, the two corner panels, the newest-save marker, two parts it does not
// draw, the tab sheet, another it does not draw, the info panel's background, the cell
// frames, the placeholders (empty, empty after a visit, preview pending), the title
// strips (save, load) and the chapter icons' ten columns.
void add_orvain_save_parts(std::vector<SampleUiPart>& parts) {
    std::erase_if(parts, [](const SampleUiPart& p) { return p.set == "SAVE_PARTS"; });
    const std::vector<SampleCell> frames{{16, 16, 256, 170}, {288, 16, 256, 170}};
    const SampleUiPart save[] = {
        {"SAVE_PARTS", "orvain_save_bg_load", 64, 64, {}},
        {"SAVE_PARTS", "orvain_save_bg_save", 64, 64, {}},
        {"SAVE_PARTS", "orvain_save_copy_frames", 560, 200, frames},
        {"SAVE_PARTS", "orvain_save_panel_top", 64, 160, {}},
        {"SAVE_PARTS", "orvain_save_panel_bottom", 64, 64, {}},
        {"SAVE_PARTS", "orvain_save_newest", 96, 32, {{0, 0, 80, 20}}},
        {"SAVE_PARTS", "orvain_save_unused_411", 8, 8, {}},
        {"SAVE_PARTS", "orvain_save_tabs", 720, 264, tab_cells()},
        {"SAVE_PARTS", "orvain_save_unused_413", 8, 8, {}},
        {"SAVE_PARTS", "orvain_save_info_bg", 1536, 496, {{40, 16, 1480, 224}, {40, 256, 1480, 224}}},
        {"SAVE_PARTS", "orvain_save_cell_frames", 560, 200, frames},
        {"SAVE_PARTS", "orvain_save_placeholders", 504, 288, {{0, 0, 248, 140}, {0, 144, 248, 140}, {252, 144, 248, 140}}},
        {"SAVE_PARTS", "orvain_save_title_strips", 512, 152, {{0, 0, 512, 76}, {0, 76, 512, 76}}},
        {"SAVE_PARTS", "orvain_save_chapter_icons", 568, 64, row_of(10, 8, 56, 16, 45, 45)},
    };
    parts.insert(parts.end(), std::begin(save), std::end(save));
}

}  // namespace ostrel::testing
