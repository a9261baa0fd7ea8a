// What follows a save into a slot and the deletion of a slot on the save/load screen:
// a sound after a short delay, then the slot list anew with a focus in range.
#include <algorithm>

#include "game/screen_face.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/completion_focus.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kCompletionsSoundDecide = 1;
constexpr float kSaveSoundAt = 30.0f, kSaveDoneAt = 71.0f;
constexpr float kDeleteSoundAt = 1.0f, kDeleteDoneAt = 17.0f;
constexpr uint64_t kNoticeDeleted = 1498;
constexpr float kNoticeDeletedFrames = 300.0f;
// A page shows four tiles.
constexpr uint64_t kTilesPerPage = 4;
// With this many used slots or more the save screen stays on its first page.
constexpr size_t kFullSaveList = 100, kSecondTitleFullSaveList = 120;

// The saved games among the slots of an order: the free slot in front is not one.
size_t used_slots(const Ui& ui, const std::vector<uint64_t>& order) {
    return size_t(std::ranges::count_if(
        order, [&](uint64_t n) { return n < ui.save_data.slots.size() && ui.save_data.slots[n]; }));
}

}  // namespace

SlotFocus save_completion_focus(size_t order_length, size_t used, bool second_title) {
    const size_t full = second_title ? kSecondTitleFullSaveList : kFullSaveList;
    if (order_length >= 5 && used < full) return {1, 0};
    return {0, order_length >= 2 && order_length <= 4 ? 1u : 0u};
}

SlotFocus delete_completion_focus(size_t order_length, SlotFocus at) {
    if (at.tile >= kTilesPerPage) at.tile = 0;
    if (order_length == 0) return {0, 0};
    if (order_length <= kTilesPerPage) return {0, std::min<uint64_t>(order_length - 1, at.tile)};
    return {std::min<uint64_t>(order_length - kTilesPerPage, at.page), at.tile};
}

void SaveLoadScreen::step_save_completion(Ui& ui, game::Game& game, float frames) {
    if (!ui.save_data.completion.active) return;
    const float before = ui.save_data.completion.frames;
    ui.save_data.completion.frames += frames;
    if (before <= kSaveSoundAt && ui.save_data.completion.frames > kSaveSoundAt)
        ui.play_sound(game, kCompletionsSoundDecide);
    if (ui.save_data.completion.frames < kSaveDoneAt) return;
    ui.save_data.completion = {};
    if (ui.update_state.cache_release.kind == CacheRelease::kRelease)
        game::clear_image_cache(game, true, ui.update_state.cache_release.value);
    ui.update_state.cache_release = {};
    // The order kept while the completion showed gives way to the slots as they are now.
    slot_order_cache.reset();
    refresh_save_slot_list(ui, game);
    Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>();
    if (page == nullptr) return;
    const std::vector<uint64_t>& order = save_slot_order(ui, page->save);
    const SlotFocus at = save_completion_focus(order.size(), used_slots(ui, order), game::second_title(game));
    page->first_row = at.page;
    ui.focus = SavedFocus::at(at.tile);
    renew_slot_focus(ui, game);
}

void SaveLoadScreen::step_delete_completion(Ui& ui, game::Game& game, float frames) {
    if (!ui.delete_completion) return;
    const float before = ui.update_state.delete_frames;
    ui.update_state.delete_frames += frames;
    if (before <= kDeleteSoundAt && ui.update_state.delete_frames > kDeleteSoundAt)
        ui.play_sound(game, kCompletionsSoundDecide);
    if (ui.update_state.delete_frames < kDeleteDoneAt) return;
    ui.delete_completion = false;
    ui.update_state.delete_frames = 0.0f;
    refresh_slots(ui, game);
    if (Screen::SaveLoad* page = ui.screen.get_if<Screen::SaveLoad>()) {
        const SlotFocus at = delete_completion_focus(save_slot_order(ui, page->save).size(),
                                                     {page->first_row, ui.focus.present ? ui.focus.index : 0});
        page->first_row = at.page;
        ui.focus = SavedFocus::at(at.tile);
        renew_slot_focus(ui, game);
    }
    ui.show_toast(game, kNoticeDeleted, kNoticeDeletedFrames);
}

}  // namespace ostrel::ui
