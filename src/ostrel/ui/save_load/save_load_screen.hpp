#pragma once
// The save and load screen: the order its tiles list the manual slots in, the focused
// tile's message preview and information panel, its paging by keys, drag and wheel, what
// follows a save or a deletion, and its drawing. The screens' owner holds one; its rules
// take the screens' core as their first parameter. The save image and the slots
// themselves are the core's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/save_info_panel.hpp"
#include "ui/model/screens_forward.hpp"
#include "ui/model/slot_order.hpp"

namespace ostrel::ui {

struct HitTarget;

class SaveLoadScreen {
public:
    // ---- slot order and targets (ui/save_load/slot_order.cpp)
    // The manual slots newest first (ties: the higher slot first); `with_free_slot` puts
    // the first free slot in front, or gives the kept order while `slot_order_cache`
    // holds one. The list lives in the screen: valid until the next call.
    const std::vector<uint64_t>& save_slot_order(const Ui& ui, bool with_free_slot) const;
    // The visible slots' tiles, then the back strip unless the menu lies below.
    void append_save_load_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) const;

    // ---- paging (ui/save_load/slot_paging.cpp)
    // The direction keys and confirm; false when the input goes on to the general focus steps.
    bool navigate_save_load(Ui& ui, game::Game& game, int32_t dy, int32_t dx, bool confirm);
    // The drag of this step (`d`) and the wheel's total turn the rows.
    void step_save_load_paging(Ui& ui, game::Game& game, int32_t d);

    // ---- the focused tile (ui/save_load/slot_focus.cpp)
    // The message preview of the slot on the focused tile; none past the order or for an
    // empty slot.
    std::optional<std::string_view> slot_preview_text(const Ui& ui) const;
    // The slot tile under the pointer takes the focus (unless the keys or the menu's tab
    // column have it), with the cursor sound and its preview.
    void focus_slot_under_pointer(Ui& ui, game::Game& game);
    // The preview follows the focus once a step.
    void refresh_slot_preview(Ui& ui, game::Game& game);
    // The slot list changed under the focus: the preview anew, then the pointer's tile.
    void renew_slot_focus(Ui& ui, game::Game& game);

    // ---- what follows a save or a deletion (ui/save_load/completions.cpp)
    void step_save_completion(Ui& ui, game::Game& game, float frames);
    void step_delete_completion(Ui& ui, game::Game& game, float frames);

    // ---- drawing (ui/save_load/draw_save_load.cpp)
    // What lies under the screen, the visible slots' tiles, the focused slot's information
    // panel and the scroll bar, faded by the screen's fade.
    void draw_save_load_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                               std::vector<render::DrawItem>& items);

    // The order shown for saving while a save's completion runs; the per-frame update
    // drops it when the completion ends.
    std::optional<std::vector<uint64_t>> slot_order_cache;
    std::optional<uint64_t> just_saved_slot;  // the slot the save screen saved last
    mutable SlotOrderLists slot_order_lists;  // the storage save_slot_order answers in
    // The preview's text and the focus it was built for (present, tile, save mode, first row).
    std::optional<std::string> slot_preview;
    std::optional<std::array<uint64_t, 4>> slot_preview_focus;
    int32_t page_drag_total = 0;  // the drag towards a page turn
    float page_wheel_accum = 0;   // the wheel's paging
    SaveInfoPanel save_info_panel;  // the focused slot's message, laid out for its inputs
};

}  // namespace ostrel::ui
