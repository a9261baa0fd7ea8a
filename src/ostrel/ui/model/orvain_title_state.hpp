#pragma once
// The second title's title screen state: its step clock and state number, the twelve
// menu items (seven of the main menu, five of the extras menu), the menus' cursors and
// rows, the levels the drawing reads and the pending outcome.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/types.hpp"

namespace ostrel::ui {

// One menu item of the title: its place (written by the drawing, 640x448 layout
// units), its sprite cross-fade and flash.
struct OrvainTitleItem {
    std::array<float, 2> position{};
    float progress = 0;     // the cross-fade from `previous` to `current`
    int32_t flash = 0;      // steps left of the press flash
    float alpha = 0;
    uint8_t current = 0;    // 0 plain, 1 focused, 4 flash
    uint8_t previous = 0;
};

// What the title leaves for once its fade ends.
struct OrvainTitleOutcome {
    enum Kind : uint8_t { NewGame = 0, LoadSlot = 1, CgGallery = 2, MusicRoom = 3, Archive = 4 };
    Kind kind = NewGame;
    uint64_t payload = 0;  // the slot of LoadSlot
};

struct OrvainTitleState {
    static constexpr size_t kItems = 12, kMainItems = 7, kExtrasItems = 5;
    static constexpr float kStepMs = 16.666f;

    int32_t state = 0;  // 0..68
    // The opening (the cards and the logo, states 55..68): any button or tap only asks to
    // skip ahead.
    bool in_opening() const { return state >= 55 && state <= 68; }
    // The load page over the title (state 25) owns the pointer: a press is its alone.
    bool load_page_open() const { return state == 25; }
    // The title's part set in atlas order; empty until loaded (and after a language
    // change, so that it loads again).
    std::vector<render::SharedTexture> textures;
    std::array<OrvainTitleItem, kItems> items{};
    int32_t main_cursor = -1;  // -1: none yet
    int32_t extras_cursor = -1;
    std::array<uint8_t, kMainItems> main_enabled{};
    std::array<uint8_t, kExtrasItems> extras_enabled{};
    // Each item's display row (-1 hidden) and the count of visible rows.
    std::array<int32_t, kMainItems> main_rows{};
    int32_t main_row_count = 0;
    std::array<int32_t, kExtrasItems> extras_rows{};
    int32_t extras_row_count = 0;
    bool menu_shown = false;    // the main menu takes input
    bool extras_shown = false;  // the extras menu takes input
    bool all_unlocked = false;  // every unlock flag was set at entry: the other title music
    std::optional<uint32_t> focused_item;  // 0..11
    std::optional<uint64_t> pending_load_slot;
    std::optional<OrvainTitleOutcome> outcome;
    bool skip_requested = false;
    float step_accumulator = 0;  // ms not yet stepped
    float fade_level = 1;
    float fade_in_level = 0;
    float extras_alpha = 0;
    float menu_visible = 0;
    std::array<float, 2> picture_alpha{};  // the first and the second full-screen picture
    int32_t state_counter = 0;
    int32_t start_delay = 0;
    bool overlay_flag = false;  // the title draws (and its music started)
    bool logo_playing = false;
    bool enter_request = false;  // enter the title afresh at the next step loop
    // The sparkle beside the chosen item, advanced by the drawing once per drawn frame
    // while the menu is fully in: its level (0..1) and its sheet frame (0..40).
    float sparkle_level = 0;
    float sparkle_frame = 0;
};

}  // namespace ostrel::ui
