// What follows a save into a slot and the deletion of a slot on the save/load screen:
// a sound after a short delay, then the slot list anew with a focus in range.
#include <algorithm>

#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"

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
    return size_t(std::ranges::count_if(order, [&](uint64_t n) { return n < ui.save_slots.size() && ui.save_slots[n]; }));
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

void Ui::step_save_completion(game::Game& game, float frames) {
    if (!save_completion.active) return;
    const float before = save_completion.frames;
    save_completion.frames += frames;
    if (before <= kSaveSoundAt && save_completion.frames > kSaveSoundAt) play_sound(game, kCompletionsSoundDecide);
    if (save_completion.frames < kSaveDoneAt) return;
    save_completion = {};
    if (update_state.cache_release.kind == CacheRelease::kRelease)
        game::clear_image_cache(game, true, update_state.cache_release.value);
    update_state.cache_release = {};
    // The order kept while the completion showed gives way to the slots as they are now.
    slot_order_cache.reset();
    refresh_save_slot_list(game);
    Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>();
    if (page == nullptr) return;
    const std::vector<uint64_t>& order = save_slot_order(page->save);
    const SlotFocus at = save_completion_focus(order.size(), used_slots(*this, order), game::second_title(game));
    page->first_row = at.page;
    focus = SavedFocus::at(at.tile);
    renew_slot_focus(game);
}

void Ui::step_delete_completion(game::Game& game, float frames) {
    if (!delete_completion) return;
    const float before = update_state.delete_frames;
    update_state.delete_frames += frames;
    if (before <= kDeleteSoundAt && update_state.delete_frames > kDeleteSoundAt) play_sound(game, kCompletionsSoundDecide);
    if (update_state.delete_frames < kDeleteDoneAt) return;
    delete_completion = false;
    update_state.delete_frames = 0.0f;
    refresh_slots(game);
    if (Screen::SaveLoad* page = screen.get_if<Screen::SaveLoad>()) {
        const SlotFocus at = delete_completion_focus(save_slot_order(page->save).size(),
                                                     {page->first_row, focus.present ? focus.index : 0});
        page->first_row = at.page;
        focus = SavedFocus::at(at.tile);
        renew_slot_focus(game);
    }
    show_toast(game, kNoticeDeleted, kNoticeDeletedFrames);
}

}  // namespace ostrel::ui
