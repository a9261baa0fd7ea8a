#pragma once
// The second title's save and load page: 120 manual slots shown as six pages of twenty
// cells, with save, load, delete and copy. Its state is a sub-record of the second
// title's screen state; its steps and drawing are in ui/orvain/save*.cpp.

#include <array>
#include <cstdint>
#include <vector>

#include "render/types.hpp"
#include "ui/model/orvain_save_draw_cache.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The page's states; 11..16, 20 and 21 have no state of their own (a step does nothing).
enum class OrvainSaveState : uint32_t {
    Opening = 0,
    FadingIn = 1,
    Selecting = 2,
    FlipOut = 3,
    FlipIn = 4,
    Closing = 5,
    ConfirmSave = 6,
    Saving = 7,
    Saved = 8,
    Failed = 9,
    FailedDialog = 10,
    ConfirmLoad = 17,
    Loading = 18,
    LoadEmptyNotice = 19,
    DeleteEmptyNotice = 22,
    ConfirmDelete = 23,
    Deleting = 24,
    Deleted = 25,
    CopyTarget = 26,
    CopyFlipOut = 27,
    CopyFlipIn = 28,
    ConfirmCopy = 29,
    Copying = 30,
    Copied = 31,
    CopyEmptyNotice = 32,
};

struct OrvainSave {
    // What one step of the page reports (`result` once the close fade ends).
    enum Update : int { Nothing = 0, LoadChosen = 2, Closed = 3 };
    static constexpr uint32_t kPages = 6, kRows = 20, kManualSlots = 120;

    OrvainSaveState state = OrvainSaveState::Opening;
    float fade = 0;           // the page's opacity, 0..1
    float content_alpha = 0;  // 0..2: twice the fade while opening and closing; the cells' alpha in a flip
    int32_t page = 0, shown_page = 0, previous_page = 0;  // 0..5
    int32_t tab_cursor = 0;   // 0..5
    bool tab_focus = false;   // the keyboard focus is on the tab row
    int32_t row = 0, column = 0, grid_line = 0;  // row = grid_line * 5 + column
    int32_t reported_row = 0;
    int32_t info_page = 0, info_row = 0;  // the slot in the info panel; a negative row shows none
    float flip_direction = 1;
    uint32_t target_slot = 0;
    int32_t copy_source_page = 0, copy_source_row = 0;
    int32_t input_lock = 0, cancel_lock = 0;  // steps
    int32_t result = 0;
    bool save_mode = false, from_title = false, initialised = false;
    std::vector<uint8_t> shown_marks;  // one byte per manual slot
    int32_t drag_x = 0, drag_y = 0;
    std::array<render::RenderTarget, 2> surfaces{};  // "save surface 0" and "save surface 1"
    // The hand-over to the title screen: the slot it loads when the page returns 2.
    bool load_request = false;
    uint64_t load_request_slot = 0;
    OrvainSaveDrawCache draw_cache{};

    // Opens the page to save (true) or to load.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer, bool save_mode);
    // One step; LoadChosen leaves the chosen slot in `load_request_slot`.
    static Update update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page; nothing while it is closed.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // The input of one step while selecting a slot (`copy_mode` false) or a copy's
    // destination (true): leaving, tabs, cursor, page flips and the actions.
    static void act_on_slot(Ui& ui, game::Game& game, render::Renderer& renderer, bool copy_mode);
    // Flips to the tab cursor's page through `next_state`.
    static void update_highlight(Ui& ui, game::Game& game, OrvainSaveState next_state);
    // Stores the records and writes the save file after a delete or copy: the state after
    // `action_state` on success, `Failed` with its pop-up otherwise.
    static void persist(Ui& ui, game::Game& game, OrvainSaveState action_state);
};

}  // namespace ostrel::ui
