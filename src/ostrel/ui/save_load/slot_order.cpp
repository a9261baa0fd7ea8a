// The order the save and load screens list the manual slots in, and their hit targets.
#include <algorithm>

#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace {

// Four slot tiles a page, then the back strip left of them.
constexpr float kTileX = 433.001038f, kTileWidth = 898, kTileHeight = 212;
constexpr float kTileY[] = {117.00116f, 343.000793f, 569.000488f, 795.000122f};
constexpr HitTarget kBackStrip{0, 0, 360, 1080, UiAction::of(UiAction::Back)};

}  // namespace

const std::vector<uint64_t>& SaveLoadScreen::save_slot_order(const Ui& ui, bool with_free_slot) const {
    if (with_free_slot && slot_order_cache) return *slot_order_cache;
    const uint64_t limit = ui.save_data.image.layout().manual_slot_count;
    const uint64_t listed = std::min<uint64_t>(limit, ui.save_data.slots.size());

    auto& keyed = slot_order_lists.keyed;
    keyed.clear();
    for (uint64_t n = 0; n < listed; ++n)
        if (ui.save_data.slots[n]) keyed.emplace_back(uint64_t(ui.save_data.slots[n]->timestamp), n);
    // Newest first, and the higher slot first among equal times: the slots are distinct,
    // so the order is total and an unstable sort gives the stable sort's result without
    // its buffer.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a > b; });

    auto& order = slot_order_lists.order;
    order.clear();
    if (with_free_slot) {
        // The list may end before the limit: the slot just past it is free.
        uint64_t free = 0;
        while (free < listed && ui.save_data.slots[free]) ++free;
        if (free < limit) order.push_back(free);
    }
    for (const auto& [key, slot] : keyed) order.push_back(slot);
    return order;
}

void SaveLoadScreen::append_save_load_targets(const Ui& ui, const game::Game&, std::vector<HitTarget>& targets) const {
    const Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>();
    if (page == nullptr) return;
    const std::vector<uint64_t>& order = save_slot_order(ui, page->save);
    const uint64_t first = std::min<uint64_t>(page->first_row, order.size());
    const uint64_t shown = std::min<uint64_t>(order.size() - first, std::size(kTileY));
    for (uint64_t i = 0; i < shown; ++i)
        targets.push_back({kTileX, kTileY[i], kTileWidth, kTileHeight,
                           UiAction::with_u64(UiAction::SaveLoadSlot, order[first + i])});
    // Opened from the menu, the menu's own back closes it.
    const bool over_menu =
        std::ranges::any_of(ui.screen_stack, [](const Screen& s) { return s.is<Screen::Menu>(); });
    if (!over_menu) targets.push_back(kBackStrip);
}

}  // namespace ostrel::ui
