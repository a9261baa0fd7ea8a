#pragma once
// The second title's configuration page: five tabs of options, the sound channels and the language. Its state is a sub-record of the second title's screen
// state; its steps and drawing are in ui/orvain/conf*.cpp, its tables in ui/orvain/conf_table.*.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "render/types.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainConf {
    static constexpr int32_t kTabs = 5, kMaxRows = 9, kChannels = 15, kBlockSize = 320;

    // 0 and 1 initialise, 2 fading in, 3 active, 4 tab change out, 5 tab change in,
    // 8 closing, 11 closing after the save file was written.
    int32_t state = 0;
    int32_t tab = 0;
    int32_t tab_cursor = 0;  // the focused tab button
    float flip_direction = 1;
    float content_alpha = 0;
    float fade = 0;

    // Working values: each tab's focused object, the focused option column, each row's
    // stored option and slider value, the channel volumes.
    std::array<int32_t, kTabs> tab_focus{0, 0, 0, 0, 54};
    int32_t option_column = 0;
    std::array<std::array<int32_t, kMaxRows>, kTabs> stored_option{};
    std::array<std::array<int32_t, kMaxRows>, kTabs> slider_value{};
    std::array<int32_t, kChannels> channel_volume{};

    // Touch values.
    int32_t drag_x = 0;      // horizontal drag past its dead zone
    int32_t grab_count = 0;  // steps left in which a swipe does not change tabs
    int32_t drag_target = -1;
    int32_t drag_start_x = 0;
    int32_t drag_start_value = 0;
    int32_t pointer_value = 0;
    int32_t grabbed_channel = 0;
    int32_t highlight_row = -1;
    int32_t hit_row = -1;
    bool dragging = false;
    bool touch_captured = false;

    // The options block as it was when the page opened: the save file is written on
    // close only when the block differs.
    std::array<uint8_t, kBlockSize> block_copy{};
    int32_t language_refocus = -1;
    bool conf_initialised = false;
    bool page_active = false;

    // The drawing's moved and faded part, kept between frames.
    std::vector<render::DrawItem> content_items;

    // Opens the page.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page; true in the step in which it has faded out.
    static bool update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page; nothing while it is closed.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

    // Reloads a tab's working values from the options block and the two-way rows' and
    // mute toggles' highlights.
    static void load_tab_values(Ui& ui, int32_t tab);
    // Moves the focus from one row to another (-1: the tab buttons); `kind` is the kind
    // of the row left.
    static void select_option(Ui& ui, game::Game& game, int32_t tab, int32_t from_row, int32_t to_row, int32_t kind);
    // Left or right within a row; true when a value changed.
    static bool move_row_cursor(Ui& ui, game::Game& game, int32_t tab, int32_t row, bool right);
    // The row and option column of an object of the tab; a button row also stores it.
    static std::optional<std::pair<int32_t, int32_t>> set_option_value(Ui& ui, int32_t tab, int32_t object);
    // Writes a row of the current tab into the options block and the game.
    static void apply(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t row, bool play_sound);
    // Starts a change to another tab.
    static void focus_row(Ui& ui, game::Game& game, int32_t new_tab, float direction);
    // One step of the fade-in.
    static void fade_in(Ui& ui);
};

}  // namespace ostrel::ui
