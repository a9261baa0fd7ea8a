#include "testing/sample_orvain_page_parts.hpp"

namespace ostrel::testing {
namespace {

std::vector<SampleCell> rows(uint32_t x, uint32_t first_y, uint32_t step, uint32_t count, uint32_t w, uint32_t h) {
    std::vector<SampleCell> cells;
    for (uint32_t r = 0; r < count; ++r) cells.push_back({x, first_y + step * r, w, h});
    return cells;
}

// A title sheet: rows of 70 in the first column, and with `second_rows` the second
// column's rows as well.
SampleUiPart title_sheet(const char* name, uint32_t second_rows) {
    SampleUiPart p{"SOUND_PARTS", name, second_rows ? 1776u : 616u, 1058, rows(8, 8, 70, 15, 600, 62)};
    const auto second = rows(616, 8, 70, second_rows, 1152, 62);
    p.cells.insert(p.cells.end(), second.begin(), second.end());
    return p;
}

}  // namespace

// The music room's sets in atlas order (parts 3624..3637, then 3639..3655). The track
// cells' title sprites (3644..3655) and the full-screen ground and frame are one small
// colour each here (the tests' games); the playable sample draws them at their size.
void add_orvain_music_room_parts(std::vector<SampleUiPart>& parts) {
    std::vector<SampleCell> tabs, controls, strips{{8, 8, 72, 72}, {88, 8, 72, 72}, {8, 88, 72, 72}, {88, 88, 72, 72}};
    for (uint32_t y : {0u, 80u, 160u})
        for (uint32_t x : {0u, 86u, 172u}) tabs.push_back({x, y, 78, 72});
    for (uint32_t y : {8u, 72u, 136u})
        for (uint32_t x : {8u, 242u, 476u, 710u, 944u}) controls.push_back({x, y, 212, 52});
    const SampleUiPart extra[] = {
        {"EXTRA_PARTS", "orvain_music_back", 64, 64, {}},
        {"EXTRA_PARTS", "orvain_music_top", 64, 64, {}},
        {"EXTRA_PARTS", "orvain_music_heading", 64, 32, {}},
        {"EXTRA_PARTS", "orvain_music_tabs", 258, 232, tabs},
        {"EXTRA_PARTS", "orvain_music_strips", 168, 168, strips},
        {"EXTRA_PARTS", "orvain_extra_5", 8, 8, {}},
        {"EXTRA_PARTS", "orvain_extra_6", 8, 8, {}},
        {"EXTRA_PARTS", "orvain_extra_7", 8, 8, {}},
        {"EXTRA_PARTS", "orvain_extra_8", 8, 8, {}},
        {"EXTRA_PARTS", "orvain_extra_9", 8, 8, {}},
        {"EXTRA_PARTS", "orvain_music_bar", 1920, 24, {{0, 2, 1920, 15}}},
        {"EXTRA_PARTS", "orvain_music_note", 32, 32, {}},
        {"EXTRA_PARTS", "orvain_music_locked", 534, 152, {{8, 8, 518, 66}, {8, 80, 518, 66}}},
        {"EXTRA_PARTS", "orvain_music_frame", 64, 64, {}},
    };
    parts.insert(parts.end(), std::begin(extra), std::end(extra));
    parts.push_back({"SOUND_PARTS", "orvain_music_controls", 1164, 196, controls});
    parts.push_back({"SOUND_PARTS", "orvain_music_labels", 616, 232, rows(8, 8, 56, 4, 600, 48)});
    parts.push_back(title_sheet("orvain_music_titles0", 6));
    parts.push_back(title_sheet("orvain_music_titles1", 6));
    parts.push_back(title_sheet("orvain_music_titles2", 0));
    for (uint32_t i = 0; i < 12; ++i)
        parts.push_back({"SOUND_PARTS", "orvain_music_track_titles" + std::to_string(i), 8, 8, {}});
}

}  // namespace ostrel::testing
